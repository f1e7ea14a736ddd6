#include <algorithm>
#include <cctype>

#include "tools/key_tree.h"
#include "tools/reg_file.h"

namespace corvane::tools {

namespace {

// Keeps the key of the current [KEY] section open while its values are set.
class ChangeApplier {
 public:
  explicit ChangeApplier(const reg::RegKey& root) : root_(root) {}

  uint32_t Apply(const RegChange& change) {
    switch (change.kind) {
      case RegChange::Kind::CreateKey: return Open(change.keyPath);
      case RegChange::Kind::DeleteKey: {
        current_.Close();
        uint32_t st = DeleteKeyTree(root_, change.keyPath);
        return st == reg::kFileNotFound ? reg::kSuccess : st;
      }
      case RegChange::Kind::SetValue:
        if (uint32_t st = Open(change.keyPath); st != reg::kSuccess) return st;
        return reg::RegSetValue(current_, change.valueName, change.type, change.data.data(),
                                static_cast<uint32_t>(change.data.size()));
      case RegChange::Kind::DeleteValue: {
        if (uint32_t st = Open(change.keyPath); st != reg::kSuccess) return st;
        uint32_t st = reg::RegDeleteValue(current_, change.valueName);
        return st == reg::kFileNotFound ? reg::kSuccess : st;
      }
    }
    return reg::kInvalidParameter;
  }

 private:
  // Opens the key, making it (and the keys above it) when missing.
  uint32_t Open(const std::string& path) {
    if (current_.IsOpen() && currentPath_ == path) return reg::kSuccess;
    current_.Close();
    // The empty path is the root, which is opened, never created.
    uint32_t st = path.empty() ? reg::RegOpenKey(root_, path, reg::Access::Full, current_)
                               : reg::RegCreateKey(root_, path, current_);
    if (st == reg::kSuccess) currentPath_ = path;
    return st;
  }

  const reg::RegKey& root_;
  reg::RegKey current_;
  std::string currentPath_;
};

}  // namespace

uint32_t ApplyRegScript(const reg::RegKey& root, const RegScript& script, int& failedLine) {
  failedLine = 0;
  return reg::WithTransaction(root, [&]() -> uint32_t {
    ChangeApplier applier(root);
    for (const RegChange& change : script.changes) {
      if (uint32_t st = applier.Apply(change); st != reg::kSuccess) {
        failedLine = change.line;
        return st;
      }
    }
    return reg::kSuccess;
  });
}

bool IsPlaceholderName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

namespace {

template <typename Bytes>
void ReplaceAll(Bytes& bytes, std::string_view from, std::string_view to) {
  for (auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end()); at != bytes.end();
       at = std::search(at, bytes.end(), from.begin(), from.end())) {
    const auto offset = at - bytes.begin();
    at = bytes.erase(at, at + static_cast<std::ptrdiff_t>(from.size()));
    at = bytes.insert(at, to.begin(), to.end());
    at = bytes.begin() + offset + static_cast<std::ptrdiff_t>(to.size());
  }
}

}  // namespace

void FillPlaceholder(RegChange& change, const Placeholder& placeholder) {
  const std::string marker = "@" + placeholder.name + "@";
  if (change.kind == RegChange::Kind::SetValue &&
      (change.type == reg::REG_SZ || change.type == reg::REG_EXPAND_SZ || change.type == reg::REG_MULTI_SZ))
    ReplaceAll(change.data, marker, placeholder.text);
}

ImportOutcome ImportRegFile(const reg::RegKey& root, const RegByteReader& read,
                            const std::optional<Placeholder>& fill) {
  ImportOutcome outcome;
  outcome.status = reg::WithTransaction(root, [&]() -> uint32_t {
    ChangeApplier applier(root);
    uint32_t applied = reg::kSuccess;
    outcome.read = ReadRegFile(
        read,
        [&](RegChange& change) {
          if (fill) FillPlaceholder(change, *fill);
          applied = applier.Apply(change);
          if (applied != reg::kSuccess) outcome.failedLine = change.line;
          return applied == reg::kSuccess;
        },
        outcome.error);
    if (outcome.read == RegReadOutcome::kStopped) return applied;
    // A faulty file changes nothing either.
    return outcome.read == RegReadOutcome::kRead ? reg::kSuccess : reg::kInvalidParameter;
  });
  if (outcome.read != RegReadOutcome::kRead && outcome.read != RegReadOutcome::kStopped) outcome.status = reg::kSuccess;
  return outcome;
}

}  // namespace corvane::tools
