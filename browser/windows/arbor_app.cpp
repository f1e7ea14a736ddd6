#include "browser/windows/arbor_app.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include "browser/startup.h"
#include "browser/tree_rows.h"
#include "browser/windows/arbor_doc.h"
#include "browser/windows/arbor_view.h"
#include "browser/windows/document_actions_ui.h"
#include "browser/windows/main_frame.h"
#include "browser/windows/new_tree_dialog.h"
#include "browser/windows/node_properties_sheet.h"
#include "platform/message_box.h"
#include "resources/lumetra_resources.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "ui/dialog.h"
#include "ui/icons.h"
#include "ui/wait_cursor.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace lm = resources::lumetra;

namespace {

constexpr std::string_view kNewTreeCaption = "New Tree";
// Said once, in a box: a status text would give way to the next prompt at once.
constexpr std::string_view kWatchLimitText =
    "Not every folder of the site is watched for changes: the system's limit of watches is reached.";
constexpr std::string_view kWatchLimitCaption = "Lumetra";

// A root whose URL text could not be made into a URL at all.
bool CannotInterpret(const CNode& root) { return root.HasFlag(kFlagBroken) && *root.url() == '\0'; }

// CheckFreshness, and on Stale Examine under the wait cursor; false when the
// examination was stopped. Unavailable goes on: the view shows what it can.
bool ExamineRoot(Session& session, CNode& root) {
  // Events are dispatched meanwhile: other work on trees waits for this one.
  TreeWorkScope work;
  if (CheckFreshness(session, root) != Freshness::Stale) return true;
  ui::WaitCursor wait;
  return Examine(session, root);
}

// New Tree and New Window open a tree: not beside a walk that dispatches events.
void EnableWhileNoTreeWork(ui::CmdUI& ui) { ui.Enable(!TreeWorkScope::Running()); }

}  // namespace

CArborApp::CArborApp(std::vector<std::string> words) : words_(std::move(words)) {}

CArborApp::~CArborApp() {
  // The windows first (their views leave the documents), then the
  // documents (their watchers end), then the first tree's root.
  frame_.reset();
  docs_.clear();
  session_.statusSink = nullptr;
  // The exit watch is the program's, not the window's: a later application
  // must not find this one's still set.
  RemoveDocumentActions();
}

std::optional<int> CArborApp::Start() {
  frame_ = std::make_unique<CMainFrame>();
  if (!frame_->Create()) return kFatalExitCode;
  CMainFrame* frame = frame_.get();
  session_.statusSink = [frame](std::string_view text) { frame->SetStatusText(text); };
  SetEventDispatcher([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });

  ui::CommandTable& commands = frame_->Commands();
  commands.Add({resources::kIdFileNew, "&New Tree...", "", [this] { OnFileNew(); }, EnableWhileNoTreeWork});
  commands.Add({resources::kIdWindowNew, "&New Window", "", [this] { OnWindowNew(); },
                [this](ui::CmdUI& ui) {
                  EnableWhileNoTreeWork(ui);
                  if (frame_->ActiveTreeFrame() == nullptr) ui.Enable(false);
                }});
  commands.Add({resources::kIdAppAbout, "&About Lumetra...", "", [this] { OnAppAbout(); }, {}});
  commands.Add({lm::kIdStop, "S&top", "", [] { RequestStop(); }, {}});
  InstallPropertySheet(actions_);
  InstallDocumentActions(*frame_, actions_);
  // Quitting under an expansion or a refresh would free what they hold.
  frame_->SetCloseGuard([] { return !App().busy && !TreeWorkScope::Running(); });

  newTreeText_.clear();
  if (!OpenFirstTree() && fatalStatus_) return fatalStatus_;
  // Shown also when the first root's examination was stopped (no tree window).
  frame_->show();
  // The keys go to the new window, also on a desktop without a window manager.
  frame_->activateWindow();
  ShowStatus(session_, kIdleStatusText);
  RememberMainThread();
  return std::nullopt;
}

bool CArborApp::OpenFirstTree() {
  CommandLineValues values;
  if (!StartUp(words_, values)) {
    fatalStatus_ = kFatalExitCode;
    return false;
  }
  std::unique_ptr<CNode> root = CreateRoot(session_, values.url);
  if (values.url && CannotInterpret(*root)) {
    root.reset();
    MessageBox(CantInterpretUrlMessage(*values.url), kFatalCaption, MbIcon::Stop, MbButtons::Ok);
    fatalStatus_ = kFatalExitCode;
    return false;
  }
  firstRoot_ = std::move(root);
  if (!ExamineRoot(session_, *firstRoot_)) return false;
  newTreeText_ = firstRoot_->hyperlink();
  FinishNewDocument(firstRoot_.get(), false);
  return true;
}

bool CArborApp::OpenLaterTree() {
  std::unique_ptr<CNode> root;
  if (!newTreeText_.empty()) {
    root = std::make_unique<CNode>();
    root->SetHyperlink(newTreeText_, nullptr);
    if (CannotInterpret(*root)) {
      root.reset();
      MessageBox(CantInterpretUrlMessage(newTreeText_), kNewTreeCaption, MbIcon::Stop, MbButtons::Ok);
      return false;
    }
  } else if (firstRoot_) {
    // An empty field: the first tree again, as a tree of its own.
    root = firstRoot_->CopyNode();
  } else {
    return false;
  }
  if (!ExamineRoot(session_, *root)) return false;
  FinishNewDocument(root.release(), true);
  return true;
}

void CArborApp::FinishNewDocument(CNode* root, bool ownsRoot) {
  auto doc = std::make_unique<CArborDoc>(session_, root, ownsRoot);
  doc->actions() = actions_;
  doc->SetTitle(root->hyperlink());
  CArborDoc& added = *doc;
  docs_.push_back(std::move(doc));
  OpenWindow(added);
  if (!root->HasFlag(kFlagExternal)) added.StartWatchers(App().registry.serverKey, [this] { OnWatchLimitReached(); });
}

CTreeFrame* CArborApp::OpenWindow(CArborDoc& doc) {
  auto* window = new CTreeFrame(doc);
  window->onClosed = [this](CArborDoc& closed) { OnFrameClosed(closed); };
  frame_->AddTreeFrame(window);
  frame_->RetitleTreeWindows(doc);
  return window;
}

void CArborApp::OnFrameClosed(CArborDoc& doc) {
  if (!doc.views().empty()) {
    if (frame_) frame_->RetitleTreeWindows(doc);
    return;
  }
  // Its last window is gone: the document goes, and with it its watchers.
  std::erase_if(docs_, [&doc](const std::unique_ptr<CArborDoc>& d) { return d.get() == &doc; });
}

void CArborApp::OnFileNew() {
  CNewTreeDlg dialog(newTreeText_, frame_.get());
  if (dialog.DoModal() != IDOK) return;
  OpenLaterTree();
  ShowStatus(session_, kIdleStatusText);
}

void CArborApp::OnWindowNew() {
  CTreeFrame* active = frame_->ActiveTreeFrame();
  if (active == nullptr) return;
  OpenWindow(active->document());
}

void CArborApp::OnAppAbout() {
  ui::CDialog about(*resources::FindDialog(lm::kProgram, lm::kAboutDialogId), frame_.get());
  about.Create();
  about.Item(lm::kIdAboutIcon).SetIcon(ui::ApplicationIcon(lm::kProgram));
  about.DoModal();
}

void CArborApp::OnWatchLimitReached() {
  if (watchLimitShown_) return;
  watchLimitShown_ = true;
  MessageBox(std::string(kWatchLimitText), std::string(kWatchLimitCaption), MbIcon::Exclamation, MbButtons::Ok);
}

}  // namespace corvane::browser
