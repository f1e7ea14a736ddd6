#include "tools/reg_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/registry.h"
#include "platform/registry_serve.h"
#include "sitemodel/text_util.h"
#include "tools/key_name.h"
#include "tools/key_tree.h"
#include "tools/reg_file.h"
#include "tools/value_format.h"

namespace corvane::regtool {

namespace {

constexpr std::string_view kProgram = "corvane-reg";
constexpr std::string_view kDone = "The operation completed successfully.";
constexpr std::string_view kCancelled = "The operation was cancelled by the user.";
constexpr std::string_view kIndent = "    ";
constexpr std::string_view kColumn = "    ";
constexpr std::string_view kDefaultName = "(Default)";
constexpr std::string_view kValueNotSet = "(value not set)";

struct SwitchSpec {
  std::string_view name;  // lower case, without "/" or "-"
  bool takesValue;
};

struct Invocation {
  Console& console;
  std::vector<std::string> words;                 // the arguments that are not switches
  std::map<std::string, std::string> switches;    // lower-case name -> value ("" for flags)

  bool Has(std::string_view name) const { return switches.count(std::string(name)) != 0; }
  const std::string& Value(std::string_view name) const { return switches.at(std::string(name)); }

  int Fail(std::string_view message) const {
    console.err << "ERROR: " << message << '\n';
    return kExitFailure;
  }
  int Done() const {
    console.out << kDone << '\n';
    return kExitSuccess;
  }
  // true: go on. false: `exit` holds the command's answer (refused or cancelled).
  bool Confirm(const std::string& question, std::string_view refusal, int& exit) const {
    std::optional<bool> yes = console.confirm ? console.confirm(question) : std::nullopt;
    if (!yes) {
      exit = Fail(refusal);
      return false;
    }
    if (!*yes) {
      console.out << kCancelled << '\n';
      exit = kExitFailure;
      return false;
    }
    return true;
  }
};

using VerbHandler = int (*)(const Invocation&);

struct Verb {
  std::string_view name;
  std::size_t minWords, maxWords;
  std::vector<SwitchSpec> switches;
  std::vector<std::vector<std::string_view>> exclusive;  // switches that cannot go together
  VerbHandler run;
  std::string_view usage;
};

std::string StatusMessage(uint32_t status) {
  if (status == reg::kFileNotFound) return "The system was unable to find the specified registry key or value.";
  return reg::StatusText(status);
}

std::string ShownName(std::string_view valueName) {
  return valueName.empty() ? std::string(kDefaultName) : std::string(valueName);
}

// The root of the key's machine and the key itself.
struct OpenedKey {
  KeyName name;
  reg::RegKey root;
  reg::RegKey key;
};

uint32_t ConnectRoot(const KeyName& name, reg::RegKey& root) {
  if (name.machine.empty()) {
    root = reg::LocalMachine();
    return reg::kSuccess;
  }
  return reg::RegConnectRegistry(name.machine, root);
}

// Parses and opens the key named by `text`; on failure prints the error and
// answers false with `exit` set.
bool OpenNamedKey(const Invocation& inv, const std::string& text, reg::Access access, OpenedKey& opened,
                  int& exit) {
  std::string problem;
  if (!ParseKeyName(text, opened.name, problem)) {
    exit = inv.Fail("Invalid key name: " + problem + ".");
    return false;
  }
  if (uint32_t st = ConnectRoot(opened.name, opened.root); st != reg::kSuccess) {
    exit = inv.Fail(StatusMessage(st));
    return false;
  }
  if (uint32_t st = reg::RegOpenKey(opened.root, opened.name.path, access, opened.key); st != reg::kSuccess) {
    exit = inv.Fail(StatusMessage(st));
    return false;
  }
  return true;
}

// The value named by /v NAME or /ve; nullopt when neither was given.
std::optional<std::string> ChosenValue(const Invocation& inv) {
  if (inv.Has("ve")) return std::string();
  if (inv.Has("v")) return inv.Value("v");
  return std::nullopt;
}

// ---- query ----------------------------------------------------------------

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

// Prints the key and its subtree as key blocks; with a
// value filter only the blocks of keys that hold that value. Answers the
// status of the walk and counts the matches.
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

// ---- add ------------------------------------------------------------------

int RunAdd(const Invocation& inv) {
  KeyName name;
  std::string problem;
  if (!ParseKeyName(inv.words[0], name, problem)) return inv.Fail("Invalid key name: " + problem + ".");

  std::optional<std::string> valueName = ChosenValue(inv);
  if (!valueName && (inv.Has("t") || inv.Has("d"))) valueName = std::string();  // data alone sets the default value
  uint32_t type = reg::REG_SZ;
  if (inv.Has("t")) {
    std::optional<uint32_t> t = TypeFromName(inv.Value("t"));
    if (!t)
      return inv.Fail("Invalid type \"" + inv.Value("t") +
                      "\" for /t: use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or "
                      "REG_NONE.");
    type = *t;
  }
  // Without /d a text is empty and a number 0.
  const bool number = type == reg::REG_DWORD || type == kRegQword;
  const std::string text = inv.Has("d") ? inv.Value("d") : std::string(number ? "0" : "");
  std::vector<uint8_t> data;
  if (valueName && !ParseData(type, text, data, problem))
    return inv.Fail("Invalid data for /d: " + problem + ".");

  reg::RegKey root;
  if (uint32_t st = ConnectRoot(name, root); st != reg::kSuccess) return inv.Fail(StatusMessage(st));

  if (valueName && !inv.Has("f")) {
    reg::RegKey existing;
    uint32_t existingType = 0, size = 0;
    if (reg::RegOpenKey(root, name.path, reg::Access::Read, existing) == reg::kSuccess &&
        reg::RegQueryValue(existing, *valueName, &existingType, nullptr, &size) == reg::kSuccess) {
      int exit = kExitFailure;
      if (!inv.Confirm("Value " + ShownName(*valueName) + " exists, overwrite(Yes/No)? ",
                       "Value " + ShownName(*valueName) + " exists; add /f to overwrite it.", exit))
        return exit;
    }
  }

  reg::RegKey key;
  if (uint32_t st = reg::RegCreateKey(root, name.path, key); st != reg::kSuccess) return inv.Fail(StatusMessage(st));
  if (valueName) {
    uint32_t st = reg::RegSetValue(key, *valueName, type, data.data(), static_cast<uint32_t>(data.size()));
    if (st != reg::kSuccess) return inv.Fail(StatusMessage(st));
  }
  return inv.Done();
}

// ---- delete ---------------------------------------------------------------

int RunDelete(const Invocation& inv) {
  OpenedKey opened;
  int exit = kExitFailure;
  if (!OpenNamedKey(inv, inv.words[0], reg::Access::Full, opened, exit)) return exit;
  const std::string full = FullKeyName(opened.name.path);
  const std::optional<std::string> valueName = ChosenValue(inv);
  const bool force = inv.Has("f");
  constexpr std::string_view kUseF = "; add /f to delete without asking.";

  if (valueName) {
    uint32_t type = 0, size = 0;
    if (uint32_t st = reg::RegQueryValue(opened.key, *valueName, &type, nullptr, &size); st != reg::kSuccess)
      return inv.Fail(StatusMessage(st));
    if (!force && !inv.Confirm("Delete the registry value " + ShownName(*valueName) + " (Yes/No)? ",
                               "Deleting the value " + ShownName(*valueName) + " needs confirmation" +
                                   std::string(kUseF),
                               exit))
      return exit;
    if (uint32_t st = reg::RegDeleteValue(opened.key, *valueName); st != reg::kSuccess)
      return inv.Fail(StatusMessage(st));
    return inv.Done();
  }

  if (inv.Has("va")) {
    if (!force && !inv.Confirm("Delete all values under the registry key " + full + " (Yes/No)? ",
                               "Deleting all values of " + full + " needs confirmation" + std::string(kUseF), exit))
      return exit;
    uint32_t st = reg::WithTransaction(opened.key, [&]() -> uint32_t {
      std::vector<reg::ValueEntry> values;
      if (uint32_t s = reg::ListValues(opened.key, values); s != reg::kSuccess) return s;
      for (const reg::ValueEntry& v : values)
        if (uint32_t s = reg::RegDeleteValue(opened.key, v.name); s != reg::kSuccess) return s;
      return reg::kSuccess;
    });
    return st == reg::kSuccess ? inv.Done() : inv.Fail(StatusMessage(st));
  }

  if (opened.name.path.empty()) return inv.Fail("HKEY_LOCAL_MACHINE itself cannot be deleted.");
  if (!force && !inv.Confirm("Permanently delete the registry key " + full + " (Yes/No)? ",
                             "Deleting the key " + full + " needs confirmation" + std::string(kUseF), exit))
    return exit;
  opened.key.Close();
  uint32_t st = reg::WithTransaction(opened.root, [&] { return DeleteKeyTree(opened.root, opened.name.path); });
  return st == reg::kSuccess ? inv.Done() : inv.Fail(StatusMessage(st));
}

// ---- import and export ----------------------------------------------------

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = std::strerror(errno);
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) {
    problem = "read error";
    return false;
  }
  bytes = s.str();
  return true;
}

int RunImport(const Invocation& inv) {
  const std::string& file = inv.words[0];
  std::string bytes, problem;
  if (!ReadWholeFile(file, bytes, problem)) return inv.Fail("Cannot read " + file + ": " + problem + ".");
  RegScript script;
  RegFileError error;
  if (!ParseRegFile(bytes, script, error))
    return inv.Fail(file + ":" + std::to_string(error.line) + ": " + error.message);
  reg::RegKey root = reg::LocalMachine();
  if (root.access() != reg::Access::Full)
    return inv.Fail("The store " + reg::DefaultStorePath() + " cannot be written: " + StatusMessage(reg::kAccessDenied));
  int failedLine = 0;
  if (uint32_t st = ApplyRegScript(root, script, failedLine); st != reg::kSuccess)
    return inv.Fail(file + (failedLine > 0 ? ":" + std::to_string(failedLine) : std::string()) + ": " +
                    StatusMessage(st));
  return inv.Done();
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a new file, or with `replace` puts a complete new copy in place of
// the old one, so a failed write never leaves a half file under the name.
// Answers 0 or the errno; EEXIST when the file exists and `replace` is off.
int WriteExportFile(const std::string& path, const std::string& bytes, bool replace) {
  // Exports may hold the server's users and groups: readable by the owner only.
  constexpr mode_t kMode = 0600;
  if (!replace) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
    if (fd < 0) return errno;
    bool ok = WriteAll(fd, bytes);
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
      ::unlink(path.c_str());
      return err ? err : EIO;
    }
    return 0;
  }
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno;
  bool ok = WriteAll(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno ? errno : EIO;
    ::unlink(temp.c_str());
    return err;
  }
  return 0;
}

int RunExport(const Invocation& inv) {
  OpenedKey opened;
  int exit = kExitFailure;
  if (!OpenNamedKey(inv, inv.words[0], reg::Access::Read, opened, exit)) return exit;
  const std::string& file = inv.words[1];
  std::string bytes, problem;
  if (!ExportRegFile(opened.key, opened.name.path, bytes, problem)) return inv.Fail(problem + ".");
  int err = WriteExportFile(file, bytes, inv.Has("y"));
  if (err == EEXIST) {
    if (!inv.Confirm("File " + file + " already exists. Overwrite (Yes/No)? ",
                     "File " + file + " already exists; add /y to overwrite it.", exit))
      return exit;
    err = WriteExportFile(file, bytes, true);
  }
  if (err != 0) return inv.Fail("Cannot write " + file + ": " + std::strerror(err) + ".");
  return inv.Done();
}

// ---- serve ----------------------------------------------------------------

// The far end of \\MACHINE: the store protocol on standard input and output,
// so nothing else may be printed there.
int RunServe(const Invocation& inv) {
  const std::string path = inv.Has("-store") ? inv.Value("-store") : reg::DefaultStorePath();
  inv.console.out.flush();
  return reg::ServeStore(path, STDIN_FILENO, STDOUT_FILENO) == 0 ? kExitSuccess : kExitFailure;
}

// ---- the verbs ------------------------------------------------------------

constexpr std::string_view kUsage =
    "corvane-reg: look at and change the keyed configuration store.\n"
    "\n"
    "  corvane-reg query KEY [/v NAME | /ve] [/s]\n"
    "  corvane-reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "  corvane-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  corvane-reg import FILE.reg\n"
    "  corvane-reg export KEY FILE.reg [/y]\n"
    "  corvane-reg serve [--store PATH]\n"
    "  corvane-reg VERB /?     help on one verb\n"
    "\n"
    "KEY is HKLM\\PATH or HKEY_LOCAL_MACHINE\\PATH, or \\\\MACHINE\\HKLM\\PATH for another\n"
    "machine's store (reached through ssh; see CORVANE_REMOTE_REGISTRY).\n"
    "Switches may also be written with \"-\" (-v, -f). The store is the file named by\n"
    "CORVANE_REGISTRY, else ~/.local/share/corvane/registry.db.\n"
    "Exit status: 0 on success, 1 on failure.\n";

const std::vector<Verb>& Verbs() {
  static const std::vector<Verb> verbs = {
      {"query", 1, 1, {{"v", true}, {"ve", false}, {"s", false}}, {{"v", "ve"}}, RunQuery,
       "corvane-reg query KEY [/v NAME | /ve] [/s]\n"
       "\n"
       "  /v NAME  only the value NAME (with /s: every key below KEY that holds it)\n"
       "  /ve      only the default value, shown as (Default)\n"
       "  /s       KEY and every key below it\n"
       "\n"
       "Prints the key's full name, then its values indented by four spaces as name,\n"
       "type and data (REG_DWORD as 0x hex, REG_BINARY as hex digits, REG_MULTI_SZ\n"
       "joined by \\0), then the full names of its subkeys.\n"},
      {"add", 1, 1, {{"v", true}, {"ve", false}, {"t", true}, {"d", true}, {"f", false}}, {{"v", "ve"}}, RunAdd,
       "corvane-reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
       "\n"
       "  /v NAME  the value to set (without /v or /ve, only the key is created)\n"
       "  /ve      the default value\n"
       "  /t TYPE  REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,\n"
       "           REG_QWORD, REG_BINARY or REG_NONE\n"
       "  /d DATA  numbers decimal or 0x hex; REG_BINARY as hex digits (0a1b2c);\n"
       "           REG_MULTI_SZ strings separated by \\0\n"
       "  /f       overwrite an existing value without asking\n"
       "\n"
       "Creates KEY and the keys above it when they are missing. Without /f an existing\n"
       "value is only overwritten after a yes on a terminal.\n"},
      {"delete", 1, 1, {{"v", true}, {"ve", false}, {"va", false}, {"f", false}}, {{"v", "ve", "va"}}, RunDelete,
       "corvane-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
       "\n"
       "  /v NAME  delete the value NAME\n"
       "  /ve      delete the default value\n"
       "  /va      delete every value of KEY\n"
       "  /f       do not ask\n"
       "\n"
       "Without /v, /ve or /va, KEY is deleted with every key below it. Without /f the\n"
       "deletion needs a yes on a terminal.\n"},
      {"import", 1, 1, {}, {}, RunImport,
       "corvane-reg import FILE.reg\n"
       "\n"
       "Reads a REGEDIT4 or \"Windows Registry Editor Version 5.00\" file (UTF-16LE with\n"
       "BOM, or UTF-8) into the local store: [KEY], [-KEY], \"name\"=\"text\", @=...,\n"
       "dword:, hex:, hex(N):, \"name\"=-. A faulty file is refused with its line number\n"
       "and nothing of it is imported.\n"},
      {"export", 2, 2, {{"y", false}}, {}, RunExport,
       "corvane-reg export KEY FILE.reg [/y]\n"
       "\n"
       "  /y  overwrite FILE.reg without asking\n"
       "\n"
       "Writes KEY and every key below it as a version 5 file (UTF-16LE with BOM, CR LF).\n"},
      {"serve", 0, 0, {{"-store", true}}, {}, RunServe,
       "corvane-reg serve [--store PATH]\n"
       "\n"
       "  --store PATH  the store file to serve (default: the local machine's store)\n"
       "\n"
       "Answers the store protocol on standard input and output until the input ends.\n"
       "Other machines run it through ssh when a KEY or a tool names this machine.\n"},
  };
  return verbs;
}

const Verb* FindVerb(std::string_view name) {
  for (const Verb& verb : Verbs())
    if (AsciiLower(name) == verb.name) return &verb;
  return nullptr;
}

bool IsHelpWord(std::string_view word) { return word == "/?" || word == "-?" || word == "--help" || word == "-h"; }

// "/x", "-x" or "--name" made of letters only; anything else (a path such as
// /tmp/a.reg) is a plain word.
bool LooksLikeSwitch(std::string_view word) {
  if (word.size() < 2 || (word[0] != '/' && word[0] != '-')) return false;
  std::string_view name = word.substr(word.starts_with("--") ? 2 : 1);
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

int SyntaxError(Console& console, std::string_view detail, std::string_view verb) {
  console.err << "ERROR: Invalid syntax" << (detail.empty() ? "" : ": ") << detail << ". Type \"" << kProgram << ' '
              << (verb.empty() ? "--help" : std::string(verb) + " /?") << "\" for usage.\n";
  return kExitFailure;
}

}  // namespace

int RunRegCommand(const std::vector<std::string>& args, Console& console) {
  if (args.empty()) return SyntaxError(console, "no command given", "");
  if (IsHelpWord(args[0])) {
    console.out << kUsage;
    return kExitSuccess;
  }
  const Verb* verb = FindVerb(args[0]);
  if (!verb) return SyntaxError(console, "unknown command \"" + args[0] + "\"", "");

  Invocation inv{console, {}, {}};
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (IsHelpWord(word)) {
      console.out << verb->usage;
      return kExitSuccess;
    }
    if (!LooksLikeSwitch(word)) {
      inv.words.push_back(word);
      continue;
    }
    const std::string name = AsciiLower(std::string_view(word).substr(1));
    auto spec = std::find_if(verb->switches.begin(), verb->switches.end(),
                             [&](const SwitchSpec& s) { return s.name == name; });
    if (spec == verb->switches.end()) return SyntaxError(console, "unknown switch " + word, verb->name);
    if (inv.Has(name)) return SyntaxError(console, "the switch " + word + " is given twice", verb->name);
    std::string value;
    if (spec->takesValue) {
      if (i + 1 >= args.size()) return SyntaxError(console, "the switch " + word + " needs a value", verb->name);
      value = args[++i];
    }
    inv.switches.emplace(name, value);
  }
  if (inv.words.size() < verb->minWords || inv.words.size() > verb->maxWords)
    return SyntaxError(console, inv.words.size() < verb->minWords ? "an argument is missing" : "too many arguments",
                       verb->name);
  for (const auto& group : verb->exclusive) {
    int given = 0;
    for (std::string_view s : group) given += inv.Has(s) ? 1 : 0;
    if (given > 1) {
      std::string names;
      for (std::string_view s : group) names += (names.empty() ? "/" : ", /") + std::string(s);
      return SyntaxError(console, "only one of " + names + " may be given", verb->name);
    }
  }
  return verb->run(inv);
}

}  // namespace corvane::regtool
