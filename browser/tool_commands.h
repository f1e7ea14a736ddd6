// The command lines of the programs Lumetra starts, built from the settings
// alone (no store, no process): which file runs, with which words, in which
// folder. A program not found where the settings put it is looked up on
// PATH by its file name, so installed tools are found as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "browser/process_launch.h"

namespace corvane::browser {

// The programs' defaults, for a system without ".exe" and with "/".
inline constexpr std::string_view kDefaultAdminCommand = "brask";
inline constexpr std::string_view kDefaultIndexCommand = "sorvik";
inline constexpr std::string_view kDefaultQuadrelCommand = "quadrel";        // Tools menu
inline constexpr std::string_view kDefaultImageMapEditor = "admin/quadrel";  // opening an image map
inline constexpr std::string_view kDefaultBrowserCommand = "glimmer/glimmer";

// What the builders read: `ServerRoot` when it could be read, the machine
// after "-r" ("" for the local one).
struct ToolSettings {
  std::optional<std::string> serverRoot;
  std::string machine;
};

// `ServerRoot` as a folder: "\" read as "/", one trailing separator removed
// ("/" stays "/").
std::string ServerRootFolder(std::string_view serverRoot);

// The file to run for `program` (a setting, "\" read as "/"): an absolute
// path as it stands, a relative one below `base` (as it stands when base is
// ""); when that is no executable, the one found on PATH by its last name;
// when none is found, the first answer (the start then fails).
std::string ResolveProgram(std::string_view program, std::string_view base);

// Sorvik, the map editor and the server administration tool: run in the
// server root's "admin" folder; words: the program and, for another
// machine, "-r" and its name. `value` is the setting (none: `defaultProgram`).
ProcessStart ToolCommand(const std::optional<std::string>& value, std::string_view defaultProgram,
                         const ToolSettings& settings);

// The image map editor on an image map: run in the server root; words: the
// program, "-r" and the machine when there is one, then the map's name.
ProcessStart ImageMapCommand(const std::optional<std::string>& value, const ToolSettings& settings,
                             std::string_view mapName);

// The browser on a URL: run in the server root; words: the program and the URL.
ProcessStart BrowserCommand(const std::optional<std::string>& value, const ToolSettings& settings,
                            std::string_view url);

// A wizard: `format` is cut into words (blanks separate, double quotes group)
// and the first "%s" is then replaced inside its word by `filePath`, so the
// path is one word whatever it holds ("%%" is one "%"). For another machine
// "-r" and its name follow the program word. A program that begins with "/",
// "\" or a drive letter and ":" runs as written, any other is taken below the
// server root's "wizards" folder (below "/" without `ServerRoot`); either way
// the working folder is that wizards folder, or ours when it is missing.
ProcessStart WizardCommand(std::string_view format, std::string_view filePath, const ToolSettings& settings);

}  // namespace corvane::browser
