// The widgets behind the templates' control kinds that Qt lacks as such. Not
// part of the layer's interface: dialog code goes through DlgItem.
#pragma once

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QWidget>
#include <functional>
#include <string_view>

namespace corvane::ui::detail {

// A single-selection list whose sideways scroll range is the horizontal
// extent the code sets, not the width of its entries.
class ListBoxWidget : public QListWidget {
 public:
  ListBoxWidget(QWidget* parent, bool horizontalScroll);
  void SetExtent(int pixels);
  int Extent() const { return extent_; }
  // A mouse press on the line that is already selected: the platform tells
  // of a selection then too, though nothing changed.
  std::function<void()> onReselected;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void updateGeometries() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyExtent();
  bool horizontalScroll_;
  int extent_ = 0;
};

// A list box without data (kNoData): its rows come from a model its dialog
// sets and are asked for only when drawn, so a list of a million rows holds
// nothing per row. All rows are one line high. It tells its dialog nothing.
class ModelListBox : public QListView {
 public:
  ModelListBox(QWidget* parent, bool horizontalScroll);
  void SetExtent(int pixels);
  int Extent() const { return extent_; }

 protected:
  void updateGeometries() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool horizontalScroll_;
  int extent_ = 0;
};

// The sideways scroll range of a list is its horizontal extent, not what Qt
// measures of the rows.
void ApplyListExtent(QAbstractItemView* list, bool horizontalScroll, int extent);

// The simple combo box: an edit over a list that always shows.
class SimpleComboWidget : public QWidget {
 public:
  SimpleComboWidget(QWidget* parent, const QRect& geometry);
  QLineEdit* edit() const { return edit_; }
  ListBoxWidget* list() const { return list_; }

 private:
  QLineEdit* edit_;
  ListBoxWidget* list_;
};

// The tables' 8-bit texts are UTF-8.
inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Removes "&" mnemonic marks ("&&" stays one "&").
QString StripMnemonic(const QString& text);

}  // namespace corvane::ui::detail
