// The index builder's one window (dialog 102): choose the URL directories to
// index, make the index, and keep the choice for the next time.
#pragma once

#include <string>
#include <vector>

#include "indexer/url_directories.h"
#include "platform/registry.h"
#include "ui/dialog.h"

namespace corvane::indexer {

// The dialog's answer when an index run failed (its box already shown).
inline constexpr int kIndexFailed = -1;

class IndexDialog : public ui::CDialog {
 public:
  // `root`: HKEY_LOCAL_MACHINE of the connected machine; it must outlive the dialog.
  explicit IndexDialog(const reg::RegKey& root, QWidget* parent = nullptr);

  // The entries of a list, top to bottom.
  std::vector<std::string> Entries(int listId);

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;
  void OnCancel() override;

 private:
  void Move(int fromId, int toId, bool fitExtents = true);
  void MoveAll(int fromId, int toId);
  void InsertSorted(int listId, const std::string& text);
  void FitExtents();
  void MakeIndex();
  void ShowHelp();

  const reg::RegKey& root_;
  SavedChoice saved_;
};

// The windowed face: reads the command line, connects, runs the dialog and
// answers the exit status.
int RunWindowedFace(int argc, char** argv);

}  // namespace corvane::indexer
