#include "ui/help.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace corvane::ui {

namespace {

std::mutex g_openerMutex;
HelpOpener g_opener;

bool IsPlainProgramName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string HelpAnchor(std::string_view keyword) {
  std::string anchor;
  bool pendingDash = false;
  for (char c : keyword) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) {
      if (pendingDash && !anchor.empty()) anchor += '-';
      pendingDash = false;
      anchor += static_cast<char>(std::tolower(u));
    } else {
      pendingDash = true;
    }
  }
  return anchor;
}

std::optional<std::filesystem::path> HelpFolder() {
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

std::optional<std::filesystem::path> InstalledHelpFolder(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path().parent_path() / "share" / "corvane" / "help";
  if (IsFolder(folder)) return folder;
  return std::nullopt;
}

std::optional<QUrl> HelpUrl(std::string_view program, std::string_view keyword) {
  if (!IsPlainProgramName(program)) return std::nullopt;
  const std::optional<std::filesystem::path> folder = HelpFolder();
  if (!folder) return std::nullopt;
  std::string file;
  for (char c : program) file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::filesystem::path page = *folder / (file + ".html");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(page, ec)) return std::nullopt;
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.string()));
  if (const std::string anchor = HelpAnchor(keyword); !anchor.empty()) url.setFragment(QString::fromStdString(anchor));
  return url;
}

bool OpenHelp(std::string_view program, std::string_view keyword) {
  const std::optional<QUrl> url = HelpUrl(program, keyword);
  if (!url) return false;
  HelpOpener opener;
  {
    std::lock_guard lock(g_openerMutex);
    opener = g_opener;
  }
  if (opener) return opener(*url);
  // The desktop services need a GUI application; a command-line face starts the opener itself.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QDesktopServices::openUrl(*url);
  return QProcess::startDetached(QStringLiteral("xdg-open"), {url->toString()});
}

HelpOpener SetHelpOpener(HelpOpener opener) {
  std::lock_guard lock(g_openerMutex);
  HelpOpener previous = std::move(g_opener);
  g_opener = std::move(opener);
  return previous;
}

}  // namespace corvane::ui
