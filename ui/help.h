// Help by keyword: the programs' help pages are HTML files in docs/help,
// installed to share/corvane/help, opened in the user's browser.
//
//   if (!ui::OpenHelp("horlo", "Adding tasks")) ShowNoHelpBox();
//   // opens .../help/horlo.html#adding-tasks
//
// A page marks a keyword's place with id="<HelpAnchor(keyword)>": lower case,
// every run of other characters than letters and digits made one "-"
// ("Adding tasks" -> "adding-tasks", "Contents" -> "contents"). An empty
// keyword opens the page's top.
#pragma once

#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::ui {

std::string HelpAnchor(std::string_view keyword);

// The help folder: $CORVANE_HELP_DIR when set, else share/corvane/help beside
// the running program's bin/ folder, else the source tree's docs/help.
std::optional<std::filesystem::path> HelpFolder();
// share/corvane/help of the installation `program` (a path to an executable
// in its bin/ folder) belongs to, when it exists.
std::optional<std::filesystem::path> InstalledHelpFolder(const std::filesystem::path& program);

// The page's URL, or nullopt when the program has no page (or the name is
// not a plain program name).
std::optional<QUrl> HelpUrl(std::string_view program, std::string_view keyword);

// Opens HelpUrl in the desktop's program for HTML pages (GIO, else xdg-open;
// never a shell); false when no page was found or nothing could open it.
bool OpenHelp(std::string_view program, std::string_view keyword);

// The text of the box that says help could not be shown: "The help file could
// not be opened." and the page's path (where it should be, when it is missing).
std::string HelpUnavailableText(std::string_view program);

// OpenHelp, and a word to the user when it fails: `tell` gets
// HelpUnavailableText, at once when no page or no opener was found, or later
// when xdg-open, the opener where GIO knows no program, ends with a failure
// (it does when no browser takes the page) within kHelpFailureSeconds; at most
// once for each call. A browser that opener keeps running (no desktop to hand
// it to) is never waited for.
inline constexpr int kHelpFailureSeconds = 10;
using HelpTeller = std::function<void(const std::string& text)>;
void ShowHelp(std::string_view program, std::string_view keyword, HelpTeller tell);

// Tests: every OpenHelp goes to `opener` instead of the browser (its answer
// is OpenHelp's); an empty function restores the browser. Answers the previous one.
using HelpOpener = std::function<bool(const QUrl&)>;
HelpOpener SetHelpOpener(HelpOpener opener);

}  // namespace corvane::ui
