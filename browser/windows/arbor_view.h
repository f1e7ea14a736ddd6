// The tree view of a tree window: one list of rows over a tree document, the
// commands of the View and Tree menus and of the row menu, and the refresh
// that a change of the server's files asks for.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "browser/node_field.h"
#include "ui/commands.h"

class QMenu;

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

class CArborDoc;
class CTreeListBox;
class TreeRow;

class CArborView : public QWidget {
 public:
  // Adds itself to the document; a view made while the document has others
  // works on its own copy of the root.
  explicit CArborView(CArborDoc& doc, QWidget* parent = nullptr);
  ~CArborView() override;

  // Every view that exists, oldest first.
  static const std::vector<CArborView*>& all();

  CArborDoc& document() const { return doc_; }
  // The list (none before BuildTree) and this view's root node.
  CTreeListBox* list() const { return list_; }
  sitemodel::CNode* root() const { return root_; }
  sitemodel::CNode* SelectedNode() const;
  NodeField viewMode() const;
  ui::CommandTable& Commands() { return commands_; }

  // Creates the list and the root row; false (the view stays empty) when
  // the root's examination was stopped or could not be done. Runs on the
  // view's first showing and again on later ones until it succeeds.
  bool BuildTree();
  // The tree's files changed: the next drawing of the view refreshes it.
  void ScheduleRefresh();
  bool refreshPending() const { return refreshPending_; }
  void SetViewMode(NodeField field);

  // The row menu (148) for the selected row, as the list's right click shows it.
  std::unique_ptr<QMenu> MakeRowMenu();

  // Runs when BuildTree has shown the root.
  std::function<void()> onTreeBuilt;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddCommands();
  void OnDoubleClick();
  void ExpandSelected();
  void CollapseSelected();
  void RefreshIfPending();
  void ShowRowMenu(const QPoint& global);
  TreeRow* SelectedRow() const;

  CArborDoc& doc_;
  CTreeListBox* list_ = nullptr;
  sitemodel::CNode* root_ = nullptr;
  std::unique_ptr<sitemodel::CNode> ownRoot_;  // a later view's own copy of the tree
  bool refreshPending_ = false;
  bool refreshQueued_ = false;
  ui::CommandTable commands_;
};

}  // namespace corvane::browser
