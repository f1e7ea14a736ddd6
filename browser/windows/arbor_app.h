// Lumetra's window face as one object: the start order, the first tree and
// its root (which outlives its window), the New Tree text, the documents and
// the commands the application carries (New Tree, New Window, About).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/windows/view_actions.h"
#include "sitemodel/session.h"

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

class CArborDoc;
class CMainFrame;
class CTreeFrame;

class CArborApp {
 public:
  // `words`: the command line split as the program reads it (name first).
  explicit CArborApp(std::vector<std::string> words);
  ~CArborApp();
  CArborApp(const CArborApp&) = delete;
  CArborApp& operator=(const CArborApp&) = delete;

  // The start: main window, the first tree, the main window shown. Answers
  // the exit status when the program cannot go on (a fatal message was
  // shown), none when the event loop should run.
  std::optional<int> Start();

  CMainFrame& frame() const { return *frame_; }

  // New Tree (57600): the dialog, then a later tree on OK.
  void OnFileNew();
  // The new-document step of a later tree, from the New Tree text; false
  // when no window opened.
  bool OpenLaterTree();
  // Window > New Window: another window on the active tree's document.
  void OnWindowNew();
  void OnAppAbout();
  // A watcher found the system's limit of watches reached: the user is told
  // once a run, in a box, that some folders are not watched.
  void OnWatchLimitReached();

  std::string& newTreeText() { return newTreeText_; }
  sitemodel::CNode* firstTreeRoot() const { return firstRoot_.get(); }
  const std::vector<std::unique_ptr<CArborDoc>>& documents() const { return docs_; }
  // The program's session, every tree document's.
  sitemodel::Session& session() { return session_; }

 private:
  bool OpenFirstTree();
  // The finish of both new-document steps: document, title, window, watchers.
  void FinishNewDocument(sitemodel::CNode* root, bool ownsRoot);
  CTreeFrame* OpenWindow(CArborDoc& doc);
  void OnFrameClosed(CArborDoc& doc);

  std::vector<std::string> words_;
  std::string newTreeText_;
  std::optional<int> fatalStatus_;
  bool watchLimitShown_ = false;
  // The program's one session, every tree document's: a Yes to giving up on
  // the network holds for every window for the rest of the run.
  sitemodel::Session session_;
  // The program's actions on a row's node, which every tree document gets.
  ViewActions actions_;
  // Destroyed last: the first tree's root lives until the main window is gone.
  std::unique_ptr<sitemodel::CNode> firstRoot_;
  std::vector<std::unique_ptr<CArborDoc>> docs_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace corvane::browser
