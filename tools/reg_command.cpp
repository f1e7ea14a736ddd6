#include "tools/reg_command.h"

#include <algorithm>
#include <cctype>

#include "platform/ascii_case.h"
#include "platform/program_version.h"
#include "tools/reg_invocation.h"

namespace corvane::tools {

namespace {

constexpr std::string_view kProgram = "corvane-reg";

struct SwitchSpec {
  std::string_view name;  // lower case, without "/" or "-"
  bool takesValue;
};

using VerbHandler = int (*)(const Invocation&);

// One row per command. A handler may index `words` below minWords without a check, as RunQuery
// does with words[0], so lowering minWords means changing the handler too.
struct Verb {
  std::string_view name;
  std::size_t minWords, maxWords;
  std::vector<SwitchSpec> switches;
  std::vector<std::vector<std::string_view>> exclusive;  // switches that cannot go together
  VerbHandler run;
  std::string_view usage;
};

constexpr std::string_view kUsage =
    "corvane-reg: look at and change the keyed configuration store.\n"
    "\n"
    "  corvane-reg query KEY [/v NAME | /ve] [/s]\n"
    "  corvane-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "  corvane-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  corvane-reg import FILE.reg [/set NAME=TEXT]\n"
    "  corvane-reg export KEY FILE.reg [/y]\n"
    "  corvane-reg serve [--store PATH]\n"
    "  corvane-reg VERB /?     help on one verb\n"
    "  corvane-reg --help | /? | -h ;  corvane-reg --version\n"
    "\n"
    "KEY is HKLM\\PATH or HKEY_LOCAL_MACHINE\\PATH, or \\\\MACHINE\\HKLM\\PATH for another\n"
    "machine's store (reached through ssh; see CORVANE_REMOTE_REGISTRY).\n"
    "Switches may also be written with \"-\" (-v, -f). The store is the file named by\n"
    "CORVANE_REGISTRY, else ${XDG_DATA_HOME:-~/.local/share}/corvane/registry.db.\n"
    "Exit status: 0 on success, 1 on failure.\n";

const std::vector<Verb>& Verbs() {
  static const std::vector<Verb> verbs = {
      {"query",
       1,
       1,
       {{"v", true}, {"ve", false}, {"s", false}},
       {{"v", "ve"}},
       RunQuery,
       "corvane-reg query KEY [/v NAME | /ve] [/s]\n"
       "\n"
       "  /v NAME  only the value NAME (with /s: every key below KEY that holds it)\n"
       "  /ve      only the default value, shown as (Default)\n"
       "  /s       KEY and every key below it\n"
       "\n"
       "Prints the key's full name, then its values indented by four spaces as name,\n"
       "type and data (REG_DWORD as 0x hex, REG_BINARY as hex digits, REG_MULTI_SZ\n"
       "joined by \\0), then the full names of its subkeys. Control characters in\n"
       "names and texts are shown escaped (\\t, \\n, \\r, \\x1b).\n"},
      {"add",
       1,
       1,
       {{"v", true}, {"ve", false}, {"t", true}, {"s", true}, {"d", true}, {"f", false}},
       {{"v", "ve"}},
       RunAdd,
       "corvane-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
       "\n"
       "  /v NAME  the value to set (without /v or /ve, only the key is created)\n"
       "  /ve      the default value\n"
       "  /t TYPE  REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,\n"
       "           REG_QWORD, REG_BINARY or REG_NONE\n"
       "  /s SEPARATOR  what separates the strings of REG_MULTI_SZ data (default \\0)\n"
       "  /d DATA  numbers decimal or 0x hex; REG_BINARY as hex digits (0a1b2c);\n"
       "           REG_MULTI_SZ strings separated by \\0 (or the /s SEPARATOR)\n"
       "  /f       overwrite an existing value without asking\n"
       "\n"
       "Creates KEY and the keys above it when they are missing. Without /f an existing\n"
       "value is only overwritten after a yes on a terminal.\n"},
      {"delete",
       1,
       1,
       {{"v", true}, {"ve", false}, {"va", false}, {"f", false}},
       {{"v", "ve", "va"}},
       RunDelete,
       "corvane-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
       "\n"
       "  /v NAME  delete the value NAME\n"
       "  /ve      delete the default value\n"
       "  /va      delete every value of KEY\n"
       "  /f       do not ask\n"
       "\n"
       "Without /v, /ve or /va, KEY is deleted with every key below it. Without /f the\n"
       "deletion needs a yes on a terminal.\n"},
      {"import",
       1,
       1,
       {{"set", true}},
       {},
       RunImport,
       "corvane-reg import FILE.reg [/set NAME=TEXT]\n"
       "\n"
       "  /set NAME=TEXT  put TEXT, as it is, in place of every @NAME@ in the file's\n"
       "                  texts (the example configuration's @EXAMPLE@ is the folder\n"
       "                  it was copied to)\n"
       "\n"
       "Reads a REGEDIT4 or \"Windows Registry Editor Version 5.00\" file (UTF-16LE with\n"
       "BOM, or UTF-8) into the local store: [KEY], [-KEY], \"name\"=\"text\", @=...,\n"
       "dword:, hex:, hex(N):, \"name\"=-. A faulty file is refused with its line number\n"
       "and nothing of it is imported.\n"},
      {"export",
       2,
       2,
       {{"y", false}},
       {},
       RunExport,
       "corvane-reg export KEY FILE.reg [/y]\n"
       "\n"
       "  /y  overwrite FILE.reg without asking\n"
       "\n"
       "Writes KEY and every key below it as a version 5 file (UTF-16LE with BOM, CR LF).\n"},
      {"serve",
       0,
       0,
       {{"-store", true}},
       {},
       RunServe,
       "corvane-reg serve [--store PATH]\n"
       "\n"
       "  --store PATH  the store file to serve (default: the local machine's store)\n"
       "\n"
       "Answers the store protocol on standard input and output until the input ends.\n"
       "Other machines run it through ssh when a KEY or a tool names this machine.\n"},
  };
  return verbs;
}

// Only the typed name is lowered, so names in the table must be lower case to be found. Answers
// null for an unknown verb.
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
  // A bare "--" leaves an empty name and stays a plain word, as does "-1". A one-part path such as
  // /tmp is all letters and counts as a switch. The cast is needed because isalpha is undefined
  // for negative char values.
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// An empty `verb` points the user to the general help, otherwise to the verb's own: for "query"
// the hint is corvane-reg query /?.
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
  if (IsVersionRequest(args)) return PrintVersion("corvane-reg", console.out);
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
    auto spec =
        std::find_if(verb->switches.begin(), verb->switches.end(), [&](const SwitchSpec& s) { return s.name == name; });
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

}  // namespace corvane::tools
