// The small iconic window that stands for Horlo where no system tray exists
// (or when asked for): the icon and its name; a click opens the system menu;
// files dropped on it become new tasks.
#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>
#include <string>

class QMenu;

namespace corvane::scheduler {

class IconWindow : public QWidget {
 public:
  static constexpr char kClassName[] = "Horlo";
  IconWindow(QMenu* systemMenu, bool acceptDrops);

  void SetFlashed(bool flashed);
  bool flashed() const { return flashed_; }

  std::function<void()> onActivated;
  std::function<void(const std::string&)> onFileDropped;
  std::function<void()> onClose;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QMenu* menu_;
  QIcon icon_;
  bool flashed_ = false;
};

}  // namespace corvane::scheduler
