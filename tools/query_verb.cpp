// corvane-reg query: a key's values and subkeys in the console layout.
#include <ostream>

#include "tools/reg_invocation.h"
#include "tools/value_format.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kIndent = "    ";
constexpr std::string_view kColumn = "    ";
constexpr std::string_view kValueNotSet = "(value not set)";

// Lines are gathered and written in large pieces: a tree of a million values
// would otherwise cost a million small writes through the stream.
class QueryPrinter {
 public:
  explicit QueryPrinter(std::ostream& out) : out_(out) { buffer_.reserve(kPiece + kPiece / 4); }
  ~QueryPrinter() { Flush(); }
  QueryPrinter(const QueryPrinter&) = delete;
  QueryPrinter& operator=(const QueryPrinter&) = delete;

  void Value(std::string_view name, uint32_t type, std::string_view data) {
    buffer_ += kIndent;
    AppendShownText(buffer_, ShownName(name));
    buffer_ += kColumn;
    buffer_ += TypeName(type);
    buffer_ += kColumn;
    buffer_ += data;
    EndLine();
  }
  void Value(const reg::ValueEntry& v) {
    buffer_ += kIndent;
    AppendShownText(buffer_, ShownName(v.name));
    buffer_ += kColumn;
    buffer_ += TypeName(v.type);
    buffer_ += kColumn;
    AppendShownText(buffer_, FormatData(v.type, v.data));
    EndLine();
  }
  void KeyName(std::string_view path) {
    AppendShownText(buffer_, FullKeyName(path));
    EndLine();
  }
  void Blank() { EndLine(); }
  void Flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  void EndLine() {
    buffer_ += '\n';
    if (buffer_.size() >= kPiece) Flush();
  }

  std::ostream& out_;
  std::string buffer_;
};

// Prints the key and its subtree as key blocks, or with `only` the blocks of
// the keys that hold that value, counted in `matches`. Each key is printed as
// it is read, holding one value at a time.
uint32_t PrintTree(QueryPrinter& print, const reg::RegKey& key, const std::string& path,
                   const std::optional<std::string>& only, int& matches) {
  if (!only) {
    print.KeyName(path);
    uint32_t st = reg::VisitValues(key, [&](const reg::ValueEntry& v) {
      print.Value(v);
      return true;
    });
    if (st != reg::kSuccess) return st;
    print.Blank();
  } else {
    reg::ValueEntry value;
    uint32_t st = reg::FindValue(key, *only, value);
    if (st == reg::kSuccess) {
      ++matches;
      print.KeyName(path);
      print.Value(value);
      print.Blank();
    } else if (st != reg::kFileNotFound) {
      return st;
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
  std::ostream& out = inv.console.out;
  QueryPrinter print(out);

  if (inv.Has("s")) {
    // The answer is printed as it is read: a large tree shows at once and
    // is never held whole.
    print.Blank();
    int matches = 0;
    if (uint32_t st = PrintTree(print, opened.key, path, only, matches); st != reg::kSuccess) {
      print.Flush();
      out.flush();
      return inv.Fail(StatusMessage(st));
    }
    print.Flush();
    if (only) out << "End of search: " << matches << " match(es) found.\n";
  } else if (only) {
    reg::ValueEntry value;
    uint32_t st = reg::FindValue(opened.key, *only, value);
    if (st == reg::kFileNotFound && only->empty()) {
      value = {"", reg::REG_SZ, {}};  // an unset default value is shown, not an error
    } else if (st != reg::kSuccess) {
      return inv.Fail(StatusMessage(st));
    }
    print.Blank();
    print.KeyName(path);
    if (st == reg::kSuccess) {
      print.Value(value);
    } else {
      print.Value("", reg::REG_SZ, kValueNotSet);
    }
    print.Blank();
  } else {
    // One key: its subkeys are read before anything is printed, so a
    // failure leaves no half listing.
    std::vector<std::string> subkeys;
    if (uint32_t st = reg::ListSubkeys(opened.key, subkeys); st != reg::kSuccess) return inv.Fail(StatusMessage(st));
    print.Blank();
    print.KeyName(path);
    uint32_t st = reg::VisitValues(opened.key, [&](const reg::ValueEntry& v) {
      print.Value(v);
      return true;
    });
    if (st != reg::kSuccess) {
      print.Flush();
      out.flush();
      return inv.Fail(StatusMessage(st));
    }
    print.Blank();
    for (const std::string& name : subkeys) print.KeyName(JoinKeyPath(path, name));
  }
  print.Flush();
  out.flush();
  return out ? kExitSuccess : inv.Fail("The answer could not be written.");
}

}  // namespace corvane::tools
