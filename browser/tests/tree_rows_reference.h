// The written forms of the row list's fast operations, which the tests check
// the fast forms against.
#pragma once

#include "browser/tree_rows.h"
#include "sitemodel/node.h"

namespace corvane::browser::testing {

class TreeRowListReference {
 public:
  // CollapseRow with each child row found in the list by its pointer and
  // removed on its own.
  static void CollapseRowByWalk(TreeRowList& list, TreeRow& row) {
    for (sitemodel::CNode* child = row.node->firstChild(); child != nullptr; child = child->nextSibling()) {
      TreeRow* childRow = list.RowOf(*child);
      if (childRow == nullptr) continue;
      CollapseRowByWalk(list, *childRow);
      const int index = list.IndexOf(childRow);
      if (index >= 0) {
        if (list.observer_) list.observer_->RowsAboutToBeRemoved(index, 1);
        childRow->inList = false;
        list.items_.erase(list.items_.begin() + index);
        if (list.observer_) list.observer_->RowsRemoved();
        if (list.selected_ == childRow) {
          list.selected_ = nullptr;
          if (list.observer_) list.observer_->SelectionChanged();
        }
      }
    }
    row.expandable = row.node->firstChild() != nullptr;
    row.expanded = false;
    list.Changed(row);
  }

  // RefreshTree with every store lookup a read of its own.
  static void RefreshTreeLookupByLookup(TreeRowList& list) { list.RefreshShownRows(); }
};

}  // namespace corvane::browser::testing
