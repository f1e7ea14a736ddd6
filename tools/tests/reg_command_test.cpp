// The command-line face of corvane-reg, run as a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "platform/registry.h"
#include "platform/testsupport/run_program.h"
#include "platform/testsupport/test_support.h"
#include "tools/tests/store_dump.h"
#include "tools/text_codec.h"

namespace corvane::tools {
namespace {

using corvane::testing::BuiltProgram;
using corvane::testing::Input;
using corvane::testing::PrivateStore;
using corvane::testing::ProgramResult;
using corvane::testing::ReadFile;
using corvane::testing::RunProgram;
using corvane::testing::ScopedEnv;
using corvane::testing::TempDir;
using testing::DumpTree;

constexpr std::string_view kDone = "The operation completed successfully.\n";

// The tree most tests start from, with the value types the queries have to show. In a REGEDIT4
// file hex strings hold one byte per character, so 61,00,62,00,00 is "a" and "b", each with its
// NUL, and the NUL that ends the list. The keys are deliberately not in name order, and "empty
// key" has no values at all.
constexpr std::string_view kFixture =
    "REGEDIT4\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Demo]\n"
    "\"ServerRoot\"=\"/srv/corvane\"\n"
    "\"TCP Port\"=dword:00000050\n"
    "\"RevNumber\"=hex:02,00,00,00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Demo\\Logs]\n"
    "\"Names\"=hex(7):61,00,62,00,00\n"
    "\"LogDir\"=hex(2):6c,6f,67,73,00\n"
    "\"Empty\"=\"\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Demo\\DocMap]\n"
    "\"/\"=\"/srv/site/\"\n"
    "@=\"root\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Demo\\empty key]\n";

// Runs the real program and gathers its output and exit status. Standard input is a pipe unless a
// test asks for a terminal, and on a pipe the program refuses instead of asking for a
// confirmation.
ProgramResult Reg(const std::vector<std::string>& args, const std::string& input = "", Input kind = Input::Pipe) {
  return RunProgram(BuiltProgram("corvane-reg"), args, input, kind);
}

// The private store's HKLM\Demo subtree (or another key's), read in this process.
std::string StoreDump(const std::string& path = "Demo", bool subtree = true) {
  // Reading the store directly keeps these checks independent of the query command. `path` starts
  // below HKEY_LOCAL_MACHINE, and "<missing>" lets a test compare a deleted key like any other
  // result.
  reg::RegKey key;
  if (reg::RegOpenKey(reg::LocalMachine(), path, reg::Access::Read, key) != reg::kSuccess) return "<missing>";
  return DumpTree(key, path, subtree);
}

// Gives each test its own store, filled from kFixture by the import command itself. The members
// are built before SetUp runs, so the private store is already in place when the child process
// starts.
class RegCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramResult r = Reg({"import", dir_.Write("fixture.reg", std::string(kFixture)).string()});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    ASSERT_EQ(r.out, kDone);
  }
  PrivateStore store_;
  TempDir dir_;
};

// The expected texts fix the layout to the last blank. Subkeys come in name order regardless of
// case, so "empty key" stands before "Logs", while values keep the order in which they were
// written. A key is headed as the user typed it ("Empty Key"), but a value found by /v shows its
// stored name ("TCP Port" for "tcp port"). An unset default value is an answer with exit status 0,
// unlike a missing named value, which is an error.
TEST_F(RegCommand, QueryLayout) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"query", "HKLM\\Demo"},
       "\nHKEY_LOCAL_MACHINE\\Demo\n"
       "    ServerRoot    REG_SZ    /srv/corvane\n"
       "    TCP Port    REG_DWORD    0x50\n"
       "    RevNumber    REG_BINARY    02000000\n"
       "\n"
       "HKEY_LOCAL_MACHINE\\Demo\\DocMap\n"
       "HKEY_LOCAL_MACHINE\\Demo\\empty key\n"
       "HKEY_LOCAL_MACHINE\\Demo\\Logs\n"},
      {{"QUERY", "HKEY_LOCAL_MACHINE\\Demo\\Logs"},
       "\nHKEY_LOCAL_MACHINE\\Demo\\Logs\n"
       "    Names    REG_MULTI_SZ    a\\0b\n"
       "    LogDir    REG_EXPAND_SZ    logs\n"
       "    Empty    REG_SZ    \n"
       "\n"},
      {{"query", "hklm\\Demo\\Empty Key\\"}, "\nHKEY_LOCAL_MACHINE\\Demo\\Empty Key\n\n"},
      {{"query", "HKLM\\Demo", "/v", "tcp port"}, "\nHKEY_LOCAL_MACHINE\\Demo\n    TCP Port    REG_DWORD    0x50\n\n"},
      {{"query", "HKLM\\Demo\\DocMap", "/ve"},
       "\nHKEY_LOCAL_MACHINE\\Demo\\DocMap\n    (Default)    REG_SZ    root\n\n"},
      {{"query", "HKLM\\Demo", "-VE"}, "\nHKEY_LOCAL_MACHINE\\Demo\n    (Default)    REG_SZ    (value not set)\n\n"},
      {{"query", "HKLM\\Demo", "/s"},
       "\nHKEY_LOCAL_MACHINE\\Demo\n"
       "    ServerRoot    REG_SZ    /srv/corvane\n"
       "    TCP Port    REG_DWORD    0x50\n"
       "    RevNumber    REG_BINARY    02000000\n"
       "\n"
       "HKEY_LOCAL_MACHINE\\Demo\\DocMap\n"
       "    /    REG_SZ    /srv/site/\n"
       "    (Default)    REG_SZ    root\n"
       "\n"
       "HKEY_LOCAL_MACHINE\\Demo\\empty key\n"
       "\n"
       "HKEY_LOCAL_MACHINE\\Demo\\Logs\n"
       "    Names    REG_MULTI_SZ    a\\0b\n"
       "    LogDir    REG_EXPAND_SZ    logs\n"
       "    Empty    REG_SZ    \n"
       "\n"},
      {{"query", "HKLM\\Demo", "-s", "-v", "LogDir"},
       "\nHKEY_LOCAL_MACHINE\\Demo\\Logs\n    LogDir    REG_EXPAND_SZ    logs\n\nEnd of search: 1 match(es) found.\n"},
      // A search that finds nothing has still done its work.
      {{"query", "HKLM\\Demo", "/s", "/v", "Nothing"}, "\nEnd of search: 0 match(es) found.\n"},
  };
  for (const Case& c : cases) {
    // Without /s the subkeys are only listed, after a blank line; with /s each has its own
    // section. With /s and /v together only keys that hold the value appear, followed by the
    // number of matches.
    ProgramResult r = Reg(c.args);
    EXPECT_EQ(r.exitStatus, 0) << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(RegCommand, QueryShowsControlCharactersEscaped) {
  // Names and texts from a file that would move the cursor, retitle the
  // window or clear the screen.
  const std::string file = dir_.Write("esc.reg",
                                      "REGEDIT4\n"
                                      "[HKEY_LOCAL_MACHINE\\Esc\\\x1b]2;owned\x07]\n"
                                      "\"\x1b[2Jname\"=\"tab\there\x7f\"\n"
                                      "\"c1\xc2\x9b\"=hex(7):61,0d,0a,62,00,00\n")
                               .string();
  // The import has to accept these names and texts as they are: escaping is a matter of showing
  // them, not of storing them.
  ASSERT_EQ(Reg({"import", file}).exitStatus, 0);
  ProgramResult r = Reg({"query", "HKLM\\Esc", "/s"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out,
            "\nHKEY_LOCAL_MACHINE\\Esc\n\n"
            "HKEY_LOCAL_MACHINE\\Esc\\\\x1b]2;owned\\x07\n"
            "    \\x1b[2Jname    REG_SZ    tab\\there\\x7f\n"
            "    c1\\u009b    REG_MULTI_SZ    a\\r\\nb\n\n");
  // This time the control characters come from the command line, since the heading repeats the key
  // name as it was typed. No escape byte may reach the output that way either.
  r = Reg({"query", "HKLM\\Esc\\\x1b]2;owned\x07", "/v", "\x1b[2Jname"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

TEST_F(RegCommand, FailuresExitWithOneAndOneErrorLine) {
  const std::string fifo = (dir_ / "pipe.reg").string();
  // Nothing ever writes to this pipe, so an import that opened it for reading in the usual way
  // would wait forever instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each case is a command that must fail without changing anything. They run from syntax through
  // key names, types and data to the store and the files, and one fixture serves them all because
  // none may leave a trace.
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the start of the one line on stderr
  } cases[] = {
      {{}, "ERROR: Invalid syntax: no command given."},
      {{"look", "HKLM\\Demo"}, "ERROR: Invalid syntax: unknown command \"look\"."},
      {{"query"}, "ERROR: Invalid syntax: an argument is missing."},
      {{"query", "HKLM\\Demo", "HKLM\\Other"}, "ERROR: Invalid syntax: too many arguments."},
      {{"query", "HKLM\\Demo", "/x"}, "ERROR: Invalid syntax: unknown switch /x."},
      {{"query", "HKLM\\Demo", "/v"}, "ERROR: Invalid syntax: the switch /v needs a value."},
      {{"query", "HKLM\\Demo", "/s", "/S"}, "ERROR: Invalid syntax: the switch /S is given twice."},
      {{"query", "HKLM\\Demo", "/v", "x", "/ve"}, "ERROR: Invalid syntax: only one of /v, /ve may be given."},
      {{"delete", "HKLM\\Demo", "/va", "/ve"}, "ERROR: Invalid syntax: only one of /v, /ve, /va may be given."},
      {{"query", "HKLM\\Nowhere"}, "ERROR: The system was unable to find the specified registry key or value."},
      {{"query", "HKLM\\Demo", "/v", "Nothing"},
       "ERROR: The system was unable to find the specified registry key or value."},
      {{"query", "HKCU\\Software"}, "ERROR: Invalid key name: only keys below HKEY_LOCAL_MACHINE"},
      {{"query", "HKLM\\Demo\\\\Logs"}, "ERROR: Invalid key name: the key name has an empty part"},
      {{"query", "\\\\\\HKLM\\Demo"}, "ERROR: Invalid key name: a key on another machine is written"},
      {{"add", "HKLM\\Demo", "/v", "x", "/t", "REG_FOO"}, "ERROR: Invalid type \"REG_FOO\" for /t"},
      {{"add", "HKLM\\Demo", "/v", "x", "/t", "REG_DWORD", "/d", "eighty"}, "ERROR: Invalid data for /d: REG_DWORD"},
      {{"add", "HKLM\\Demo", "/v", "x", "/t", "REG_BINARY", "/d", "abc"}, "ERROR: Invalid data for /d: REG_BINARY"},
      {{"add", "HKLM\\Demo", "/v", "x", "/s", "#", "/d", "a#b"}, "ERROR: /s is only for REG_MULTI_SZ data."},
      {{"add", "HKLM\\Demo", "/v", "x", "/t", "REG_MULTI_SZ", "/s", "", "/d", "a"},
       "ERROR: Invalid data for /d: the REG_MULTI_SZ separator cannot be empty."},
      {{"add", "HKLM\\Demo", "/v", "x", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "a##b"},
       "ERROR: Invalid data for /d: a REG_MULTI_SZ cannot hold an empty string (\"##\")."},
      {{"delete", "HKLM", "/f"}, "ERROR: HKEY_LOCAL_MACHINE itself cannot be deleted."},
      {{"delete", "HKLM\\Nowhere", "/f"}, "ERROR: The system was unable to find the specified"},
      {{"delete", "HKLM\\Demo", "/v", "Nothing", "/f"}, "ERROR: The system was unable to find the specified"},
      {{"import", "/nonexistent/file.reg"}, "ERROR: Cannot read /nonexistent/file.reg: No such file or directory."},
      {{"import", dir_.path().string()}, "ERROR: Cannot read " + dir_.path().string() + ": Is a directory."},
      // Devices and pipes may never end: refused before a byte is read.
      {{"import", "/dev/zero"}, "ERROR: Cannot read /dev/zero: not a regular file."},
      {{"import", fifo}, "ERROR: Cannot read " + fifo + ": not a regular file."},
      {{"export", "HKLM\\Demo"}, "ERROR: Invalid syntax: an argument is missing."},
      {{"export", "HKLM\\Nowhere", "/tmp/never-written.reg"}, "ERROR: The system was unable to find the specified"},
      {{"export", "HKLM\\Demo", "/nonexistent/dir/x.reg"}, "ERROR: Cannot write /nonexistent/dir/x.reg: No such file"},
      {{"export", "HKLM\\Demo", "/nonexistent/dir/x.reg", "/y"}, "ERROR: Cannot write /nonexistent/dir/x.reg: No such"},
  };
  const std::string before = StoreDump();
  for (const Case& c : cases) {
    ProgramResult r = Reg(c.args);
    // Names the case in a failure message; the first cases have no argument or only one, so
    // args[0] and args[1] cannot be taken for granted.
    std::string what = c.args.empty() ? "(no arguments)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(r.exitStatus, 1) << what;
    // Only the start is compared, because some messages go on with a hint or a list. The count of
    // line ends below makes sure that it is still a single line.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    EXPECT_EQ(r.out, "") << what;
  }
  // Compared once after all cases: any one of them that wrote to the store would show here. The
  // export of a missing key must not have made its file either.
  EXPECT_EQ(StoreDump(), before);
  EXPECT_FALSE(std::filesystem::exists("/tmp/never-written.reg"));
}

// Each expected key is a dump with one line per value: name, type number and data in hex. Texts
// include their final NUL, so C:\Srv is 433A5C53727600, and the number 0x1F90 is stored low byte
// first as 901F0000.
TEST_F(RegCommand, AddSwitches) {
  // The cases also fix the defaults. Without /v or /ve the data goes to the default value, whose
  // name is empty, and with no switch at all only the key is made, along with its missing parents.
  // Without /d a REG_NONE is empty, a REG_DWORD is zero and a REG_SZ is just its NUL.
  struct Case {
    std::vector<std::string> args;
    std::string key;  // what the key holds afterwards
  } cases[] = {
      {{"add", "HKLM\\Demo\\New\\Deeper"}, "[Demo\\New\\Deeper]\n"},
      {{"add", "HKLM\\Demo\\A", "/v", "Root", "/d", "C:\\Srv"}, "[Demo\\A]\nRoot|1|433A5C53727600\n"},
      {{"add", "HKLM\\Demo\\B", "/ve", "/d", "d"}, "[Demo\\B]\n|1|6400\n"},
      {{"add", "HKLM\\Demo\\C", "/d", "only data"}, "[Demo\\C]\n|1|6F6E6C79206461746100\n"},
      {{"add", "HKLM\\Demo\\D", "-v", "Port", "-t", "reg_dword", "-d", "0x1F90"}, "[Demo\\D]\nPort|4|901F0000\n"},
      {{"add", "HKLM\\Demo\\E", "/v", "Order", "/t", "REG_BINARY", "/d", "01000000"}, "[Demo\\E]\nOrder|3|01000000\n"},
      {{"add", "HKLM\\Demo\\F", "/v", "L", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}, "[Demo\\F]\nL|7|6100620000\n"},
      {{"add", "HKLM\\Demo\\F2", "/v", "L", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "a#b\\0c#"},
       "[Demo\\F2]\nL|7|6100625C30630000\n"},
      {{"add", "HKLM\\Demo\\G", "/v", "E", "/t", "REG_EXPAND_SZ", "/d", "-x"}, "[Demo\\G]\nE|2|2D7800\n"},
      {{"add", "HKLM\\Demo\\H", "/v", "Z", "/t", "REG_NONE"}, "[Demo\\H]\nZ|0|\n"},
      {{"add", "HKLM\\Demo\\I", "/v", "N", "/t", "REG_DWORD"}, "[Demo\\I]\nN|4|00000000\n"},
      {{"add", "HKLM\\Demo\\J", "/v", "S"}, "[Demo\\J]\nS|1|00\n"},
  };
  // With /s "#" the usual separator \0 is ordinary text: a#b\0c# gives "a" and "b\0c", where 5C30
  // are the backslash and the digit. The "#" at the end closes the last string and adds no empty
  // one. The word after /d is taken as data even when it looks like a switch, as "-x" does.
  for (const Case& c : cases) {
    ProgramResult r = Reg(c.args);
    EXPECT_EQ(r.exitStatus, 0) << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.out, kDone);
    // Drops the five characters of "HKLM\", since StoreDump takes its path from below the root.
    EXPECT_EQ(StoreDump(c.args[1].substr(5)), c.key) << c.args[1];
  }
}

TEST_F(RegCommand, AddRefusesToOverwriteWithoutF) {
  const std::string before = StoreDump();
  // Standard input is a pipe here, so there is nobody to ask and the answer must be a refusal that
  // names the switch to add.
  ProgramResult r = Reg({"add", "HKLM\\Demo", "/v", "TCP Port", "/t", "REG_DWORD", "/d", "8080"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "ERROR: Value TCP Port exists; add /f to overwrite it.\n");
  EXPECT_EQ(StoreDump(), before);

  r = Reg({"add", "HKLM\\Demo", "/v", "TCP Port", "/t", "REG_DWORD", "/d", "8080", "/f"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // Read back as a number, which shows that the forced write kept the type REG_DWORD as well as
  // the new data.
  uint32_t port = 0;
  reg::RegKey key;
  ASSERT_EQ(reg::RegOpenKey(reg::LocalMachine(), "Demo", reg::Access::Read, key), reg::kSuccess);
  ASSERT_EQ(reg::QueryDword(key, "TCP Port", port), reg::kSuccess);
  EXPECT_EQ(port, 8080u);
}

TEST_F(RegCommand, AtATerminalTheAnswerDecides) {
  const std::string before = StoreDump();
  // Two lines are typed because the first is no valid answer. Saying no counts as a failure, with
  // exit status 1, but the message goes to standard output and not to the error stream.
  ProgramResult r = Reg({"add", "HKLM\\Demo", "/v", "ServerRoot", "/d", "/elsewhere"}, "maybe\nn\n", Input::Terminal);
  EXPECT_EQ(r.exitStatus, 1);
  // An answer that is neither yes nor no is asked again.
  EXPECT_EQ(r.out,
            "Value ServerRoot exists, overwrite(Yes/No)? Value ServerRoot exists, overwrite(Yes/No)? "
            "The operation was cancelled by the user.\n");
  EXPECT_EQ(StoreDump(), before);

  // A short "y" is enough here, and the export below takes a full "yes".
  r = Reg({"delete", "HKLM\\Demo\\Logs"}, "y\n", Input::Terminal);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out,
            "Permanently delete the registry key HKEY_LOCAL_MACHINE\\Demo\\Logs (Yes/No)? " + std::string(kDone));
  EXPECT_EQ(StoreDump("Demo\\Logs"), "<missing>");

  const std::string file = dir_.Write("old.reg", "old").string();
  r = Reg({"export", "HKLM\\Demo", file}, "yes\n", Input::Terminal);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "File " + file + " already exists. Overwrite (Yes/No)? " + std::string(kDone));
  // The byte order mark shows that the old content was really replaced after the answer.
  EXPECT_TRUE(ReadFile(file).starts_with("\xFF\xFE"));
}

// Each case works on a different key of the fixture, so they do not disturb one another. The name
// given to /v is found regardless of case, and /va empties a key but leaves the key itself and
// whatever is below it.
TEST_F(RegCommand, DeleteSwitches) {
  struct Case {
    std::vector<std::string> args;
    std::string after;  // the key's own values afterwards
  } cases[] = {
      {{"delete", "HKLM\\Demo", "/v", "revnumber", "/f"},
       "[Demo]\nServerRoot|1|2F7372762F636F7276616E6500\nTCP Port|4|50000000\n"},
      {{"delete", "HKLM\\Demo\\DocMap", "/ve", "-f"}, "[Demo\\DocMap]\n/|1|2F7372762F736974652F00\n"},
      {{"delete", "HKLM\\Demo\\Logs", "/va", "/f"}, "[Demo\\Logs]\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Reg(c.args);
    EXPECT_EQ(r.exitStatus, 0) << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.out, kDone);
    // The subtree is left out, so that the keys below Demo do not have to be repeated in the
    // expected text.
    EXPECT_EQ(StoreDump(c.args[1].substr(5), false), c.after);
  }
  // The whole key, with every key below it.
  ProgramResult r = Reg({"delete", "HKLM\\Demo", "/f"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(StoreDump(), "<missing>");
}

TEST_F(RegCommand, DeleteWithoutFIsRefusedFromAScript) {
  const std::string before = StoreDump();
  // The refusal says exactly what would be lost: the key, one value or all values. The three
  // commands differ in nothing else, so a mix-up between them would show in the message.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"delete", "HKLM\\Demo"},
       "ERROR: Deleting the key HKEY_LOCAL_MACHINE\\Demo needs confirmation; add /f to delete without asking.\n"},
      {{"delete", "HKLM\\Demo", "/v", "ServerRoot"},
       "ERROR: Deleting the value ServerRoot needs confirmation; add /f to delete without asking.\n"},
      {{"delete", "HKLM\\Demo", "/va"},
       "ERROR: Deleting all values of HKEY_LOCAL_MACHINE\\Demo needs confirmation; add /f to delete without asking.\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Reg(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(StoreDump(), before);
}

TEST_F(RegCommand, MalformedImportNamesItsLineAndImportsNothing) {
  const std::string before = StoreDump();
  // The fault is in the sixth line, after a deletion and a good value. Both come earlier in the
  // file, so an import that applied lines as it read them would already have removed Logs and made
  // Fresh.
  const std::string file = dir_.Write("bad.reg",
                                      "Windows Registry Editor Version 5.00\r\n"
                                      "\r\n"
                                      "[-HKEY_LOCAL_MACHINE\\Demo\\Logs]\r\n"
                                      "[HKEY_LOCAL_MACHINE\\Demo\\Fresh]\r\n"
                                      "\"ok\"=dword:00000001\r\n"
                                      "\"bad\"=dword:xyz\r\n")
                               .string();
  ProgramResult r = Reg({"import", file});
  EXPECT_EQ(r.exitStatus, 1);
  // The message gives the file, the line counted from 1 and the reason; the header and the blank
  // line count too.
  EXPECT_EQ(r.err, "ERROR: " + file + ":6: dword: needs 1 to 8 hex digits\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(StoreDump(), before);
}

TEST_F(RegCommand, ImportSetPutsATextInPlaceOfItsPlaceholder) {
  // The texts cover a placeholder inside a longer text, two in a row, one with another name and
  // one in lower case without its closing @. Only exact matches of @EXAMPLE@ may change.
  const std::string file = dir_.Write("example.reg",
                                      "REGEDIT4\n"
                                      "[HKEY_LOCAL_MACHINE\\Example]\n"
                                      "\"Root\"=\"@EXAMPLE@/server\"\n"
                                      "\"@EXAMPLE@\"=\"@EXAMPLE@@EXAMPLE@\"\n"
                                      "\"Other\"=\"@OTHER@ @example\"\n"
                                      "\"Number\"=dword:00000040\n")
                               .string();
  // The text goes in as it is: quotes, backslashes and & need no escapes.
  const std::string folder = "/home/me/we&ird \"co\\py\"";
  ProgramResult r = Reg({"import", file, "/set", "EXAMPLE=" + folder});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  r = Reg({"query", "HKLM\\Example", "/s"});
  // Names are left alone: only texts name folders.
  EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\Example\n    Root    REG_SZ    " + folder +
                       "/server\n    @EXAMPLE@    REG_SZ    " + folder + folder +
                       "\n    Other    REG_SZ    @OTHER@ @example\n    Number    REG_DWORD    0x40\n\n");

  const std::string before = StoreDump();
  // The settings fail for different reasons: no "=", an empty name, a blank in the name, and the @
  // signs written out although the switch adds them itself.
  for (const char* setting : {"EXAMPLE", "=x", "EX AMPLE=x", "@EXAMPLE@=x"}) {
    r = Reg({"import", file, "/set", setting});
    EXPECT_EQ(r.exitStatus, 1) << setting;
    EXPECT_EQ(r.err,
              std::string("ERROR: /set needs NAME=TEXT, NAME made of letters, digits and _ (") + setting + ").\n");
  }
  EXPECT_EQ(StoreDump(), before);
}

TEST_F(RegCommand, ImportOnAFullDiskSaysSoWithoutBlamingALine) {
  // One mebibyte, mounted for this test alone. Mounting needs rights that many machines do not
  // give, and the test is then skipped instead of failing.
  corvane::testing::SmallTmpfs disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  // From here on the store is the one on the small disk. The import in SetUp went to the private
  // store, so the fixture has to be imported a second time.
  ScopedEnv storeOnDisk("CORVANE_REGISTRY", (disk / "registry.db").string());
  ASSERT_EQ(Reg({"import", dir_.Write("small.reg", std::string(kFixture)).string()}).exitStatus, 0);
  const std::string before = StoreDump();
  std::string big = "REGEDIT4\n[HKLM\\Demo\\Big]\n";
  // The texts alone come to 20000 times 100 bytes, about two million, which is more than the whole
  // disk holds. The .reg file itself is written to dir_, outside the small disk, so only the store
  // can run out of room.
  for (int i = 0; i < 20000; ++i) big += "\"value " + std::to_string(i) + "\"=\"" + std::string(100, 'x') + "\"\n";
  const std::string file = dir_.Write("big.reg", big).string();
  disk.Fill();
  ProgramResult r = Reg({"import", file});
  EXPECT_EQ(r.exitStatus, 1);
  // No line number follows the file name, unlike the message for a malformed file, because no line
  // is at fault.
  EXPECT_EQ(r.err, "ERROR: " + file + ": There is not enough space on the disk.\n");
  // Gives the space back before the store is read again; the dump then has to show none of the
  // values that were written before the disk was full.
  std::filesystem::remove(disk / "filler");
  EXPECT_EQ(StoreDump(), before);
}

TEST_F(RegCommand, ImportIntoAStoreThatCannotBeWrittenChangesNothing) {
  // Permission bits do not stop root, so the import would succeed and the test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string file = dir_.Write("ok.reg", "REGEDIT4\n[HKLM\\Demo]\n\"More\"=\"x\"\n").string();
  std::filesystem::permissions(store_.file(), std::filesystem::perms::owner_read);
  ProgramResult r = Reg({"import", file});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "ERROR: The store " + store_.file().string() + " cannot be written: Access is denied.\n");
  // The write permission is put back before the store is read again, so the check below works on a
  // store in its normal condition.
  std::filesystem::permissions(store_.file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(StoreDump().find("More"), std::string::npos);
}

// A store path that leads to anything but a regular file is refused before
// the store is opened, and neither reading nor writing makes a file beside it.
TEST_F(RegCommand, AStorePathThatIsNoRegularFileIsRefusedAndNothingIsCreated) {
  TempDir stores;
  const std::filesystem::path fifo = stores / "fifo.db";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path folder = stores / "folder.db";
  std::filesystem::create_directory(folder);
  const std::filesystem::path linkToFifo = stores / "link.db";
  // A link is judged by what it leads to: this one ends at a pipe and has to be refused just like
  // the pipe itself.
  std::filesystem::create_symlink(fifo, linkToFifo);
  const std::string reg = dir_.Write("more.reg", "REGEDIT4\n[HKLM\\Demo]\n\"More\"=\"x\"\n").string();
  // Lists the folder by name, so that a journal or any other file made beside the store shows up
  // as a difference.
  const auto entries = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(stores.path()))
      names.insert(entry.path().filename().string());
    return names;
  };
  const std::set<std::string> before = entries();
  for (const std::filesystem::path& path : {fifo, folder, linkToFifo}) {
    // Points the child processes at one of the bad paths; the setting ends with each pass of the
    // loop.
    ScopedEnv env("CORVANE_REGISTRY", path.string());
    const std::string refusal = "ERROR: The store " + path.string() + " is not a regular file.\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"query", "HKLM\\Demo"},
                                                 {"query", "HKLM", "/s"},
                                                 {"export", "HKLM", "x.reg"},
                                                 {"add", "HKLM\\Demo", "/v", "More", "/d", "x", "/f"},
                                                 {"import", reg}}) {
      // Readers and writers must give the same refusal. Opening the pipe without the check could
      // block, so a missing check might show as a test that hangs.
      const ProgramResult r = Reg(args);
      EXPECT_EQ(r.exitStatus, 1) << path << " " << args[0];
      EXPECT_EQ(r.err, refusal) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
    }
  }
  EXPECT_EQ(entries(), before);

  // An empty file is no store yet: read as an empty machine, changed by nothing but a write.
  const std::filesystem::path empty = stores / "empty.db";
  { std::ofstream touch(empty); }
  ScopedEnv env("CORVANE_REGISTRY", empty.string());
  ProgramResult r = Reg({"query", "HKLM\\Demo"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "ERROR: The system was unable to find the specified registry key or value.\n");
  // A query must not turn the empty file into a store, so its size stays zero. The one extra entry
  // counted below is the empty file itself.
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  EXPECT_EQ(entries().size(), before.size() + 1) << "a query made no journal beside the file";
  // A write is what makes the empty file a store; the query after it finds the value that was just
  // imported.
  r = Reg({"import", reg});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(Reg({"query", "HKLM\\Demo", "/v", "More"}).exitStatus, 0);
}

// The store is written through a link only as every other file is (the
// same rule as export's): another user's link to root's store is read, not
// written, and root's own link is written through.
TEST_F(RegCommand, TheStoreIsWrittenThroughALinkOnlyWhereExportWouldFollowIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  // The number commonly used for the user without rights; here it only has to differ from root's.
  constexpr uid_t kNobody = 65534;
  TempDir links;
  ::chmod(links.path().c_str(), 01777);  // a sticky folder such as /tmp
  const std::filesystem::path planted = links / "planted.db";
  const std::filesystem::path own = links / "own.db";
  std::filesystem::create_symlink(store_.file(), planted);
  std::filesystem::create_symlink(store_.file(), own);
  // lchown changes the owner of the link itself, where chown would follow it and change the store
  // file.
  ASSERT_EQ(::lchown(planted.c_str(), kNobody, kNobody), 0);
  const std::string reg = dir_.Write("more.reg", "REGEDIT4\n[HKLM\\Demo]\n\"More\"=\"x\"\n").string();
  const std::string before = StoreDump();
  {
    ScopedEnv env("CORVANE_REGISTRY", planted.string());
    const std::string refusal = "ERROR: The store " + planted.string() +
                                " is a link made by another user than the owner of its target; it is not followed.\n";
    // All three commands that write must stop with the same message, whatever they would have
    // changed. /f is given so that no confirmation can be the reason for the refusal.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", "HKLM\\Demo", "/v", "More", "/d", "x", "/f"},
          {"delete", "HKLM\\Demo", "/f"},
          {"import", reg}}) {
      const ProgramResult r = Reg(args);
      EXPECT_EQ(r.exitStatus, 1) << args[0];
      EXPECT_EQ(r.err, refusal) << args[0];
    }
    const ProgramResult query = Reg({"query", "HKLM\\Demo", "/v", "ServerRoot"});
    EXPECT_EQ(query.exitStatus, 0) << "reading through the link is no write: " << query.err;
    // Opening the store through this link in the test's own process gives a handle that can only
    // read, so the rule belongs to the store and not just to the command line.
    EXPECT_EQ(reg::OpenStoreFile(planted.string()).access(), reg::Access::Read);
  }
  EXPECT_EQ(StoreDump(), before);
  ScopedEnv env("CORVANE_REGISTRY", own.string());
  // Link and target both belong to root this time, so the same import goes through.
  const ProgramResult r = Reg({"import", reg});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_NE(StoreDump().find("More"), std::string::npos);
}

TEST_F(RegCommand, ExportWritesAFileThatImportsBack) {
  const std::string file = (dir_ / "demo.reg").string();  // an absolute path: it starts with "/"
  ProgramResult r = Reg({"export", "HKLM\\Demo", file});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, kDone);
  const std::string bytes = ReadFile(file);
  ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
  std::string text;
  // The two bytes of the mark are skipped, as they are not part of the text.
  ASSERT_TRUE(DecodeUtf16Le(bytes.substr(2), text));
  EXPECT_TRUE(text.starts_with("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Demo]\r\n"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the owner may read and write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // exports may hold users and groups

  const std::string before = StoreDump();
  // The subtree is removed first. Otherwise the old values would still be there, and the
  // comparison would succeed even if the file had left some of them out.
  ASSERT_EQ(Reg({"delete", "HKLM\\Demo", "/f"}).exitStatus, 0);
  r = Reg({"import", file});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The dump covers names, types and bytes, so the hex forms and the empty key have to survive the
  // trip too.
  EXPECT_EQ(StoreDump(), before);
}

TEST_F(RegCommand, ExportRefusesToOverwriteWithoutY) {
  const std::string file = dir_.Write("existing.reg", "precious").string();
  // Without a terminal the command cannot ask, so it refuses and the old content must stay
  // untouched.
  ProgramResult r = Reg({"export", "HKLM\\Demo", file});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "ERROR: File " + file + " already exists; add /y to overwrite it.\n");
  EXPECT_EQ(ReadFile(file), "precious");

  // The switch works in upper case as well.
  r = Reg({"export", "HKLM\\Demo\\DocMap", file, "/Y"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_TRUE(ReadFile(file).starts_with("\xFF\xFE"));
  // Nothing is left behind next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);  // fixture.reg, existing.reg
}

TEST_F(RegCommand, ExportFollowsOnlyLinksOfTheCallerOrOfTheTargetsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  constexpr uid_t kNobody = 65534;
  // A link is followed when it belongs to the caller, here root, or to the same user as its
  // target. The last case meets neither condition.
  struct Case {
    const char* name;
    uid_t linkOwner, targetOwner;
    bool followed;
  } cases[] = {
      {"mine.reg", 0, 0, true},                // the caller's own link
      {"theirs.reg", kNobody, kNobody, true},  // a link to a file of the link's owner
      {"planted.reg", kNobody, 0, false},      // another user's link to the caller's file
  };
  for (const Case& c : cases) {
    const std::filesystem::path target = dir_.Write(std::string("target-") + c.name, "precious");
    const std::filesystem::path link = dir_ / c.name;
    std::filesystem::create_symlink(target, link);
    // The two calls differ on purpose: lchown acts on the link and leaves the target alone, which
    // then gets its own owner.
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(::chown(target.c_str(), c.targetOwner, c.targetOwner), 0);
    // /y settles the question of overwriting, so that only the rule about links can refuse the
    // export.
    ProgramResult r = Reg({"export", "HKLM\\Demo", link.string(), "/y"});
    // Holds in every case: a link that is followed must be written through, not replaced by a new
    // file of the same name.
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name;
    if (c.followed) {
      EXPECT_EQ(r.exitStatus, 0) << c.name << ": " << r.err;
      EXPECT_TRUE(ReadFile(target).starts_with("\xFF\xFE")) << c.name;
    } else {
      EXPECT_EQ(r.exitStatus, 1) << c.name;
      EXPECT_EQ(r.err, "ERROR: " + link.string() +
                           " is a link made by another user than the owner of its target; it is not followed.\n");
      EXPECT_EQ(ReadFile(target), "precious") << c.name;
    }
  }
}

// Another machine's store, served by corvane-reg itself in place of ssh:
// "%s" picks the store file of the machine named in the key.
class RegCommandRemote : public RegCommand {
 protected:
  void SetUp() override {
    // The local store gets its fixture first, so that the tests can show it stays unchanged while
    // the far one is edited.
    RegCommand::SetUp();
    // This store is filled directly in the test's process; the program only ever reaches it
    // through the serve command.
    reg::RegKey far = reg::OpenStoreFile((dir_ / "far.db").string()), key;
    ASSERT_EQ(reg::RegCreateKey(far, "Remote", key), reg::kSuccess);
    ASSERT_EQ(reg::SetString(key, "ServerName", "far.example"), reg::kSuccess);
  }
  std::string FarDump() {
    // Opens the file anew on each call, to see what the child processes have left in it.
    reg::RegKey far = reg::OpenStoreFile((dir_ / "far.db").string()), key;
    if (reg::RegOpenKey(far, "Remote", reg::Access::Read, key) != reg::kSuccess) return "<missing>";
    return DumpTree(key, "Remote");
  }
  // For a key on \\far the "%s" becomes "far", and the command serves far.db from dir_. dir_
  // belongs to the base class and is therefore already built when this member needs it.
  ScopedEnv remote_{"CORVANE_REMOTE_REGISTRY",
                    BuiltProgram("corvane-reg").string() + " serve --store " + (dir_ / "%s.db").string()};
};

TEST_F(RegCommandRemote, KeysOfAnotherMachine) {
  const std::string local = StoreDump();
  ProgramResult r = Reg({"query", "\\\\far\\HKLM\\Remote"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The heading starts at HKEY_LOCAL_MACHINE and leaves out the machine the user named.
  EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\Remote\n    ServerName    REG_SZ    far.example\n\n");

  r = Reg({"add", "\\\\far\\HKEY_LOCAL_MACHINE\\Remote", "/v", "TCP Port", "/t", "REG_DWORD", "/d", "8080"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  // The new value has to arrive in the far file, with 8080 stored low byte first as 901F0000.
  EXPECT_EQ(FarDump(), "[Remote]\nServerName|1|6661722E6578616D706C6500\nTCP Port|4|901F0000\n");

  const std::string file = (dir_ / "far.reg").string();
  r = Reg({"export", "\\\\far\\HKLM\\Remote", file});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  std::string text;
  ASSERT_TRUE(DecodeUtf16Le(ReadFile(file).substr(2), text));
  // The export turns the same four bytes back into the number 1f90, so data read from another
  // machine is written like local data.
  EXPECT_NE(text.find("\"TCP Port\"=dword:00001f90\r\n"), std::string::npos) << text;

  r = Reg({"delete", "\\\\far\\HKLM\\Remote", "/f"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(FarDump(), "<missing>");
  EXPECT_EQ(StoreDump(), local);  // the local store was never touched
}

TEST_F(RegCommandRemote, MachinesThatCannotBeReached) {
  // The first name would look like an option to a program that gets it in place of "%s", so it is
  // refused while the key name is parsed. The second is a proper name and fails only when the
  // connection is tried.
  struct Case {
    std::string key;
    std::string err;
  } cases[] = {
      {"\\\\-oProxyCommand=touch\\HKLM\\Remote", "ERROR: Invalid key name: a machine name cannot begin with \"-\".\n"},
      {"\\\\nowhere\\HKLM\\Remote", "ERROR: The network path was not found.\n"},
  };
  // Replaces the fixture's setting for this test with a program that does not exist, so no
  // connection can succeed.
  ScopedEnv unreachable("CORVANE_REMOTE_REGISTRY", (dir_ / "no-such-program").string() + " %s");
  for (const Case& c : cases) {
    ProgramResult r = Reg({"query", c.key});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// Needs no fixture, since help is given without looking at a store. Asking for it is a success
// even where the command would lack its key, as in "query /?", and the text goes to standard
// output.
TEST(RegCommandHelp, UsageOnStdoutWithSuccess) {
  struct Case {
    std::vector<std::string> args;
    std::string start;
  } cases[] = {
      {{"--help"}, "corvane-reg: look at and change the keyed configuration store."},
      {{"/?"}, "corvane-reg: look at and change the keyed configuration store."},
      {{"query", "/?"}, "corvane-reg query KEY [/v NAME | /ve] [/s]\n"},
      {{"add", "-?"}, "corvane-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"},
      {{"export", "--help"}, "corvane-reg export KEY FILE.reg [/y]\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Reg(c.args);
    EXPECT_EQ(r.exitStatus, 0);
    // Compares only the beginning, so the explanations after the first line can change without
    // breaking the test.
    EXPECT_EQ(r.out.substr(0, c.start.size()), c.start) << c.args[0];
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace corvane::tools
