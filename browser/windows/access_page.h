// The Access page of the node property sheet and its three dialogs. Every
// change is written to the server configuration at once, through
// browser/access_control.h; the page only keeps the controls in step.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "ui/dialog.h"
#include "ui/property_sheet.h"

class QWidget;

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

// Dialog 142: a new protected path and its realm.
class CNewProtectedPathDlg : public ui::CDialog {
 public:
  CNewProtectedPathDlg(const reg::RegKey& serverKey, std::string directoryPath, std::vector<std::string> offered,
                       QWidget* parent = nullptr);
  const std::string& path() const { return path_; }
  const std::string& realm() const { return realm_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  const reg::RegKey& serverKey_;
  std::string directoryPath_;
  std::vector<std::string> offered_;
  std::string path_, realm_;
};

// Dialog 140: a user or [group] of a realm.
class CAvailableUsersDlg : public ui::CDialog {
 public:
  CAvailableUsersDlg(const reg::RegKey& serverKey, std::string realm, QWidget* parent = nullptr);
  const std::string& chosen() const { return chosen_; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, ui::Notify code) override;
  void OnOK() override;

 private:
  const reg::RegKey& serverKey_;
  std::string realm_;
  std::string chosen_;
};

// Dialog 141: one client class, as typed.
class CNewClassDlg : public ui::CDialog {
 public:
  explicit CNewClassDlg(std::string_view kind, QWidget* parent = nullptr);
  const std::string& text() const { return text_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string kind_;
  std::string text_;
};

class CNodePropAccess : public ui::CPropertyPage {
 public:
  CNodePropAccess(sitemodel::CNode& node, const reg::RegKey& serverKey);
  ~CNodePropAccess() override;

  bool AccessChanged() const { return accessChanged_; }
  int ActiveList() const { return activeList_; }
  // Whether the frame of list 1 (upper) or 2 (lower) shows in yellow.
  bool FrameShown(int list) const;

  // What the dialogs answer; tests answer in their place.
  struct NewPathChoice {
    std::string path, realm;
  };
  virtual std::optional<NewPathChoice> RunNewPathDialog(const std::vector<std::string>& offered);
  virtual std::optional<std::string> RunAvailableUsersDialog();
  virtual std::optional<std::string> RunNewClassDialog(std::string_view kind);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  void OnOK() override;
  void OnCommand(int id, ui::Notify code) override;

 private:
  class ListFrame;

  void FillPathList();
  void LoadPath();
  void ShowClassLists(bool writeOrder);
  void NewPath();
  void DeletePath();
  void AddUser();
  void RemoveUser();
  void NewClass();
  void DeleteClass();
  void ActivateList(int list);
  void UpdateButtons();
  void FillList(int listId, std::string_view listName);
  std::vector<std::string> Entries(int listId) const;
  std::string CurrentPath() const;
  uint32_t Order() const;
  void Changed();
  // After a write: Changed, and a box when it failed (the text says what).
  void Written(uint32_t status, std::string_view failureText);
  void Written(uint32_t status);

  sitemodel::CNode& node_;
  const reg::RegKey& serverKey_;
  std::string directoryPath_;
  std::string realm_;
  bool accessChanged_ = false;
  int activeList_ = 0;
  ListFrame* frames_[2] = {nullptr, nullptr};
};

}  // namespace corvane::browser
