// A tree document: the root of one site tree and the views that show it.
// Closing its last window destroys it, and with it the tree, unless the root
// is the first tree's, which lives until the program ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/windows/view_actions.h"
#include "platform/registry.h"

namespace corvane::sitemodel {
class CNode;
struct Session;  // sitemodel/session.h
}  // namespace corvane::sitemodel

namespace corvane::browser {

class CArborView;
class DirectoryWatcher;

class CArborDoc {
 public:
  // The document owns `root` when `ownsRoot`; the first tree's root belongs
  // to the program instead. Its tree is checked and examined in `session`,
  // which must outlive it.
  CArborDoc(sitemodel::Session& session, sitemodel::CNode* root, bool ownsRoot);
  virtual ~CArborDoc();
  CArborDoc(const CArborDoc&) = delete;
  CArborDoc& operator=(const CArborDoc&) = delete;

  // GetRoot: the node at the top of this tree; views take their root from it.
  sitemodel::CNode* root() const { return root_; }
  sitemodel::Session& session() const { return session_; }
  // What its views do with a row's node; empty until the program fills it.
  ViewActions& actions() { return actions_; }
  const ViewActions& actions() const { return actions_; }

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
  // being expanded (the busy mark) or a refresh or search runs, since they
  // hold its nodes.
  bool CanCloseFrame() const;

  // StartWatchers: one watcher per DocMap directory of the server key (at
  // most kMaxWatchersPerDocument); each change reaches ScheduleRefreshAll on
  // the main thread. `limitReached` runs there when the system's limit of
  // watches kept a folder unwatched. Watchers end with the document.
  void StartWatchers(const reg::RegKey& serverKey, std::function<void()> limitReached = {});
  std::size_t WatcherCount() const { return watchers_.size(); }
  const std::vector<std::unique_ptr<DirectoryWatcher>>& watchers() const { return watchers_; }

 private:
  sitemodel::Session& session_;
  ViewActions actions_;
  sitemodel::CNode* root_;
  bool ownsRoot_;
  std::vector<CArborView*> views_;
  std::string title_;
  std::vector<std::unique_ptr<DirectoryWatcher>> watchers_;
  // Queued reports check it: none reaches a document that is gone.
  std::shared_ptr<CArborDoc*> alive_;
};

}  // namespace corvane::browser
