// .reg files: reading "REGEDIT4" and "Windows Registry Editor Version 5.00"
// files into a list of changes, applying them as one transaction, and
// writing a key's subtree as a version 5 file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::regtool {

inline constexpr std::string_view kRegedit4Header = "REGEDIT4";
inline constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";

enum class RegFileVersion { Regedit4, Version5 };

struct RegChange {
  enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
  Kind kind = Kind::CreateKey;
  std::string keyPath;    // below HKEY_LOCAL_MACHINE; "" is the root
  std::string valueName;  // "" is the default value
  uint32_t type = reg::REG_NONE;
  std::vector<uint8_t> data;
  int line = 0;           // where the file asks for it
};

struct RegScript {
  RegFileVersion version = RegFileVersion::Version5;
  std::vector<RegChange> changes;
};

struct RegFileError {
  int line = 0;
  std::string message;
};

// Reads a whole file: UTF-16LE with its BOM, or UTF-8 with or without BOM.
// Answers false at the first fault, with its line and what is wrong.
bool ParseRegFile(std::string_view bytes, RegScript& script, RegFileError& error);

// Makes the changes below `root`, all or none. On failure `failedLine` is the
// line of the change that failed.
uint32_t ApplyRegScript(const reg::RegKey& root, const RegScript& script, int& failedLine);

// `key` and its whole subtree as a version 5 file: UTF-16LE with BOM, CR LF.
// `path` is the key's path below HKEY_LOCAL_MACHINE, used for the key lines.
// Answers false when something cannot be written into a file, with a reason.
bool ExportRegFile(const reg::RegKey& key, std::string_view path, std::string& bytes, std::string& problem);

}  // namespace corvane::regtool
