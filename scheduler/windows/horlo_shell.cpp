/*
 * Runs Horlo's life as an icon, from reading the options to leaving the main loop. The constructor
 * wires a Scheduler to its services and to the desktop callbacks. Start then builds the menu, the
 * icon and the WIN.INI watch, in that order, and sets the timers going. Menu commands, timer
 * ticks, dropped files and file changes all arrive as events, and are either passed to the
 * scheduler or answered with a window or dialog. Close undoes the start once only, with closed_
 * telling late callbacks and a Start still under way that it has happened.
 */
#include "scheduler/windows/horlo_shell.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QScreen>
#include <QSystemTrayIcon>

#include "resources/horlo_resources.h"
#include "scheduler/horlo_paths.h"
#include "scheduler/windows/add_task_dialog.h"
#include "scheduler/windows/icon_window.h"
#include "scheduler/windows/info_window.h"
#include "scheduler/windows/log_printer.h"
#include "scheduler/windows/log_window.h"
#include "scheduler/windows/options_dialog.h"
#include "scheduler/windows/task_list_dialog.h"
#include "ui/dialog.h"
#include "ui/help.h"
#include "ui/icons.h"

namespace corvane::scheduler {

namespace {
constexpr int kTickMs = 60000;
constexpr int kFlashMs = 1000;
constexpr char kHelpProgram[] = "horlo";
constexpr char kNoHelpText[] = "No usable help available for you. Sorry.";

// What tells a changed WIN.INI from an untouched one.
std::string FileStamp(const std::filesystem::path& file) {
  // Inode, size and modification time together catch a file replaced by another as well as one
  // written in place. Inode 12, 340 bytes, changed at 50 s and 7 ns gives "12:340:50.7". A file
  // that cannot be read for its status gives "missing", so its going and its coming back both
  // count as changes.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}
}  // namespace

// Each service the setup leaves null is filled by one of the shell's own members. Those are handed
// over as plain pointers, so the shell keeps them for as long as it has its scheduler. The
// callbacks are set only after scheduler_ exists, because some of them use it.
HorloShell::HorloShell(const Setup& setup) : useTray_(setup.useTray) {
  if (!setup.session) sessionActions_ = std::make_unique<CommandSessionActions>();
  SchedulerServices services;
  services.directory = setup.directory;
  services.logDirectory = setup.logDirectory;
  services.desktop = &desktop_;
  services.clock = setup.clock ? setup.clock : &systemClock_;
  services.launcher = setup.launcher ? setup.launcher : &spawnLauncher_;
  services.session = setup.session ? setup.session : sessionActions_.get();
  services.windowsMinor = setup.windowsMinor;
  scheduler_ = std::make_unique<Scheduler>(services);
  runDialog = [](QDialog& dialog) {
    // The owner is an icon: the dialogs it opens go to the middle of the screen.
    auto centre = [&dialog] {
      // A dialog without a screen of its own is centred on the primary one; with no screen at all
      // it stays where it is.
      if (QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen()) {
        QRect frame = dialog.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog.move(frame.topLeft());
      }
    };
    // Dialogs from templates build their controls as they are run.
    if (auto* fromTemplate = dynamic_cast<ui::CDialog*>(&dialog)) {
      // Create has to come before centring, which measures the frame: without its controls the
      // dialog would not have its final size yet.
      fromTemplate->Create();
      centre();
      return fromTemplate->DoModal();
    }
    centre();
    return dialog.exec();
  };

  // logWindow_ is a QPointer and turns null when the window is deleted, so a log line written
  // later finds nothing to repaint.
  desktop_.onLogChanged = [this] {
    if (logWindow_) logWindow_->viewport()->update();
  };
  desktop_.onPrint = [this](OwnerWindow owner, const std::string& name, const std::string& driver,
                            const std::string& port) { PrintOnDevice(owner, name, driver, port); };
  desktop_.onProgramExit = [this](int pid) { scheduler_->ProgramExited(pid); };
  desktop_.onFlash = [this] {
    // The flash timer rests while nothing flashes, and this call wakes it. After Close it must
    // stay stopped, hence the test.
    if (!closed_) flashTimer_.start();
  };

  tickTimer_.setInterval(kTickMs);
  flashTimer_.setInterval(kFlashMs);
  // The active window becomes the tick's owner window; it is null while no window of Horlo's is
  // active.
  connect(&tickTimer_, &QTimer::timeout, this, [this] { scheduler_->OnTickTimer(QApplication::activeWindow()); });
  connect(&flashTimer_, &QTimer::timeout, this, [this] { OnFlashTimer(); });
}

// Close runs here only if nobody closed the shell before, and while the scheduler it needs still
// exists. The log and info windows go before the icon window that may be their parent, and the
// menu goes last because the tray icon and the icon window hold pointers to it.
HorloShell::~HorloShell() {
  if (!closed_) Close();
  delete logWindow_;
  delete infoWindow_;
  delete iconWindow_;
  delete tray_;
  delete menu_;
}

// Null when Horlo lives in the tray: dialogs and boxes then open without a parent.
QWidget* HorloShell::MainWidget() { return iconWindow_; }

bool HorloShell::Start() {
  scheduler_->ReadOptions();
  // The menu has to exist before the icon, since both the tray icon and the icon window are given
  // menu_. Until this has run, commands() and systemMenu() have nothing to hand out.
  BuildMenu();
  // The rest of the creation steps: start line, flash flag, tasks.
  scheduler_->Begin();
  if (useTray_ && QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(ui::LoadIcon(resources::horlo::kProgram, resources::horlo::kAppIcon));
    tray_->setToolTip("Horlo");
    tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      Activated();
      // A click on the icon opens its menu, as a click on an icon did.
      if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
    });
  } else {
    // Windows minor version 0 gives an icon that refuses dropped files; any other value accepts
    // them.
    iconWindow_ = new IconWindow(menu_, scheduler_->windowsMinor() != 0);
    iconWindow_->onActivated = [this] { Activated(); };
    iconWindow_->onFileDropped = [this](const std::string& file) { OpenAddTaskFor(file); };
    iconWindow_->onClose = [this] { Close(); };
  }
  if (!scheduler_->options().enable)
    scheduler_->desktop().MessageBox(MainWidget(), "Horlo is currently disabled.", BoxIcon::Information,
                                     BoxButtons::Ok);
  ChooseHelpFile();
  // Horlo may have been closed while one of the boxes above was open. Going on would start the
  // watch and the timers again after Close had ended everything.
  if (closed_) return false;
  WatchWinIni();

  tickTimer_.start();
  flashTimer_.start();
  if (closed_) return false;
  // A QTimer that could not get a timer from the system stays inactive after start(), which is how
  // running out of them shows.
  if (!tickTimer_.isActive() || !flashTimer_.isActive()) {
    scheduler_->desktop().MessageBox(MainWidget(), "Too many timers running.", BoxIcon::Stop, BoxButtons::Ok);
    return false;
  }
  // Timer 2 is had at start, but runs only while there is something to
  // flash: an idle Horlo wakes once a minute, for its tick.
  if (!scheduler_->ShouldFlash()) flashTimer_.stop();
  // The icon appears only now, after the last point where Start can give up, so a failed start
  // never shows one.
  if (tray_) tray_->show();
  if (iconWindow_) {
    // Showing the icon window must not activate it: an activation change ends in Activated(),
    // which would clear a flash already wanted at start.
    iconWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    iconWindow_->show();
  }
  if (scheduler_->options().showLogWindow) ToggleLogWindow();
  return true;
}

void HorloShell::EndSession() {
  // Boxes are ended before Close as well as within it, because Close gets to its own call only
  // after writing the setting and ending the scheduler.
  desktop_.EndBoxes();
  Close();
}

void HorloShell::Close() {
  if (closed_) return;
  // Set before anything else, so that a second Close reached from one of the steps below returns
  // at once and onFlash no longer starts the timer.
  closed_ = true;
  // Written while logWindow_ still tells whether the window was open; the next Start reads the
  // flag to decide whether to open it again.
  scheduler_->CheckSaved(Options::WriteFlag(scheduler_->horloIni(), "ShowLogWindow", static_cast<bool>(logWindow_)),
                         "ShowLogWindow");
  if (logWindow_) logWindow_->close();
  if (infoWindow_) infoWindow_->close();
  // Both timers stop before the scheduler ends, so no tick can reach it afterwards.
  tickTimer_.stop();
  flashTimer_.stop();
  scheduler_->End();
  if (tray_) tray_->hide();
  if (iconWindow_) iconWindow_->hide();
  // Boxes and dialogs still open (the session ending under them) give way,
  // none opens after them, and the main loop ends once their own loops have
  // returned.
  desktop_.EndBoxes();
  // A rejected dialog returns from runDialog as if cancelled, so PrintWithDialog, for one, leaves
  // without printing.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// Works in two passes: the first registers each command with its action and its updater, the
// second places them, and it alone decides the order in the menu. Both "Disable Horlo" and "Enable
// Horlo" are placed, but their updaters test the same option the opposite way, so just one shows
// at a time.
void HorloShell::BuildMenu() {
  commands_ = std::make_unique<ui::CommandTable>(nullptr);
  menu_ = new QMenu();
  Scheduler& s = *scheduler_;
  // Shared by View, Print and Purge, which are greyed while logging is off. It refers to the
  // Scheduler itself, not to a local, so copies of it stay valid after this method returns.
  auto logging = [&s](ui::CmdUI& ui) { ui.Enable(s.options().logging); };
  commands_->Add({kCmdClose, "&Close", "", [this] { Close(); }, {}});
  commands_->Add({kCmdDisable, "Disable Horlo", "", [&s] { s.SetEnabled(false); },
                  [&s](ui::CmdUI& ui) { ui.Show(s.options().enable); }});
  commands_->Add({kCmdEnable, "Enable Horlo", "", [&s] { s.SetEnabled(true); },
                  [&s](ui::CmdUI& ui) { ui.Show(!s.options().enable); }});
  commands_->Add({kCmdTasks, "&Tasks...", "", [this] { ShowTasks(); }, {}});
  commands_->Add({kCmdOptions, "&Options...", "", [this] { ShowOptions(); }, {}});
  commands_->Add({kCmdViewLog, "View", "", [this] { ToggleLogWindow(); },
                  [this, logging](ui::CmdUI& ui) {
                    // An updater replaces no other, so View calls the shared one first and then
                    // adds its check mark.
                    logging(ui);
                    ui.SetCheck(static_cast<bool>(logWindow_));
                  }});
  commands_->Add({kCmdPrintLog, "Print...", "", [this] { PrintWithDialog(); }, logging});
  commands_->Add({kCmdPurgeLog, "Purge", "", [this] { PurgeWithConfirmation(); }, logging});
  commands_->Add({kCmdInfo, "Info...", "", [this] { ToggleInfoWindow(); },
                  [this](ui::CmdUI& ui) { ui.SetCheck(static_cast<bool>(infoWindow_)); }});
  commands_->Add({kCmdAbout, "&About...", "", [this] { ShowAbout(); }, {}});
  commands_->Add({kCmdHelpIndex, "He&lp...", "", [this] { Help(""); }, {}});
  commands_->Add({kCmdHelpAdding, "&Adding tasks", "", [this] { Help("Adding tasks"); }, {}});
  commands_->Add({kCmdHelpMeta, "&Meta tasks", "", [this] { Help("Meta tasks"); }, {}});
  commands_->Add({kCmdHelpOptions, "O&ptions", "", [this] { Help("Options"); }, {}});
  commands_->Add({kCmdHelpLogging, "Lo&gging", "", [this] { Help("Logging"); }, {}});
  commands_->Add({kCmdHelpOnHelp, "Help &on help...", "", [this] { Help("Using help"); }, {}});

  commands_->AddToMenu(menu_, kCmdClose);
  menu_->addSeparator();
  commands_->AddToMenu(menu_, kCmdDisable);
  commands_->AddToMenu(menu_, kCmdEnable);
  menu_->addSeparator();
  commands_->AddToMenu(menu_, kCmdTasks);
  commands_->AddToMenu(menu_, kCmdOptions);
  QMenu* logMenu = menu_->addMenu("Logging");
  commands_->AddToMenu(logMenu, kCmdViewLog);
  commands_->AddToMenu(logMenu, kCmdPrintLog);
  commands_->AddToMenu(logMenu, kCmdPurgeLog);
  menu_->addSeparator();
  commands_->AddToMenu(menu_, kCmdInfo);
  commands_->AddToMenu(menu_, kCmdAbout);
  QMenu* helpMenu = menu_->addMenu("&Help");
  commands_->AddToMenu(helpMenu, kCmdHelpIndex);
  helpMenu->addSeparator();
  commands_->AddToMenu(helpMenu, kCmdHelpAdding);
  commands_->AddToMenu(helpMenu, kCmdHelpMeta);
  commands_->AddToMenu(helpMenu, kCmdHelpOptions);
  commands_->AddToMenu(helpMenu, kCmdHelpLogging);
  helpMenu->addSeparator();
  commands_->AddToMenu(helpMenu, kCmdHelpOnHelp);
  // However the menu is opened, opening it counts as attention and ends the flashing.
  connect(menu_, &QMenu::aboutToShow, this, [this] { Activated(); });
}

// An empty helpFile_ is the mark for "no help", and Help tests it before each page.
void HorloShell::ChooseHelpFile() {
  // Both generations of the help file are one page here.
  if (ui::HelpUrl(kHelpProgram, "")) {
    helpFile_ = kHelpProgram;
    return;
  }
  helpFile_.clear();
  scheduler_->desktop().MessageBox(MainWidget(), kNoHelpText, BoxIcon::Exclamation, BoxButtons::Ok);
}

void HorloShell::Help(const char* keyword) {
  if (helpFile_.empty()) {
    scheduler_->desktop().MessageBox(MainWidget(), kNoHelpText, BoxIcon::Exclamation, BoxButtons::Ok);
    return;
  }
  // A page no browser would take says where it is, so it can be read another way.
  QPointer<HorloShell> self(this);
  // The callback may outlive this call, so it holds a QPointer and does nothing once the shell is
  // gone.
  ui::ShowHelp(helpFile_, keyword, [self](const std::string& text) {
    if (self) self->scheduler_->desktop().MessageBox(self->MainWidget(), text, BoxIcon::Exclamation, BoxButtons::Ok);
  });
}

// Brings the flash state back to rest in one place: the scheduler's wish to flash, the timer, the
// flag and the picture. Clearing only some of them could leave the icon stuck in its flashed look.
void HorloShell::Activated() {
  scheduler_->ClearFlash();
  flashTimer_.stop();
  flashedNow_ = false;
  if (iconWindow_) iconWindow_->SetFlashed(false);
  if (tray_) tray_->setIcon(ui::LoadIcon(resources::horlo::kProgram, resources::horlo::kAppIcon));
}

// Each tick turns the picture over: the first shows the flashed look, the second the plain one,
// and so on. When the scheduler no longer wants it, Activated puts the plain icon back, whichever
// look was showing.
void HorloShell::OnFlashTimer() {
  if (!scheduler_->ShouldFlash()) {
    flashTimer_.stop();
    Activated();
    return;
  }
  flashedNow_ = !flashedNow_;
  if (iconWindow_) iconWindow_->SetFlashed(flashedNow_);
  if (tray_)
    tray_->setIcon(ui::LoadIcon(resources::horlo::kProgram,
                                flashedNow_ ? resources::horlo::kLogIcon : resources::horlo::kAppIcon));
}

// The first stamp is taken before watching starts, so that a later event has something to be
// compared with. Watching the folder notices a WIN.INI that is created or replaced; watching the
// file notices writes in place. A path that does not exist cannot be watched, hence the test.
void HorloShell::WatchWinIni() {
  const std::filesystem::path winIni = scheduler_->winIni().path();
  winIniStamp_ = FileStamp(winIni);
  watcher_ = new QFileSystemWatcher(this);
  watcher_->addPath(QString::fromStdString(scheduler_->directory().string()));
  if (std::filesystem::exists(winIni)) watcher_->addPath(QString::fromStdString(winIni.string()));
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { CheckWinIni(); });
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { CheckWinIni(); });
}

void HorloShell::CheckWinIni() {
  const std::filesystem::path winIni = scheduler_->winIni().path();
  // The folder also changes with every log line and settings write; only a
  // new WIN.INI counts as the platform's notice.
  std::string stamp = FileStamp(winIni);
  if (stamp == winIniStamp_) return;
  // Stored before the scheduler is told, so the folder event and the file event of one write lead
  // to a single notice.
  winIniStamp_ = stamp;
  QString path = QString::fromStdString(winIni.string());
  // QFileSystemWatcher drops a file that is removed or replaced, so the new one has to be added
  // again or later writes in place would go unseen.
  if (std::filesystem::exists(winIni) && !watcher_->files().contains(path)) watcher_->addPath(path);
  scheduler_->OnWinIniChanged();
}

void HorloShell::ToggleLogWindow() {
  if (logWindow_) {
    logWindow_->close();
    return;
  }
  logWindow_ = LogWindow::Open(*scheduler_, MainWidget());
  // Open can come back with no window; logWindow_ then stays null and the menu item unchecked.
  if (logWindow_) logWindow_->show();
}

void HorloShell::ToggleInfoWindow() {
  if (infoWindow_) {
    // Closing deletes the window, which clears infoWindow_, so the next call builds a new one.
    infoWindow_->close();
    return;
  }
  infoWindow_ = new InfoWindow(*scheduler_, MainWidget());
  infoWindow_->show();
}

void HorloShell::ShowTasks() {
  TaskListDialog dialog(*scheduler_, MainWidget());
  runDialog(dialog);
}

void HorloShell::ShowOptions() {
  OptionsDialog dialog(*scheduler_, MainWidget());
  runDialog(dialog);
}

void HorloShell::ShowAbout() {
  ui::CDialog dialog(resources::horlo::AboutTemplate(), MainWidget());
  runDialog(dialog);
}

// The path goes in as the dialog's text, which DroppedFile mode takes as the file to make a task
// for.
void HorloShell::OpenAddTaskFor(const std::string& droppedFile) {
  AddTaskDialog dialog(*scheduler_, AddTaskDialog::Mode::DroppedFile, droppedFile, MainWidget());
  runDialog(dialog);
}

void HorloShell::PrintWithDialog() {
  // The printer is declared before the dialog because the dialog keeps a pointer to it and must be
  // destroyed first. The user's choices are left in the printer, ready for Print.
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, MainWidget());
  if (runDialog(dialog) != QDialog::Accepted) return;
  LogPrinter(*scheduler_).Print(printer, MainWidget());
}

// Reached through the desktop's onPrint, with the device already named, so no print dialog is
// shown.
void HorloShell::PrintOnDevice(OwnerWindow owner, const std::string& name, const std::string& driver,
                               const std::string& port) {
  auto printer = LogPrinter::PrinterFor(name, driver, port);
  LogPrinter(*scheduler_).Print(*printer, static_cast<QWidget*>(owner));
}

void HorloShell::PurgeWithConfirmation() {
  // The purge runs only if the box returns true; otherwise the log is left alone.
  if (scheduler_->desktop().MessageBox(MainWidget(), "Purge current log file?", BoxIcon::Question,
                                       BoxButtons::OkCancel))
    scheduler_->PurgeLog();
}

}  // namespace corvane::scheduler
