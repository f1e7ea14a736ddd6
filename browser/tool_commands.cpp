/*
 * Builds ProcessStart values from settings and starts nothing itself. The four builders follow one
 * path: settle the program word, choose a working folder that exists, let ResolveProgram find the
 * file, then assemble argv. ResolveProgram and the folder checks query the file system, so the
 * same settings can give another result once files move. The resolved file goes into `program`,
 * while argv[0] keeps the program word as it was configured.
 */
#include "browser/tool_commands.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/command_line.h"

namespace corvane::browser {

namespace {

std::string Slashed(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// stat follows symbolic links, so a link to a folder counts as one; a failed stat counts as no
// folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  // The test for a trailing slash keeps the root folder right: "/" and "wizards" give "/wizards",
  // not "//wizards".
  return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

// The folder a tool runs in: the first of `candidates` that exists, else ours.
std::string ExistingFolder(std::initializer_list<std::string> candidates) {
  for (const std::string& folder : candidates)
    if (IsFolder(folder)) return folder;
  return {};
}

std::string RootFolder(const ToolSettings& settings) {
  return settings.serverRoot ? ServerRootFolder(*settings.serverRoot) : std::string();
}

// Puts `path` in for the first "%s" of `word`; "%%" is one "%".
std::string FillWord(std::string_view word, std::string_view path, bool& filled) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // A "%" that ends the word, or stands before any other character, falls through and is copied
    // unchanged.
    if (word[i] == '%' && i + 1 < word.size()) {
      if (word[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      // `filled` belongs to the caller and outlives one word, so a later "%s" stays literal:
      // "%s-%%-%s" with "a" gives "a-%-%s".
      if (word[i + 1] == 's' && !filled) {
        out += path;
        filled = true;
        ++i;
        continue;
      }
    }
    out += word[i];
  }
  return out;
}

}  // namespace

std::string ServerRootFolder(std::string_view serverRoot) {
  std::string folder = Slashed(serverRoot);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string ResolveProgram(std::string_view program, std::string_view base) {
  const std::string path = Slashed(program);
  if (path.empty()) return path;
  const std::string where = path.front() == '/' ? path : Join(std::string(base), path);
  if (IsExecutableFile(where)) return where;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is looked up;
  // "/srv/admin/quadrel" is looked up as "quadrel".
  if (std::optional<std::string> found = FindOnPath(path.substr(path.rfind('/') + 1))) return *found;
  return where;
}

ProcessStart ToolCommand(const std::optional<std::string>& value, std::string_view defaultProgram,
                         const ToolSettings& settings) {
  const std::string program = value ? *value : std::string(defaultProgram);
  ProcessStart start;
  if (settings.serverRoot) {
    const std::string root = RootFolder(settings);
    start.workingFolder = ExistingFolder({Join(root, "admin"), root});
  }
  // When neither folder exists the base is empty, and a relative program is tried as it stands
  // before PATH.
  start.program = ResolveProgram(program, start.workingFolder);
  start.argv = {program};
  if (!settings.machine.empty()) {
    start.argv.push_back("-r");
    start.argv.push_back(settings.machine);
  }
  return start;
}

ProcessStart ImageMapCommand(const std::optional<std::string>& value, const ToolSettings& settings,
                             std::string_view mapName) {
  const std::string program = value ? *value : std::string(kDefaultImageMapEditor);
  ProcessStart start;
  if (settings.serverRoot) start.workingFolder = ExistingFolder({RootFolder(settings)});
  start.program = ResolveProgram(program, start.workingFolder);
  start.argv = {program};
  if (!settings.machine.empty()) {
    start.argv.push_back("-r");
    start.argv.push_back(settings.machine);
  }
  start.argv.emplace_back(mapName);
  return start;
}

ProcessStart BrowserCommand(const std::optional<std::string>& value, const ToolSettings& settings,
                            std::string_view url) {
  const std::string program = value ? *value : std::string(kDefaultBrowserCommand);
  ProcessStart start;
  if (settings.serverRoot) start.workingFolder = ExistingFolder({RootFolder(settings)});
  start.program = ResolveProgram(program, start.workingFolder);
  // Unlike the other builders, this one passes no "-r": `settings.machine` has no effect here.
  start.argv = {program, std::string(url)};
  return start;
}

ProcessStart WizardCommand(std::string_view format, std::string_view filePath, const ToolSettings& settings) {
  std::vector<std::string> words = SplitProgramCommand(format);
  bool filled = false;
  for (std::string& word : words) word = FillWord(word, filePath, filled);

  ProcessStart start;
  // Guards the front() and begin() + 1 below, which need at least one word.
  if (words.empty()) return start;
  const std::string wizardFolder = settings.serverRoot ? Join(RootFolder(settings), "wizards") : std::string("/");
  start.workingFolder = ExistingFolder({wizardFolder});

  const std::string& program = words.front();
  const bool asWritten = program.front() == '/' || program.front() == '\\' || (program.size() > 1 && program[1] == ':');
  // The base is `wizardFolder`, not `start.workingFolder`, which is empty when the folder is
  // missing.
  start.program = ResolveProgram(program, asWritten ? std::string() : wizardFolder);

  start.argv.push_back(program);
  if (!settings.machine.empty()) {
    start.argv.push_back("-r");
    start.argv.push_back(settings.machine);
  }
  // Skips the program word, already pushed, so "-r" and the machine land ahead of the wizard's own
  // words.
  start.argv.insert(start.argv.end(), words.begin() + 1, words.end());
  return start;
}

}  // namespace corvane::browser
