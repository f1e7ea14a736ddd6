// The rows of a tree window as a plain list, without any window code: which
// nodes are shown, at what depth, with which connector lines, glyph and
// icons, and the operations that expand, collapse and refresh them. The
// window over it (browser/windows/) only paints what this list says.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "browser/node_field.h"
#include "browser/row_drawing.h"
#include "browser/rows_by_node.h"

namespace corvane::sitemodel {
class CNode;
struct Session;  // sitemodel/session.h
}  // namespace corvane::sitemodel

namespace corvane::browser {

// 1: a following sibling exists; 2: the last child; 0: the root.
enum class SiblingMark : uint8_t { Root = 0, HasNext = 1, Last = 2 };

// The deepest level a row can have (the level is 16 bits wide).
inline constexpr int kMaxRowLevel = 0xFFFF;
// The connector mask holds one bit per level 0 to 15; deeper levels are
// worked out from the node's ancestors when drawn.
inline constexpr int kMaskLevels = 16;

class TreeRowList;
namespace testing {
class TreeRowListReference;
}  // namespace testing

class TreeRow {
 public:
  virtual ~TreeRow() = default;
  // Draws the row's status icons from `start` on; the base row has none.
  virtual void DrawOverlays(RowSurface& surface, RowPoint start) const;

  // The node's string for the list's view mode, or "[none]". Read from the
  // node whenever asked, so it can never point at a text the node replaced.
  const char* text() const;

  sitemodel::CNode* node = nullptr;
  TreeRowList* list = nullptr;
  uint16_t level = 0;
  uint16_t connectorMask = 0;
  SiblingMark siblingMark = SiblingMark::Last;
  bool expandable = false;
  bool expanded = false;
  RowIcon kindIcon = RowIcon::Unknown;
  bool inList = false;  // the row is an item of its list now
};

// The rows the view makes: their overlays are the node's status icons.
class NodeRow final : public TreeRow {
 public:
  void DrawOverlays(RowSurface& surface, RowPoint start) const override;

  uint32_t number = 0;  // its place in its list's store of rows
};

// What the window over the list hears about. Ranges are item indexes.
class RowListObserver {
 public:
  virtual ~RowListObserver() = default;
  virtual void RowsAboutToBeInserted(int first, int count) = 0;
  virtual void RowsInserted() = 0;
  virtual void RowsAboutToBeRemoved(int first, int count) = 0;
  virtual void RowsRemoved() = 0;
  virtual void RowsChanged(int first, int last) = 0;  // texts, glyphs, icons
  virtual void SelectionChanged() = 0;
  virtual void RepaintAll() = 0;  // RepaintList
};

// Held while an operation walks or changes a tree and dispatches events
// meanwhile (an expansion, a refresh, a search): it keeps row and node
// pointers, so commands that change a tree wait until it ends. One for the
// whole program, as the stop request is.
class TreeWorkScope {
 public:
  TreeWorkScope();
  ~TreeWorkScope();
  TreeWorkScope(const TreeWorkScope&) = delete;
  TreeWorkScope& operator=(const TreeWorkScope&) = delete;
  static bool Running();
};

// Hears, for as long as it lives, when tree work begins (the first scope)
// and when it ends (the last one): the window greys the commands that wait,
// shows its idle prompt again, and views do the refresh they held off.
class TreeWorkWatch {
 public:
  // `progress` (may be empty) hears how far a long piece of the work is:
  // `done` of `total` (an expansion: children shown of all it shows).
  TreeWorkWatch(std::function<void()> begins, std::function<void()> ends,
                std::function<void(int done, int total)> progress = {});
  ~TreeWorkWatch();
  TreeWorkWatch(const TreeWorkWatch&) = delete;
  TreeWorkWatch& operator=(const TreeWorkWatch&) = delete;

  // Tells every watch how far the running work is.
  static void Progress(int done, int total);

 private:
  friend class TreeWorkScope;
  std::function<void()> begins_;
  std::function<void()> ends_;
  std::function<void(int, int)> progress_;
};

// The list of rows of one view. It owns every row it made and keeps which
// node each one shows (the nodes know nothing of rows); a row stays with its
// node while the node's parent is collapsed and is reused when the parent is
// expanded again.
class TreeRowList {
 public:
  TreeRowList();
  ~TreeRowList();
  TreeRowList(const TreeRowList&) = delete;
  TreeRowList& operator=(const TreeRowList&) = delete;

  void SetObserver(RowListObserver* observer) { observer_ = observer; }
  // Runs for a wait cursor around long work (on: show it; off: the arrow).
  void SetWaitCursor(std::function<void(bool)> cursor) { waitCursor_ = std::move(cursor); }

  // --- the items ---------------------------------------------------------
  int size() const { return static_cast<int>(items_.size()); }
  TreeRow* at(int index) const { return items_[static_cast<size_t>(index)]; }
  // The item index of the row; -1 when it is not in the list.
  int IndexOf(const TreeRow* row) const;
  // Appends `root`'s row as the only item and selects it (BuildTree's last
  // step). The list checks and examines the tree's nodes in `session`.
  TreeRow* ShowRoot(sitemodel::Session& session, sitemodel::CNode& root);
  // Removes every item (the rows stay with their nodes).
  void Clear();
  // The row of this list that shows `node`, in the list or not; null when
  // none. Only the node's address is used: it may have died.
  TreeRow* RowOf(const sitemodel::CNode& node) const;

  // --- selection ----------------------------------------------------------
  TreeRow* selected() const { return selected_; }
  int SelectedIndex() const { return IndexOf(selected_); }
  void Select(int index);  // -1 or out of range: nothing selected

  // --- view mode and texts ------------------------------------------------
  NodeField viewMode() const { return viewMode_; }
  // Stores the mode, relabels every row and repaints.
  void SetViewMode(NodeField field);
  const char* RowTextOf(const sitemodel::CNode& node) const;
  void RelabelRows();
  void RepaintList();

  // --- the drawing switch: while off, rows are not drawn at all -----------
  bool drawing() const { return drawing_; }
  void SetDrawing(bool on) { drawing_ = on; }

  // --- the row operations ---------------------------------------------------
  TreeRow* CreateRow(int level, SiblingMark mark, uint16_t parentMask, sitemodel::CNode& node);
  void UpdateRow(TreeRow& row, int level, SiblingMark mark, uint16_t parentMask, sitemodel::CNode& node);
  // Removes every row shown below `row` and marks it collapsed.
  void CollapseRow(TreeRow& row);
  // Shows the children of the row's node, checking and examining each one
  // first; false when the expansion was abandoned (a stop, or a child that
  // is unavailable), which leaves the row collapsed.
  bool ExpandRow(TreeRow& row);
  // Re-examines every shown node that has changed, top down. The store is
  // read from one snapshot for the whole walk.
  void RefreshTree();
  // Expands, top down, every node of the path but the last whose row is
  // expandable, so that the last one gets a row. Answers how many of the
  // path's first entries are still a chain of the tree (count unless a node
  // on it changed and was examined again on the way).
  int ExpandPath(sitemodel::CNode* const* nodes, int count);
  // Selects the node's row when it has one in the list; false otherwise.
  bool SelectNode(const sitemodel::CNode& node);
  // For walks that examine nodes outside the list's own operations (a search):
  // call before a stale node that may be shown is examined (its shown children
  // are collapsed and their rows taken back), and after (its row is updated).
  void BeforeNodeExamined(sitemodel::CNode& node);
  void AfterNodeExamined(sitemodel::CNode& node);

  // The widest row drawn so far, for the horizontal extent: the row's right
  // end (text right plus status icons) at left 0.
  int widestRow() const { return widest_; }
  void NoteRowRight(int right);

 private:
  // Marks the rows below `row` and resets their state; the marked rows that
  // are in the list are then taken out in one pass.
  void MarkCollapsed(TreeRow& row, bool& anyInList);
  void RemoveMarked();
  void InsertAfter(int index, const std::vector<TreeRow*>& rows);
  // The node's children are about to be replaced: their rows (none of them
  // in the list) come back for reuse.
  void TakeBackRowsBelow(sitemodel::CNode& node);
  // The walk of RefreshTree, however the store is read.
  void RefreshShownRows();
  // The written forms of CollapseRow and RefreshTree, which the tests hold.
  friend class testing::TreeRowListReference;
  void Changed(const TreeRow& row);

  std::vector<TreeRow*> items_;
  std::deque<NodeRow> rows_;  // every row made; addresses never move
  RowsByNode<NodeRow> byNode_{rows_};
  std::vector<NodeRow*> spare_;            // rows taken back from nodes about to be replaced
  sitemodel::Session* session_ = nullptr;  // of the tree shown
  sitemodel::CNode* root_ = nullptr;
  TreeRow* selected_ = nullptr;
  NodeField viewMode_ = NodeField::Hyperlink;
  bool drawing_ = true;
  int widest_ = 0;
  RowListObserver* observer_ = nullptr;
  std::function<void(bool)> waitCursor_;
};

}  // namespace corvane::browser
