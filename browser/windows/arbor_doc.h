// A tree document: the root of one site tree and the views that show it.
// Closing its last window destroys it, and with it the tree, unless the root
// is the first tree's, which lives until the program ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace corvane {

class CNode;
class CArborView;

class CArborDoc {
 public:
  // The document owns `root` when `ownsRoot`; the first tree's root belongs
  // to the program instead.
  CArborDoc(CNode* root, bool ownsRoot);
  virtual ~CArborDoc();
  CArborDoc(const CArborDoc&) = delete;
  CArborDoc& operator=(const CArborDoc&) = delete;

  // GetRoot: the node at the top of this tree; views take their root from it.
  CNode* root() const { return root_; }

  // The views on this document, in the order they were added. A view adds
  // itself when it is made and removes itself when it is destroyed.
  void AddView(CArborView* view);
  void RemoveView(CArborView* view);
  const std::vector<CArborView*>& views() const { return views_; }

  // OnFilesChanged: every view refreshes on its next draw (ScheduleRefresh).
  void ScheduleRefreshAll();

  // The tree windows' caption: the root's hyperlink text.
  const std::string& title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // Whether a frame of this document may close now: not while a row is
  // being expanded (the busy mark), since the expansion holds its nodes.
  bool CanCloseFrame() const;

 private:
  CNode* root_;
  bool ownsRoot_;
  std::vector<CArborView*> views_;
  std::string title_;
};

}  // namespace corvane
