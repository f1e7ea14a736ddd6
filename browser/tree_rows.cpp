#include "browser/tree_rows.h"

#include <algorithm>

#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/session.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

int gTreeWork = 0;

std::vector<TreeWorkWatch*>& Watches() {
  static std::vector<TreeWorkWatch*> watches;
  return watches;
}

constexpr int kProgressSteps = 100;

uint16_t MaskFor(int level, SiblingMark mark, uint16_t parentMask) {
  if (mark == SiblingMark::HasNext && level < kMaskLevels) return static_cast<uint16_t>(parentMask | (1u << level));
  return parentMask;
}

// The busy mark, set for the whole of an expansion however it ends.
class BusyMark {
 public:
  BusyMark() : previous_(App().busy) { App().busy = true; }
  ~BusyMark() { App().busy = previous_; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  bool previous_;
};

}  // namespace

// --- TreeWorkScope ---------------------------------------------------------

TreeWorkScope::TreeWorkScope() {
  if (++gTreeWork != 1) return;
  // A copy: a watch may come or go while one of them runs.
  for (TreeWorkWatch* watch : std::vector<TreeWorkWatch*>(Watches()))
    if (watch->begins_ && std::find(Watches().begin(), Watches().end(), watch) != Watches().end()) watch->begins_();
}

TreeWorkScope::~TreeWorkScope() {
  if (--gTreeWork != 0) return;
  for (TreeWorkWatch* watch : std::vector<TreeWorkWatch*>(Watches()))
    if (watch->ends_ && std::find(Watches().begin(), Watches().end(), watch) != Watches().end()) watch->ends_();
}

bool TreeWorkScope::Running() { return gTreeWork > 0; }

TreeWorkWatch::TreeWorkWatch(std::function<void()> begins, std::function<void()> ends,
                             std::function<void(int, int)> progress)
    : begins_(std::move(begins)), ends_(std::move(ends)), progress_(std::move(progress)) {
  Watches().push_back(this);
}

void TreeWorkWatch::Progress(int done, int total) {
  for (TreeWorkWatch* watch : std::vector<TreeWorkWatch*>(Watches()))
    if (watch->progress_ && std::find(Watches().begin(), Watches().end(), watch) != Watches().end())
      watch->progress_(done, total);
}

TreeWorkWatch::~TreeWorkWatch() { std::erase(Watches(), this); }

// --- rows -------------------------------------------------------------------

void TreeRow::DrawOverlays(RowSurface&, RowPoint) const {}

const char* TreeRow::text() const {
  if (node == nullptr || list == nullptr) return nullptr;
  return list->RowTextOf(*node);
}

void NodeRow::DrawOverlays(RowSurface& surface, RowPoint start) const {
  if (node != nullptr) DrawStatusIcons(*node, surface, start);
}

// --- the list ---------------------------------------------------------------

TreeRowList::TreeRowList() = default;

TreeRowList::~TreeRowList() = default;

TreeRow* TreeRowList::RowOf(const CNode& node) const { return const_cast<NodeRow*>(byNode_.Find(&node)); }

void TreeRowList::BeforeNodeExamined(CNode& node) {
  TreeRow* row = RowOf(node);
  if (row == nullptr) return;
  if (row->expanded) CollapseRow(*row);
  TakeBackRowsBelow(node);
}

void TreeRowList::AfterNodeExamined(CNode& node) {
  TreeRow* row = RowOf(node);
  if (row == nullptr) return;
  UpdateRow(*row, row->level, row->siblingMark, row->connectorMask, node);
}

int TreeRowList::IndexOf(const TreeRow* row) const {
  if (row == nullptr || !row->inList) return -1;
  auto it = std::find(items_.begin(), items_.end(), row);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TreeRow* TreeRowList::ShowRoot(Session& session, CNode& root) {
  Clear();
  session_ = &session;
  root_ = &root;
  TreeRow* row = RowOf(root);
  if (row == nullptr) {
    row = CreateRow(0, SiblingMark::Root, 0, root);
  } else {
    UpdateRow(*row, 0, SiblingMark::Root, 0, root);
  }
  InsertAfter(-1, {row});
  Select(0);
  return row;
}

void TreeRowList::Clear() {
  if (items_.empty()) return;
  if (observer_) observer_->RowsAboutToBeRemoved(0, size());
  for (TreeRow* row : items_) row->inList = false;
  items_.clear();
  if (observer_) observer_->RowsRemoved();
  if (selected_ != nullptr) {
    selected_ = nullptr;
    if (observer_) observer_->SelectionChanged();
  }
}

void TreeRowList::Select(int index) {
  TreeRow* row = index >= 0 && index < size() ? at(index) : nullptr;
  if (row == selected_) return;
  selected_ = row;
  if (observer_) observer_->SelectionChanged();
}

void TreeRowList::SetViewMode(NodeField field) {
  viewMode_ = field;
  RelabelRows();
  RepaintList();
}

const char* TreeRowList::RowTextOf(const CNode& node) const { return RowText(node, viewMode_).data(); }

void TreeRowList::RelabelRows() {
  // The texts are read from the nodes as drawn; the window only has to know.
  if (observer_ && !items_.empty()) observer_->RowsChanged(0, size() - 1);
}

void TreeRowList::RepaintList() {
  if (observer_) observer_->RepaintAll();
}

void TreeRowList::NoteRowRight(int right) { widest_ = std::max(widest_, right); }

TreeRow* TreeRowList::CreateRow(int level, SiblingMark mark, uint16_t parentMask, CNode& node) {
  NodeRow* row = nullptr;
  if (!spare_.empty()) {
    row = spare_.back();
    spare_.pop_back();
    // Made anew but for its number, its place among the rows, by which the
    // list finds it from its node.
    const uint32_t number = row->number;
    *row = NodeRow();
    row->number = number;
  } else {
    const auto number = static_cast<uint32_t>(rows_.size());
    row = &rows_.emplace_back();
    row->number = number;
  }
  row->list = this;
  row->node = &node;
  byNode_.Insert(row->number);
  UpdateRow(*row, level, mark, parentMask, node);
  row->expanded = false;
  return row;
}

void TreeRowList::UpdateRow(TreeRow& row, int level, SiblingMark mark, uint16_t parentMask, CNode& node) {
  row.level = static_cast<uint16_t>(std::clamp(level, 0, kMaxRowLevel));
  row.siblingMark = mark;
  row.connectorMask = MaskFor(row.level, mark, parentMask);
  row.kindIcon = KindIcon(node.kind());
  row.expandable = node.HasChildren();
  if (row.node != &node) {
    // A row of another node now shows this one (never from the list's own
    // operations): it is found by its new node only.
    if (row.node != nullptr) byNode_.Erase(row.node);
    row.node = &node;
    byNode_.Insert(static_cast<NodeRow&>(row).number);
  }
  Changed(row);
}

void TreeRowList::Changed(const TreeRow& row) {
  if (observer_ == nullptr || !row.inList) return;
  const int index = IndexOf(&row);
  if (index >= 0) observer_->RowsChanged(index, index);
}

void TreeRowList::MarkCollapsed(TreeRow& row, bool& anyInList) {
  // Every row below, in the list or not, goes back to collapsed; an explicit
  // stack, since a tree may be deeper than the call stack allows.
  std::vector<TreeRow*> pending{&row};
  while (!pending.empty()) {
    TreeRow* current = pending.back();
    pending.pop_back();
    for (CNode* child = current->node->firstChildMade(); child != nullptr; child = child->nextSibling()) {
      TreeRow* childRow = RowOf(*child);
      if (childRow == nullptr) continue;
      pending.push_back(childRow);
      if (childRow->inList) {
        childRow->inList = false;  // taken out by RemoveMarked
        anyInList = true;
      }
    }
    if (current != &row) {
      current->expandable = current->node->HasChildren();
      current->expanded = false;
    }
  }
}

void TreeRowList::RemoveMarked() {
  // The rows marked are contiguous in a list built by ExpandRow; any other
  // shape still comes out right, one run at a time from the end.
  int end = size();
  while (end > 0) {
    while (end > 0 && at(end - 1)->inList) --end;
    int first = end;
    while (first > 0 && !at(first - 1)->inList) --first;
    if (first == end) break;
    if (observer_) observer_->RowsAboutToBeRemoved(first, end - first);
    items_.erase(items_.begin() + first, items_.begin() + end);
    if (observer_) observer_->RowsRemoved();
    end = first;
  }
  if (selected_ != nullptr && !selected_->inList) {
    selected_ = nullptr;
    if (observer_) observer_->SelectionChanged();
  }
}

void TreeRowList::CollapseRow(TreeRow& row) {
  bool anyInList = false;
  MarkCollapsed(row, anyInList);
  if (anyInList) RemoveMarked();
  row.expandable = row.node->HasChildren();
  row.expanded = false;
  Changed(row);
}

void TreeRowList::InsertAfter(int index, const std::vector<TreeRow*>& rows) {
  if (rows.empty()) return;
  const int first = index + 1;
  if (observer_) observer_->RowsAboutToBeInserted(first, static_cast<int>(rows.size()));
  for (TreeRow* row : rows) row->inList = true;
  items_.insert(items_.begin() + first, rows.begin(), rows.end());
  if (observer_) observer_->RowsInserted();
}

void TreeRowList::TakeBackRowsBelow(CNode& node) {
  // The node is about to be examined again, which replaces its children: the
  // rows of those still-collapsed children are reused for the next ones.
  std::vector<CNode*> pending;
  for (CNode* child = node.firstChildMade(); child != nullptr; child = child->nextSibling()) {
    if (RowOf(*child) != nullptr) pending.push_back(child);
  }
  while (!pending.empty()) {
    CNode* current = pending.back();
    pending.pop_back();
    auto* row = static_cast<NodeRow*>(RowOf(*current));
    if (row->inList) continue;  // shown rows belong to an expanded parent; never here
    for (CNode* child = current->firstChildMade(); child != nullptr; child = child->nextSibling()) {
      if (RowOf(*child) != nullptr) pending.push_back(child);
    }
    byNode_.Erase(current);
    row->node = nullptr;
    spare_.push_back(row);
  }
}

bool TreeRowList::ExpandRow(TreeRow& row) {
  const int index = IndexOf(&row);
  if (index < 0 || row.level >= kMaxRowLevel) return false;
  ClearStopRequest();
  TreeWorkScope work;
  BusyMark busy;

  std::vector<TreeRow*> shown;
  bool abandoned = false;
  const int level = row.level + 1;
  // How far it is, in about a hundred steps, for a page of a hundred links
  // or more: a big page's expansion reads its links for seconds before its
  // rows show.
  int total = 0;
  for (const CNode* child = row.node->firstChild(); child != nullptr; child = child->nextSibling()) ++total;
  const int step = std::max(1, total / kProgressSteps);
  int done = 0;
  for (CNode* child = row.node->firstChild(); child != nullptr; child = child->nextSibling(), ++done) {
    if (total >= kProgressSteps && done % step == 0) TreeWorkWatch::Progress(done, total);
    if (PollStopRequest()) {
      abandoned = true;
      break;
    }
    if (MakeCurrent(*session_, *child, [&] { TakeBackRowsBelow(*child); }) != Readiness::Current) {
      abandoned = true;
      break;
    }
    const SiblingMark mark = child->nextSibling() != nullptr ? SiblingMark::HasNext : SiblingMark::Last;
    TreeRow* childRow = RowOf(*child);
    if (childRow == nullptr) {
      childRow = CreateRow(level, mark, row.connectorMask, *child);
    } else {
      UpdateRow(*childRow, level, mark, row.connectorMask, *child);
    }
    shown.push_back(childRow);
  }
  // The children go in at once: the list they land in is the one the Part's
  // one-by-one insertion ends with, and the window hears of one insertion.
  if (!abandoned) InsertAfter(index, shown);
  row.expanded = true;
  row.expandable = false;
  if (abandoned) {
    CollapseRow(row);
  } else {
    Changed(row);
  }
  return !abandoned;
}

void TreeRowList::RefreshTree() {
  // Each check maps its node through the server's keys in the store: the
  // whole walk reads them from one snapshot instead of a read transaction
  // per lookup. It ends with the walk, so the next refresh reads afresh.
  reg::ReadSnapshot snapshot(App().registry.serverKey);
  RefreshShownRows();
}

void TreeRowList::RefreshShownRows() {
  TreeWorkScope work;
  if (waitCursor_) waitCursor_(true);
  drawing_ = false;
  for (int i = 0; i < size(); ++i) {
    TreeRow& row = *at(i);
    CNode& node = *row.node;
    const bool wasExpanded = row.expanded;
    bool stale = false;
    const Readiness readiness = MakeCurrent(*session_, node, [&] {
      stale = true;
      if (row.expanded) CollapseRow(row);
      TakeBackRowsBelow(node);
    });
    if (!stale) continue;  // Current, or the check itself was stopped: left alone
    if (readiness == Readiness::Stopped) {
      CollapseRow(row);
      break;
    }
    UpdateRow(row, row.level, row.siblingMark, row.connectorMask, node);
    // Only a row that was showing its children shows the new ones.
    if (wasExpanded && row.expandable) ExpandRow(row);
  }
  drawing_ = true;
  if (waitCursor_) waitCursor_(false);
  RepaintList();
  if (session_ != nullptr) ShowStatus(*session_, kIdleStatusText);
}

int TreeRowList::ExpandPath(CNode* const* nodes, int count) {
  for (int k = 0; k + 1 < count; ++k) {
    TreeRow* row = nodes[k] != nullptr ? RowOf(*nodes[k]) : nullptr;
    if (row != nullptr && row->inList && row->expandable) ExpandRow(*row);
    // Expanding checks the children again: the next node of the path, found
    // changed, was examined afresh and the rest of the path may be gone. Only
    // pointers are compared until a node is known to be in the tree.
    if (k + 2 < count) {
      bool still = false;
      for (CNode* c = nodes[k + 1]->firstChild(); c != nullptr && !still; c = c->nextSibling())
        still = c == nodes[k + 2];
      if (!still) return k + 2;
    }
  }
  return count;
}

bool TreeRowList::SelectNode(const CNode& node) {
  const TreeRow* row = RowOf(node);
  if (row == nullptr) return false;
  const int index = IndexOf(row);
  if (index < 0) return false;
  Select(index);
  return true;
}

}  // namespace corvane::browser
