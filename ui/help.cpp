#include "ui/help.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/ascii_case.h"
#include "ui/default_handler.h"

extern char** environ;

namespace corvane::ui {

namespace {

std::mutex g_openerMutex;
HelpOpener g_opener;

// Letters, digits, '-' and '_' pass; a dot or slash does not, so a name such as "../x" cannot lead
// the page's path out of the help folder. An empty name is refused too.
bool IsPlainProgramName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// The error_code overload answers false for a missing or unreadable path instead of throwing.
bool IsFolder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

// A dash is owed when other characters are met and written just before the next letter or digit.
// Leading and trailing runs therefore leave nothing: " Sort & filter!" gives "sort-filter". A
// keyword without letters or digits gives "".
std::string HelpAnchor(std::string_view keyword) {
  std::string anchor;
  bool pendingDash = false;
  for (char c : keyword) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      if (pendingDash && !anchor.empty()) anchor += '-';
      pendingDash = false;
      anchor += AsciiLowerChar(c);
    } else {
      pendingDash = true;
    }
  }
  return anchor;
}

std::optional<std::filesystem::path> HelpFolder() {
  // A variable that is set and not empty decides alone: if it names no folder the answer is
  // nullopt, without trying the installed or source folders.
  if (const char* dir = std::getenv("CORVANE_HELP_DIR"); dir && *dir) {
    if (IsFolder(dir)) return std::filesystem::path(dir);
    return std::nullopt;
  }
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    if (auto installed = InstalledHelpFolder(exe)) return installed;
  }
#ifdef CORVANE_SOURCE_HELP_DIR
  if (IsFolder(CORVANE_SOURCE_HELP_DIR)) return std::filesystem::path(CORVANE_SOURCE_HELP_DIR);
#endif
  return std::nullopt;
}

// Two steps up from the executable: /opt/c/bin/horlo gives /opt/c, then /opt/c/share/corvane/help.
std::optional<std::filesystem::path> InstalledHelpFolder(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path().parent_path() / "share" / "corvane" / "help";
  if (IsFolder(folder)) return folder;
  return std::nullopt;
}

std::optional<QUrl> HelpUrl(std::string_view program, std::string_view keyword) {
  if (!IsPlainProgramName(program)) return std::nullopt;
  const std::optional<std::filesystem::path> folder = HelpFolder();
  if (!folder) return std::nullopt;
  // Page files have lower-case names, so "Horlo" finds horlo.html.
  const std::string file = AsciiLower(program);
  const std::filesystem::path page = *folder / (file + ".html");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(page, ec)) return std::nullopt;
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.string()));
  // With an empty anchor the URL gets no fragment, and the page opens at its top.
  if (const std::string anchor = HelpAnchor(keyword); !anchor.empty()) url.setFragment(QString::fromStdString(anchor));
  return url;
}

namespace {

// Where the platform cannot hand out a descriptor for a process, it is polled.
constexpr int kPollMilliseconds = 200;

// Reaps the opener once it has ended: nullopt while it still runs, else
// whether it failed.
std::optional<bool> Ended(pid_t pid) {
  int status = 0;
  const pid_t done = ::waitpid(pid, &status, WNOHANG);
  if (done == 0) return std::nullopt;
  return done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

// A failure the opener reports within kHelpFailureSeconds reaches the user.
void TellFailure(bool failed, const QElapsedTimer& started, const HelpTeller& late, const std::string& text) {
  if (failed && started.elapsed() < kHelpFailureSeconds * 1000 && late) late(text);
}

// Follows the opener to its end from the event loop, so a failure it reports
// after the page was handed to it still reaches the user, and it is reaped.
// A process descriptor becomes readable when it ends: no polling, however long
// a browser that the opener runs stays open. The watch is ended before the
// user is told: the box's own event loop must not see the ended opener again.
void WatchOpener(pid_t pid, HelpTeller late, std::string text) {
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject* app = QCoreApplication::instance();
#ifdef SYS_pidfd_open
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, fd, pid, started, late = std::move(late), text] {
                       const std::optional<bool> failed = Ended(pid);
                       if (!failed) return;
                       notifier->setEnabled(false);
                       notifier->deleteLater();
                       ::close(fd);
                       TellFailure(*failed, *started, late, text);
                     });
    return;
  }
#endif
  auto* timer = new QTimer(app);
  timer->setInterval(kPollMilliseconds);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, started, late = std::move(late), text] {
    const std::optional<bool> failed = Ended(pid);
    if (!failed) return;
    timer->stop();
    timer->deleteLater();
    TellFailure(*failed, *started, late, text);
  });
  timer->start();
}

// The desktop's default program for the page, through GIO, which keeps the
// topic's fragment and answers at once. Where GIO knows none, xdg-open
// (which also tries $BROWSER and x-www-browser), started directly (never
// through a shell) and watched where an event loop runs; false when neither
// could be started.
bool OpenInBrowser(const QUrl& url, HelpTeller late, const std::string& text) {
  if (LaunchDefaultForUri(url.toString(QUrl::FullyEncoded).toStdString())) return true;
  if (QCoreApplication::instance() == nullptr)
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
  const std::string target = url.toString().toStdString();
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(target.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // none of the program's descriptors
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  WatchOpener(pid, std::move(late), text);
  return true;
}

bool OpenHelpTelling(std::string_view program, std::string_view keyword, HelpTeller late) {
  const std::optional<QUrl> url = HelpUrl(program, keyword);
  if (!url) return false;
  HelpOpener opener;
  {
    std::lock_guard lock(g_openerMutex);
    // Copied under the lock and called after its release, so an opener may call SetHelpOpener
    // itself without a deadlock.
    opener = g_opener;
  }
  if (opener) return opener(*url);
  return OpenInBrowser(*url, std::move(late), HelpUnavailableText(program));
}

}  // namespace

// The empty teller means that a failure after a successful start goes unreported.
bool OpenHelp(std::string_view program, std::string_view keyword) { return OpenHelpTelling(program, keyword, {}); }

std::string HelpUnavailableText(std::string_view program) {
  const std::string file = AsciiLower(program) + ".html";
  const std::optional<std::filesystem::path> folder = HelpFolder();
  const std::string page = folder ? (*folder / file).string() : "share/corvane/help/" + file;
  return "The help file could not be opened.\n\n" + page;
}

// `tell` is copied into the call because it may be needed here as well. It runs at most once: a
// false answer means no child is being watched.
void ShowHelp(std::string_view program, std::string_view keyword, HelpTeller tell) {
  if (!OpenHelpTelling(program, keyword, tell) && tell) tell(HelpUnavailableText(program));
}

HelpOpener SetHelpOpener(HelpOpener opener) {
  std::lock_guard lock(g_openerMutex);
  HelpOpener previous = std::move(g_opener);
  g_opener = std::move(opener);
  return previous;
}

}  // namespace corvane::ui
