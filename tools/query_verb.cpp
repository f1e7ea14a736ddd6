// corvane-reg query: a key's values and subkeys in the console layout.
#include <algorithm>
#include <sstream>

#include "sitemodel/text_util.h"
#include "tools/reg_invocation.h"
#include "tools/value_format.h"

namespace corvane::regtool {

namespace {

constexpr std::string_view kIndent = "    ";
constexpr std::string_view kColumn = "    ";
constexpr std::string_view kValueNotSet = "(value not set)";

class QueryPrinter {
 public:
  explicit QueryPrinter(std::ostream& out) : out_(out) {}

  void Value(std::string_view name, uint32_t type, std::string_view data) {
    out_ << kIndent << ShownName(name) << kColumn << TypeName(type) << kColumn << data << '\n';
  }
  void Value(const reg::ValueEntry& v) { Value(v.name, v.type, FormatData(v.type, v.data)); }
  void KeyName(std::string_view path) { out_ << FullKeyName(path) << '\n'; }
  void Blank() { out_ << '\n'; }

 private:
  std::ostream& out_;
};

// Value names compare without regard to case, as the store looks them up.
std::vector<reg::ValueEntry>::const_iterator FindValue(const std::vector<reg::ValueEntry>& values,
                                                       std::string_view name) {
  return std::find_if(values.begin(), values.end(),
                      [&](const reg::ValueEntry& v) { return EqualsNoCase(v.name, name); });
}

// Prints the key and its subtree as key blocks, or with `only` the blocks of
// the keys that hold that value, counted in `matches`.
uint32_t PrintTree(QueryPrinter& print, const reg::RegKey& key, const std::string& path,
                   const std::optional<std::string>& only, int& matches) {
  std::vector<reg::ValueEntry> values;
  if (uint32_t st = reg::ListValues(key, values); st != reg::kSuccess) return st;
  if (!only) {
    print.KeyName(path);
    for (const reg::ValueEntry& v : values) print.Value(v);
    print.Blank();
  } else {
    auto it = FindValue(values, *only);
    if (it != values.end()) {
      ++matches;
      print.KeyName(path);
      print.Value(*it);
      print.Blank();
    }
  }
  std::vector<std::string> subkeys;
  if (uint32_t st = reg::ListSubkeys(key, subkeys); st != reg::kSuccess) return st;
  for (const std::string& name : subkeys) {
    reg::RegKey sub;
    if (uint32_t st = reg::RegOpenKey(key, name, reg::Access::Read, sub); st != reg::kSuccess) return st;
    if (uint32_t st = PrintTree(print, sub, JoinKeyPath(path, name), only, matches); st != reg::kSuccess) return st;
  }
  return reg::kSuccess;
}

}  // namespace

int RunQuery(const Invocation& inv) {
  OpenedKey opened;
  int exit = kExitFailure;
  if (!OpenNamedKey(inv, inv.words[0], reg::Access::Read, opened, exit)) return exit;
  const std::string& path = opened.name.path;
  const std::optional<std::string> only = ChosenValue(inv);
  std::ostringstream text;
  QueryPrinter print(text);
  print.Blank();

  if (inv.Has("s")) {
    int matches = 0;
    if (uint32_t st = PrintTree(print, opened.key, path, only, matches); st != reg::kSuccess)
      return inv.Fail(StatusMessage(st));
    if (only) {
      if (matches == 0) return inv.Fail(StatusMessage(reg::kFileNotFound));
      text << "End of search: " << matches << " match(es) found.\n";
    }
  } else if (only) {
    std::vector<reg::ValueEntry> values;
    if (uint32_t st = reg::ListValues(opened.key, values); st != reg::kSuccess) return inv.Fail(StatusMessage(st));
    auto it = FindValue(values, *only);
    print.KeyName(path);
    if (it != values.end()) {
      print.Value(*it);
    } else if (only->empty()) {
      print.Value("", reg::REG_SZ, kValueNotSet);  // an unset default value is shown, not an error
    } else {
      return inv.Fail(StatusMessage(reg::kFileNotFound));
    }
    print.Blank();
  } else {
    std::vector<reg::ValueEntry> values;
    std::vector<std::string> subkeys;
    if (uint32_t st = reg::ListValues(opened.key, values); st != reg::kSuccess) return inv.Fail(StatusMessage(st));
    if (uint32_t st = reg::ListSubkeys(opened.key, subkeys); st != reg::kSuccess) return inv.Fail(StatusMessage(st));
    print.KeyName(path);
    for (const reg::ValueEntry& v : values) print.Value(v);
    print.Blank();
    for (const std::string& name : subkeys) print.KeyName(JoinKeyPath(path, name));
  }
  // Printed only when the whole answer was read, so a failure leaves no half listing.
  inv.console.out << text.str();
  return kExitSuccess;
}

}  // namespace corvane::regtool
