/*
 * Turns key names as typed into a machine part and a path below the root, and builds full names
 * back from paths. ParseKeyName peels off an optional machine prefix and hands the remainder to
 * ParseRootedKey, which checks the root name and the parts below it. The path is written only on
 * success, while the machine is cleared or set before the rest is checked, so a caller must not
 * use the result after a false.
 */
#include "tools/key_name.h"

#include "platform/ascii_case.h"

namespace corvane::tools {

bool ParseRootedKey(std::string_view text, std::string& path, std::string& problem) {
  std::string_view root = text.substr(0, text.find('\\'));
  if (root.empty()) {
    problem = "the key name is empty";
    return false;
  }
  if (!EqualsNoCase(root, kRootName) && !EqualsNoCase(root, kRootShortName)) {
    problem = "only keys below HKEY_LOCAL_MACHINE (HKLM) exist here, not " + std::string(root);
    return false;
  }
  std::string_view rest = text.substr(root.size());
  if (!rest.empty()) rest.remove_prefix(1);  // the "\" after the root
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  // Every name on the path must have at least one character.
  std::size_t start = 0;
  while (!rest.empty() && start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    if (end == start) {
      problem = "the key name has an empty part (\"\\\\\")";
      return false;
    }
    start = end + 1;
  }
  path.assign(rest);
  return true;
}

bool ParseKeyName(std::string_view text, KeyName& key, std::string& problem) {
  key.machine.clear();
  if (text.substr(0, 2) == "\\\\") {
    std::size_t end = text.find('\\', 2);
    if (end == std::string_view::npos || end == 2) {
      problem = "a key on another machine is written \\\\MACHINE\\HKLM\\...";
      return false;
    }
    key.machine.assign(text.substr(2, end - 2));
    if (key.machine.front() == '-') {  // ssh would take it for an option
      problem = "a machine name cannot begin with \"-\"";
      return false;
    }
    text.remove_prefix(end + 1);
  }
  return ParseRootedKey(text, key.path, problem);
}

std::string FullKeyName(std::string_view path) { return JoinKeyPath(kRootName, path); }

std::string JoinKeyPath(std::string_view path, std::string_view sub) {
  std::string out(path);
  if (!sub.empty()) {
    if (!out.empty()) out += '\\';
    out += sub;
  }
  return out;
}

}  // namespace corvane::tools
