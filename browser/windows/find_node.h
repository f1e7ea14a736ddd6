// Find Node and Find Next Node of the tree windows: the dialog that asks
// what to look for (146), the progress window of a running search (148), and
// the two commands that run the search over a view's tree and show the node
// found.
#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <string>

#include "browser/node_field.h"
#include "ui/commands.h"
#include "ui/dialog.h"

namespace corvane::browser {

class CArborView;

// What the Find Node dialog shows and answers.
struct FindNodeValues {
  std::string text;
  NodeField field = NodeField::Hyperlink;
  bool matchCase = false;
  uint32_t requiredFlags = 0;  // Broken, External, Virtual
};

class CFindNodeDlg : public ui::CDialog {
 public:
  // Edits `values`; they change only when Find is pressed (the dialog then
  // ends with the Find button's id).
  explicit CFindNodeDlg(FindNodeValues& values, QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;
  // Enter while Find is not available does nothing.
  void OnOK() override {}

 private:
  // Find is enabled, and the default button, exactly when it has something
  // to look for; `flagsCount` says whether the three boxes count yet.
  void UpdateFindButton(bool flagsCount);
  void OnFind();

  FindNodeValues& values_;
};

// The modeless window of a running search: the string searched for and the
// URL of the node being tested, with Cancel.
class CFindProgressDlg : public ui::CDialog {
 public:
  CFindProgressDlg(const std::string& searchText, QWidget* parent = nullptr);

  // The search's progress operation: shows the URL (no more often than the
  // screen refreshes), dispatches every pending event, answers cancelled.
  bool Progress(const char* url);
  bool cancelled() const { return cancelled_; }
  // The URL the window shows now.
  std::string shownUrl() const;

 protected:
  void OnCancel() override { cancelled_ = true; }

 private:
  bool cancelled_ = false;
  QElapsedTimer sinceShown_;
  qint64 frameMs_ = 16;
};

// Adds Find Node (32784) and Find Next Node (32785) to a view's commands.
void AddFindCommands(CArborView& view, ui::CommandTable& commands);

// The two commands themselves; false when nothing was searched (a search
// already running, no selected row for Find Next, the dialog cancelled).
bool FindNode(CArborView& view);
bool FindNextNode(CArborView& view);
// A search is running (in any window).
bool SearchRunning();

}  // namespace corvane::browser
