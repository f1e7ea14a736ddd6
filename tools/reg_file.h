// .reg files: reading "REGEDIT4" and "Windows Registry Editor Version 5.00"
// files into a list of changes, applying them as one transaction, and
// writing a key's subtree as a version 5 file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::tools {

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
  int line = 0;  // where the file asks for it
};

struct RegScript {
  RegFileVersion version = RegFileVersion::Version5;
  std::vector<RegChange> changes;
};

struct RegFileError {
  int line = 0;
  std::string message;
};

// Gives the next bytes of a file into `buf` (at most `size`): how many, 0 at
// the end, -1 with errno set when the read failed.
using RegByteReader = std::function<long(char* buf, std::size_t size)>;
// Takes each change as it is read; false stops the reading.
using RegChangeSink = std::function<bool(RegChange& change)>;

enum class RegReadOutcome {
  kRead,        // the whole file, every change taken
  kFaulty,      // a fault of the file: `error` says where and what
  kStopped,     // the sink said stop
  kReadFailed,  // the file could not be read on: `error.message` is the reason
};

// Reads a file one line at a time, so that memory holds the entry being
// read, not the file: UTF-16LE with its BOM, or UTF-8 with or without BOM.
// Changes reach `take` in file order; at the first fault reading ends.
RegReadOutcome ReadRegFile(const RegByteReader& read, const RegChangeSink& take, RegFileError& error);

// The same over a whole file in memory, collecting its changes. Answers false
// at the first fault, with its line and what is wrong, and no changes.
bool ParseRegFile(std::string_view bytes, RegScript& script, RegFileError& error);

// Makes the changes below `root`, all or none. On failure `failedLine` is the
// line of the change that failed.
uint32_t ApplyRegScript(const reg::RegKey& root, const RegScript& script, int& failedLine);

// What an import came to.
struct ImportOutcome {
  RegReadOutcome read = RegReadOutcome::kRead;
  RegFileError error;               // with kFaulty or kReadFailed: where and what
  uint32_t status = reg::kSuccess;  // the store's answer (kSuccess when the file was at fault)
  int failedLine = 0;               // the line of the change the store refused, or 0
  bool ok() const { return read == RegReadOutcome::kRead && status == reg::kSuccess; }
};

// A text put in place of a placeholder as a file is imported: every
// "@NAME@" in text data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ; not in key or
// value names) becomes `text`, taken as it is (no escapes), so a file such
// as the example configuration can name folders that are only known then.
struct Placeholder {
  std::string name;  // without the @s
  std::string text;
};
// Whether `name` may be a placeholder's name: letters, digits and "_".
bool IsPlaceholderName(std::string_view name);
void FillPlaceholder(RegChange& change, const Placeholder& placeholder);

// Reads a file and makes its changes below `root` as they are read, in one
// transaction: all of them, or none when the file or the store fails.
ImportOutcome ImportRegFile(const reg::RegKey& root, const RegByteReader& read,
                            const std::optional<Placeholder>& fill = std::nullopt);

// `key` and its whole subtree as a version 5 file: UTF-16LE with BOM, CR LF.
// `path` is the key's path below HKEY_LOCAL_MACHINE, used for the key lines.
// Answers false when something cannot be written into a file, with a reason.
bool ExportRegFile(const reg::RegKey& key, std::string_view path, std::string& bytes, std::string& problem);

}  // namespace corvane::tools
