// Horlo's "main window": it lives as an icon (in the system tray, or a small
// icon window where there is none) whose menu is the system menu with
// Horlo's commands, runs the two timers, and owns the other windows.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "scheduler/launcher.h"
#include "scheduler/scheduler.h"
#include "scheduler/session_commands.h"
#include "scheduler/windows/icon_window.h"
#include "scheduler/windows/info_window.h"
#include "scheduler/windows/log_window.h"
#include "scheduler/windows/qt_desktop.h"
#include "ui/commands.h"

class QMenu;
class QSystemTrayIcon;
class QFileSystemWatcher;

namespace corvane::scheduler {

// System menu command ids.
enum MenuCommand {
  kCmdTasks = 100,
  kCmdOptions = 101,
  kCmdHelpIndex = 102,
  kCmdAbout = 103,
  kCmdViewLog = 110,
  kCmdPrintLog = 111,
  kCmdPurgeLog = 112,
  kCmdDisable = 113,
  kCmdEnable = 114,
  kCmdInfo = 115,
  kCmdHelpOnHelp = 116,
  kCmdHelpAdding = 117,
  kCmdHelpMeta = 118,
  kCmdHelpOptions = 119,
  kCmdHelpLogging = 120,
  kCmdClose = 0xF060,  // the system menu's own Close
};

class HorloShell : public QObject {
 public:
  struct Setup {
    std::filesystem::path directory;
    int windowsMinor = 1;
    bool useTray = true;  // false: always the icon window
    Clock* clock = nullptr;
    ProgramLauncher* launcher = nullptr;
    SessionActions* session = nullptr;
    std::filesystem::path logDirectory;  // empty: `directory`
  };

  explicit HorloShell(const Setup& setup);
  ~HorloShell() override;

  // The start sequence after the one-copy check: false when the program must
  // end ("Too many timers running.").
  bool Start();
  // Closing the main window: ShowLogWindow written, then the destruction steps.
  void Close();
  // The session ends under Horlo (SIGTERM, SIGHUP): Close, with no box that
  // could hold it open, not even one about the last log line.
  void EndSession();

  Scheduler& scheduler() { return *scheduler_; }
  ui::CommandTable& commands() { return *commands_; }
  QMenu* systemMenu() { return menu_; }
  IconWindow* iconWindow() { return iconWindow_; }
  LogWindow* logWindow() { return logWindow_; }
  InfoWindow* infoWindow() { return infoWindow_; }
  const std::string& helpFile() const { return helpFile_; }
  QTimer& tickTimer() { return tickTimer_; }
  QTimer& flashTimer() { return flashTimer_; }
  bool flashedNow() const { return flashedNow_; }
  bool closed() const { return closed_; }

  // Commands as the menu gives them.
  void ToggleLogWindow();
  void ToggleInfoWindow();
  void ShowTasks();
  void ShowOptions();
  void ShowAbout();
  void PrintWithDialog();
  void PurgeWithConfirmation();
  void OpenAddTaskFor(const std::string& droppedFile);
  void Activated();     // the icon clicked, or the program (de)activated
  void OnFlashTimer();  // timer 2: one flash a second while wanted

  // Tests stand in for the modal dialogs here.
  std::function<int(QDialog&)> runDialog;

 private:
  void BuildMenu();
  void ChooseHelpFile();
  void Help(const char* keyword);
  void WatchWinIni();
  void CheckWinIni();
  void PrintOnDevice(OwnerWindow owner, const std::string& name, const std::string& driver, const std::string& port);
  QWidget* MainWidget();

  QtDesktop desktop_;
  SystemClock systemClock_;
  SpawnLauncher spawnLauncher_;
  std::unique_ptr<CommandSessionActions> sessionActions_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<ui::CommandTable> commands_;
  QMenu* menu_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  IconWindow* iconWindow_ = nullptr;
  QPointer<LogWindow> logWindow_;
  QPointer<InfoWindow> infoWindow_;
  QTimer tickTimer_;
  QTimer flashTimer_;
  QFileSystemWatcher* watcher_ = nullptr;
  std::string winIniStamp_;
  std::string helpFile_;
  bool flashedNow_ = false;
  bool useTray_;
  bool closed_ = false;
};

}  // namespace corvane::scheduler
