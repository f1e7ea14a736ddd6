/*
 * Tests the reading, applying and writing of registry script files against throwaway stores. Most
 * import tests go through Import, which parses a text, applies the resulting changes and renders
 * the key T as dump text, so one string comparison covers names, types, bytes and order. Other
 * tests feed the streaming readers from lambdas, to control where reads are cut and when input
 * ends. The export tests write a tree out, check the bytes or the decoded text, and read it back.
 * reg::LocalMachine() takes no argument, so the PrivateStore in scope decides which store it
 * reaches and has to be declared before the first Import.
 */
#include "tools/reg_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/testsupport/test_support.h"
#include "tools/tests/store_dump.h"
#include "tools/text_codec.h"

namespace corvane::tools {
namespace {

using namespace std::string_literals;
using corvane::testing::PrivateStore;
using corvane::testing::TempDir;
using testing::DumpTree;

// Expects text with bare \n line ends: each \n gets a \r in front whatever precedes it, so text
// that already has CRLF would come out with \r\r\n.
std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Puts the little-endian byte order mark FF FE in front of the encoded text. The line ends are
// converted first, while the text is still 8-bit.
std::string Utf16File(std::string_view text) { return "\xFF\xFE" + EncodeUtf16Le(WithCrLf(text)); }

constexpr std::string_view kV5 = "Windows Registry Editor Version 5.00\n\n";
constexpr std::string_view kV4 = "REGEDIT4\n\n";

// Parses and applies `file` to the private store; answers the store's dump
// of HKLM\T, or the error as "LINE: message".
std::string Import(std::string_view file) {
  RegScript script;
  RegFileError error;
  if (!ParseRegFile(file, script, error)) {
    // A refused file must leave no changes behind, not even those of the lines before the fault,
    // so a caller cannot apply half a file.
    EXPECT_TRUE(script.changes.empty());
    return std::to_string(error.line) + ": " + error.message;
  }
  reg::RegKey root = reg::LocalMachine();
  // Filled in by ApplyRegScript with the file line of the change that failed; it is only read on
  // that path.
  int line = 0;
  if (uint32_t st = ApplyRegScript(root, script, line); st != reg::kSuccess)
    return "apply " + std::to_string(line) + ": " + reg::StatusText(st);
  reg::RegKey key;
  // A missing key gives a text of its own, so a file that applied but left no T cannot be mistaken
  // for one that left T empty, which dumps as "[T]".
  if (reg::RegOpenKey(root, "T", reg::Access::Read, key) != reg::kSuccess) return "<no T>";
  return DumpTree(key, "T");
}

// One key with a value of every type, in both file versions' own forms.
constexpr std::string_view kEveryTypeV5 =
    "[HKEY_LOCAL_MACHINE\\T]\n"
    "\"Root\"=\"C:\\\\Srv\\\\\"\n"
    "@=\"say \\\"hi\\\"\"\n"
    "\"TCP Port\"=dword:00000050\n"
    "\"Order\"=hex:01,00,00,ff\n"
    "\"Path\"=hex(2):25,00,48,00,00,00\n"
    "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
    "\"None\"=hex(0):\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n"
    "\"caf\xC3\xA9\"=\"\xE2\x82\xAC 5\"\n";
// Differs from the version 5 text only in hex(2) and hex(7). There the lists hold UTF-16LE, here
// 8-bit text as it is stored: 25,00,48,00,00,00 in version 5 and 25,48,00 here both end up as
// 254800. The hex: and hex(b) lists are raw data in both versions, so they are written alike.
constexpr std::string_view kEveryTypeV4 =
    "[HKEY_LOCAL_MACHINE\\T]\n"
    "\"Root\"=\"C:\\\\Srv\\\\\"\n"
    "@=\"say \\\"hi\\\"\"\n"
    "\"TCP Port\"=dword:00000050\n"
    "\"Order\"=hex:01,00,00,ff\n"
    "\"Path\"=hex(2):25,48,00\n"
    "\"List\"=hex(7):61,00,62,00,00\n"
    "\"None\"=hex(0):\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n"
    "\"caf\xC3\xA9\"=\"\xE2\x82\xAC 5\"\n";
// Each value is NAME|TYPE|BYTES, with the type in decimal and the bytes in hex, in the order the
// file set them. So hex(b) shows as type 11, the default value has an empty name, and dword
// 00000050 appears as 50000000 because it is stored low byte first. Texts gain a closing NUL: "say
// "hi"" becomes 7361792022686922 and then 00, which the two adjacent literals join to.
constexpr std::string_view kEveryTypeStored =
    "[T]\n"
    "Root|1|433A5C5372765C00\n"
    "|1|73617920226869220"
    "0\n"
    "TCP Port|4|50000000\n"
    "Order|3|010000FF\n"
    "Path|2|254800\n"
    "List|7|6100620000\n"
    "None|0|\n"
    "Big|11|0100000000000000\n"
    "caf\xC3\xA9|1|E282AC203500\n";

// The same content in four encodings must give one and the same stored result, which also shows
// that texts are kept as UTF-8 whatever the file used.
TEST(RegFileImport, EveryValueTypeInEveryEncoding) {
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"version 5, UTF-16LE", Utf16File(std::string(kV5) + std::string(kEveryTypeV5))},
      {"version 5, UTF-8 with BOM", "\xEF\xBB\xBF" + WithCrLf(std::string(kV5) + std::string(kEveryTypeV5))},
      {"version 5, UTF-8, LF only", std::string(kV5) + std::string(kEveryTypeV5)},
      {"REGEDIT4", WithCrLf(std::string(kV4) + std::string(kEveryTypeV4))},
  };
  for (const Case& c : cases) {
    // A new store for each case, so values left by the previous encoding cannot make a later one
    // pass.
    PrivateStore store;
    EXPECT_EQ(Import(c.file), kEveryTypeStored) << c.what;
  }
}

// Covers where blanks, comments and continuations may stand. "Split" continues straight after hex:
// and again before a comma. Its last line has a comment ending in a backslash; if that continued
// the entry, the "After" line would be swallowed, so "After" being stored is the proof. "After"
// also shows that a short dword:2 counts as 00000002.
TEST(RegFileImport, ContinuedHexLinesCommentsAndBlankLines) {
  PrivateStore store;
  EXPECT_EQ(Import(std::string(kV5) + "; the server's key\n"
                                      "\n"
                                      "  [HKEY_LOCAL_MACHINE\\T]  \n"
                                      "\"Bin\"=hex:01,02,\\\n"
                                      "   03,04,\\\n"
                                      "\t05\n"
                                      "\"Word\"=dword:0000001f ; thirty-one\n"
                                      "\"Text\"=\"a;b\"   ; a semicolon inside the text stays\n"
                                      "\"Empty\"=hex:\n"
                                      "\"Split\"=hex:\\\n"
                                      "  0a \\\n"
                                      "  ,0b ; a comment that ends in a backslash continues nothing \\\n"
                                      "\"After\"=dword:2\n"),
            "[T]\n"
            "Bin|3|0102030405\n"
            "Word|4|1F000000\n"
            "Text|1|613B6200\n"
            "Empty|3|\n"
            "Split|3|0A0B\n"
            "After|4|02000000\n");
}

// The imports build on each other in one store. The first also shows that naming
// T\Gone\Deep\Deeper creates the keys between.
TEST(RegFileImport, DeletesKeysWithTheirTreeAndSingleValues) {
  PrivateStore store;
  ASSERT_EQ(Import(std::string(kV5) + "[HKEY_LOCAL_MACHINE\\T]\n\"keep\"=\"1\"\n\"drop\"=\"2\"\n@=\"d\"\n"
                                      "[HKEY_LOCAL_MACHINE\\T\\Gone\\Deep\\Deeper]\n\"x\"=\"y\"\n"
                                      "[HKEY_LOCAL_MACHINE\\T\\Stays]\n"),
            "[T]\nkeep|1|3100\ndrop|1|3200\n|1|6400\n[T\\Gone]\n[T\\Gone\\Deep]\n[T\\Gone\\Deep\\Deeper]\nx|1|7900\n"
            "[T\\Stays]\n");
  // Deleting a key or value that does not exist is no error: NeverThere and "never there" are
  // passed over and the rest of the file still applies. T\Gone goes together with the two levels
  // below it.
  EXPECT_EQ(Import(std::string(kV5) + "[-HKEY_LOCAL_MACHINE\\T\\Gone]\n"
                                      "[-HKEY_LOCAL_MACHINE\\T\\NeverThere]\n"
                                      "[HKEY_LOCAL_MACHINE\\T]\n\"drop\"=-\n@=-\n\"never there\"=-\n"),
            "[T]\nkeep|1|3100\n[T\\Stays]\n");
  // Deleted and made again in one file: the key comes back empty.
  EXPECT_EQ(Import(std::string(kV5) + "[-HKEY_LOCAL_MACHINE\\T]\n[HKLM\\T]\n\"new\"=dword:1\n"),
            "[T]\nnew|4|01000000\n");
}

// Each file has one fault, and the answer must name the line it is on. A [-KEY] line leaves no
// current key, so a value after it is refused just like a value before any key.
TEST(RegFileImport, MalformedFilesAreRefusedWithTheirLine) {
  struct Case {
    // A std::string rather than a C string, because some files hold NUL bytes; the s suffix on
    // those literals keeps what follows the NUL. The last file adds the bytes 00 D8 after
    // encoding, which is the unit D800, a high surrogate with no low one after it. It is added raw
    // because it has no valid UTF-8 form to encode from.
    std::string file;
    std::string expected;  // "LINE: " and the start of the message
  } cases[] = {
      {"", "1: not a registry file"},
      {"REGEDIT5\n[HKLM\\T]\n", "1: not a registry file"},
      {"\n\nWindows Registry Editor Version 4.00\n", "3: not a registry file"},
      {"REGEDIT4\n\n\"a\"=\"b\"\n", "3: a value must follow a [KEY] line"},
      {"REGEDIT4\n[HKLM\\T\n", "2: the key name has no closing ]"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\T]\n", "2: only keys below HKEY_LOCAL_MACHINE"},
      {"REGEDIT4\n[HKLM\\T\\\\U]\n", "2: the key name has an empty part"},
      {"REGEDIT4\n[-HKEY_LOCAL_MACHINE]\n", "2: HKEY_LOCAL_MACHINE itself cannot be deleted"},
      {"REGEDIT4\n[-HKLM\\T]\n\"a\"=\"b\"\n", "3: a value must follow a [KEY] line"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=\"b\n", "3: a quoted text has no closing \""},
      {"REGEDIT4\n[HKLM\\T]\n\"a=\"b\"\n", "3: expected = after the value name"},
      {"REGEDIT4\n[HKLM\\T]\n\"dir\"=\"C:\\Srv\"\n", "3: unknown escape \\S"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\" \"b\"\n", "3: expected = after the value name"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=dword:123456789\n", "3: dword: needs 1 to 8 hex digits"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=dword:\n", "3: dword: needs 1 to 8 hex digits"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=dword:1x\n", "3: unexpected text after the value: x"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=hex:01,zz\n", "3: expected a hex byte"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=hex:100\n", "3: expected a hex byte"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=hex:01,\n", "3: expected a hex byte"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=hex(q):00\n", "3: hex(N): needs a hex type number"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=word:1\n", "3: unknown value data"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=\"b\" c\n", "3: unexpected text after the value: c"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=- x\n", "3: unexpected text after the value: x"},
      {"REGEDIT4\n[HKLM\\T]\nServerRoot=x\n", "3: expected [KEY]"},
      {"Windows Registry Editor Version 5.00\n[HKLM\\T]\n\"a\"=hex(2):41,00,42\n", "3: hex(2): data of a version 5"},
      // A continued entry reports the line that holds the fault.
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=hex:01,\\\n  02,\\\n  0g\n", "5: expected a hex byte"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=hex:01,\\\n", "3: the file ends after a line that continues"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=\"b\"\\\n\"c\"=\"d\"\n", "3: unexpected text after the value: \\"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=dword:1\\\n", "3: unexpected text after the value: \\"},
      {"REGEDIT4\n[HKLM\\T]\n\"a\"=\"b\0\"\n"s, "3: the file holds a NUL character"},
      {"\xFE\xFF\0R"s, "1: UTF-16 big-endian files cannot be read"},
      {Utf16File("REGEDIT4\n[HKLM\\T]\n\"a\"=\"") + "\x00\xD8"s + EncodeUtf16Le("\"\r\n"), "3: the file is not valid"},
  };
  for (const Case& c : cases) {
    PrivateStore store;
    std::string got = Import(c.file);
    // Only the start of the message is compared, so an entry may leave off the wording that
    // follows.
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << "file:\n" << c.file;
  }
}

TEST(RegFileImport, AFailingChangeUndoesTheWholeFile) {
  PrivateStore store;
  ASSERT_EQ(Import("REGEDIT4\n[HKLM\\T]\n\"before\"=\"kept\"\n"), "[T]\nbefore|1|6B65707400\n");
  RegScript script;
  RegFileError error;
  // The parsed part both removes "before" and adds a new key with a value, so the undo has to
  // restore something deleted as well as drop something created.
  ASSERT_TRUE(ParseRegFile("REGEDIT4\n[HKLM\\T]\n\"before\"=-\n[HKLM\\T\\New]\n\"v\"=dword:2\n", script, error));
  // The parser never makes an empty key name; the store refuses one, halfway through the file.
  RegChange bad;
  bad.kind = RegChange::Kind::SetValue;
  bad.keyPath = "T\\\\Broken";
  bad.type = reg::REG_SZ;
  // The parsed changes come from lines up to 5, so getting 99 back can only mean that this
  // appended change is the one reported.
  bad.line = 99;
  script.changes.push_back(bad);
  reg::RegKey root = reg::LocalMachine();
  int line = 0;
  EXPECT_NE(ApplyRegScript(root, script, line), reg::kSuccess);
  EXPECT_EQ(line, 99);
  reg::RegKey key;
  ASSERT_EQ(reg::RegOpenKey(root, "T", reg::Access::Read, key), reg::kSuccess);
  // Equal to the dump before the script: "before" is back with its bytes, and T\New is gone.
  EXPECT_EQ(DumpTree(key, "T"), "[T]\nbefore|1|6B65707400\n");
}

// A reader that hands `bytes` out a few at a time, so lines, UTF-16 units
// and surrogate pairs are cut between reads.
RegByteReader PieceReader(std::string bytes, std::size_t piece) {
  // The lambda owns the bytes and its read position, hence mutable. Once pos reaches the end, the
  // minimum is 0, and that 0 tells the reader that the file has ended. A reader is used up after
  // one pass, so each import needs a new one.
  return [bytes = std::move(bytes), piece, pos = std::size_t{0}](char* buf, std::size_t size) mutable -> long {
    const std::size_t n = std::min({piece, size, bytes.size() - pos});
    std::memcpy(buf, bytes.data() + pos, n);
    pos += n;
    return static_cast<long>(n);
  };
}

TEST(RegFileImport, ReadInPiecesAsTheFileIsAndAFaultLateInItLandsNothing) {
  PrivateStore store;
  reg::RegKey root = reg::LocalMachine();
  // The added character is U+1F600, which takes the surrogate pair D83D DE00 in UTF-16, so small
  // pieces cut through the pair as well as through single units.
  const std::string body = std::string(kV5) + std::string(kEveryTypeV5) + "\"astral\"=\"\xF0\x9F\x98\x80\"\n";
  // Size 1 cuts every unit in half. Size 3 is odd, so the cuts shift: the first read brings the
  // byte order mark and just the low byte of the first letter.
  for (std::size_t piece : {1, 3, 7, 4096}) {
    ImportOutcome outcome = ImportRegFile(root, PieceReader(Utf16File(body), piece));
    EXPECT_TRUE(outcome.ok()) << piece << ": " << outcome.error.line << ": " << outcome.error.message;
    reg::RegKey t;
    ASSERT_EQ(reg::RegOpenKey(root, "T", reg::Access::Read, t), reg::kSuccess);
    std::string astral;
    ASSERT_EQ(reg::QueryString(t, "astral", astral), reg::kSuccess);
    EXPECT_EQ(astral, "\xF0\x9F\x98\x80") << piece;
  }
  // Opens T anew on each call, so it shows the store as it is at that moment, not as seen through
  // a key opened earlier.
  auto dump = [&] {
    reg::RegKey t;
    return reg::RegOpenKey(root, "T", reg::Access::Read, t) == reg::kSuccess ? DumpTree(t, "T") : "<no T>";
  };
  const std::string before = dump();
  std::string faulty = std::string(kV4) + "[HKLM\\T\\Late]\n";
  for (int i = 0; i < 5000; ++i) faulty += "\"v" + std::to_string(i) + "\"=dword:1\n";
  faulty += "\"last\"=dword:xyz\n";
  ImportOutcome outcome = ImportRegFile(root, PieceReader(faulty, 4096));
  EXPECT_EQ(outcome.read, RegReadOutcome::kFaulty);
  EXPECT_EQ(outcome.error.line, 5004);
  EXPECT_EQ(outcome.error.message, "dword: needs 1 to 8 hex digits");
  // T\Late and its values precede the fault in the file, so an import that kept changes as it read
  // would show them here.
  EXPECT_EQ(dump(), before) << "nothing of the faulty file landed";
}

TEST(RegFileImport, AnEndlessLineIsRefusedInsteadOfHeld) {
  std::size_t given = 0;
  const std::string head = "REGEDIT4\n[HKLM\\T]\n\"big\"=hex:";
  // Fills the whole buffer every time and never returns 0, so reading can only stop because the
  // reader gives up. The pattern follows given, which lives outside the lambda, and not i, so the
  // "00," sequence runs on unbroken from one read to the next.
  RegByteReader endless = [&](char* buf, std::size_t size) -> long {
    for (std::size_t i = 0; i < size; ++i, ++given) buf[i] = given < head.size() ? head[given] : "00,"[given % 3];
    return static_cast<long>(size);
  };
  RegFileError error;
  EXPECT_EQ(ReadRegFile(
                endless, [](RegChange&) { return true; }, error),
            RegReadOutcome::kFaulty);
  // The endless list is the third line of the head, and the error names that line although its end
  // was never seen.
  EXPECT_EQ(error.line, 3);
  EXPECT_EQ(error.message, "the line is too long for a registry entry");
  // 64 << 20 is 67,108,864 bytes. given counts what was handed out, so this bounds the input
  // consumed before the refusal.
  EXPECT_LT(given, std::size_t{64} << 20) << "reading stopped near the limit";
}

// A key holding what a quoted text cannot carry as well as ordinary values.
void FillAwkwardTree(const reg::RegKey& root) {
  // ASSERT_EQ returns from the function it stands in, so this helper and the set lambda must both
  // return void. A failure in either is recorded but does not stop the caller.
  reg::RegKey t, sub, deep;
  ASSERT_EQ(reg::RegCreateKey(root, "T", t), reg::kSuccess);
  auto set = [](const reg::RegKey& key, std::string_view name, uint32_t type, std::string_view bytes) {
    ASSERT_EQ(reg::RegSetValue(key, name, type, reinterpret_cast<const uint8_t*>(bytes.data()),
                               static_cast<uint32_t>(bytes.size())),
              reg::kSuccess);
  };
  set(t, "", reg::REG_SZ, "default\0"s);
  set(t, "plain", reg::REG_SZ, "C:\\Srv \"quoted\"\0"s);
  set(t, "na\\me \"q\"", reg::REG_SZ, "x\0"s);
  set(t, "empty", reg::REG_SZ, "\0"s);
  set(t, "no terminator", reg::REG_SZ, "abc"s);
  set(t, "inner nul", reg::REG_SZ, "a\0b\0"s);
  set(t, "two lines", reg::REG_SZ, "line 1\r\nline 2\0"s);
  set(t, "utf-8", reg::REG_SZ, "\xE2\x82\xAC\0"s);
  set(t, "dword", reg::REG_DWORD, "\x50\0\0\0"s);
  set(t, "short dword", reg::REG_DWORD, "\x50"s);
  set(t, "binary", reg::REG_BINARY, std::string(200, '\xAB'));
  set(t, "expand", reg::REG_EXPAND_SZ, "%HOME%\\x\0"s);
  set(t, "multi", reg::REG_MULTI_SZ, "a\0\xC3\xA9\0\0"s);
  set(t, "none", reg::REG_NONE, ""s);
  set(t, "type 99", 99, "\x01\x02"s);
  // Creates three levels in one call. Only the backslash separates, so the last key is named
  // "/private".
  ASSERT_EQ(reg::RegCreateKey(t, "Access\\Basic\\/private", sub), reg::kSuccess);
  set(sub, "Order", reg::REG_BINARY, "\1\0\0\0"s);
  // Starts with the dash that marks a deletion when it follows the opening bracket, and holds
  // closing brackets inside the name, so the reader must not end the name at the first ].
  ASSERT_EQ(reg::RegCreateKey(t, "-dash [and] brackets]", deep), reg::kSuccess);
}

TEST(RegFileExport, RoundTripKeepsEveryByte) {
  // Declared first so that it is destroyed last, after the keys opened on the two store files
  // inside it.
  TempDir dir;
  reg::RegKey first = reg::OpenStoreFile((dir / "first.db").string());
  FillAwkwardTree(first);
  reg::RegKey t;
  ASSERT_EQ(reg::RegOpenKey(first, "T", reg::Access::Read, t), reg::kSuccess);
  std::string bytes, problem;
  ASSERT_TRUE(ExportRegFile(t, "T", bytes, problem)) << problem;

  RegScript script;
  RegFileError error;
  ASSERT_TRUE(ParseRegFile(bytes, script, error)) << error.line << ": " << error.message;
  // Starts as a separate, empty store, so whatever is found in it has come through the exported
  // file.
  reg::RegKey second = reg::OpenStoreFile((dir / "second.db").string());
  int line = 0;
  ASSERT_EQ(ApplyRegScript(second, script, line), reg::kSuccess);
  reg::RegKey t2;
  ASSERT_EQ(reg::RegOpenKey(second, "T", reg::Access::Read, t2), reg::kSuccess);
  // Dumps show type and raw bytes, so a lost terminator, a DWORD of one byte padded to four or a
  // changed type would each show as a difference.
  EXPECT_EQ(DumpTree(t2, "T"), DumpTree(t, "T"));
}

// Fixes the exact text: CRLF line ends, lower-case hex, dword padded to eight digits, values in
// stored order and a blank line after each key. "Long" has 31 bytes to force a line break: its
// first line takes 11 characters of name and prefix, 22 bytes at 3 characters each and the
// backslash, 78 in all; the other 9 bytes follow, indented by two blanks.
TEST(RegFileExport, WritesVersion5LayoutInUtf16) {
  PrivateStore store;
  reg::RegKey root = reg::LocalMachine();
  ASSERT_EQ(
      Import(
          std::string(kV5) +
          "[HKLM\\T]\n\"Root\"=\"C:\\\\Srv\"\n\"Port\"=dword:50\n@=\"d\"\n"
          "\"Path\"=hex(2):25,00,00,00\n"
          "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e\n"
          "[HKLM\\T\\Sub]\n"),
      "[T]\nRoot|1|433A5C53727600\nPort|4|50000000\n|1|6400\nPath|2|2500\n"
      "Long|3|000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E\n[T\\Sub]\n");
  reg::RegKey t;
  ASSERT_EQ(reg::RegOpenKey(root, "T", reg::Access::Read, t), reg::kSuccess);
  std::string bytes, problem;
  ASSERT_TRUE(ExportRegFile(t, "T", bytes, problem)) << problem;
  ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
  std::string text;
  // The byte order mark is checked and cut off first, so the decoded text starts with the header
  // itself.
  ASSERT_TRUE(DecodeUtf16Le(bytes.substr(2), text));
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\T]\r\n"
            "\"Root\"=\"C:\\\\Srv\"\r\n"
            "\"Port\"=dword:00000050\r\n"
            "@=\"d\"\r\n"
            "\"Path\"=hex(2):25,00,00,00\r\n"
            "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
            "  16,17,18,19,1a,1b,1c,1d,1e\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\T\\Sub]\r\n"
            "\r\n");
}

// Every unit of UTF-16LE `bytes` is a character or half of a surrogate pair.
bool IsStrictUtf16Le(std::string_view bytes) {
  // An odd length has half a unit at the end. Refusing it here also keeps the bytes[i + 1] below
  // within range.
  if (bytes.size() % 2 != 0) return false;
  auto unit = [&](std::size_t i) {
    // The casts to unsigned char keep bytes from 80 up from turning negative where char is signed.
    // The low byte comes first: 3D D8 gives D83D.
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const unsigned u = unit(i);
    // A low surrogate met here has no high one before it, since a proper pair is stepped over as a
    // whole below.
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 2 >= bytes.size() || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF) return false;
      // Skips the low half, which the loop's own step would otherwise visit and refuse as
      // unpaired.
      i += 2;
    }
  }
  return true;
}

// Bytes that are not UTF-8 have no UTF-16 form: names and texts holding
// them (from an 8-bit REGEDIT4 file) are read as Latin-1, so the file is
// valid UTF-16LE throughout, also inside its hex(1), hex(2) and hex(7) lists.
TEST(RegFileExport, TextsThatAreNotUtf8AreWrittenAsLatin1) {
  PrivateStore store;
  reg::RegKey root = reg::LocalMachine(), t;
  // The import keeps the 8-bit bytes as they are, valid UTF-8 or not; the conversion happens only
  // on export. "multi" mixes both kinds in one list, E9 and C3 A9, and each is exported as e9,00,
  // so the choice between Latin-1 and UTF-8 is made for each string and not for the whole list.
  ASSERT_EQ(Import("REGEDIT4\n[HKLM\\T]\n\"caf\xE9\"=\"cr\xE8me\"\n\"utf-8\"=\"caf\xC3\xA9\"\n"
                   "\"lines\"=hex(2):e9,0a,00\n\"multi\"=hex(7):e9,00,c3,a9,00,00\n"
                   "[HKLM\\T\\sub\xE9]\n"),
            "[T]\ncaf\xE9|1|6372E86D6500\nutf-8|1|636166C3A900\nlines|2|E90A00\nmulti|7|E900C3A90000\n"
            "[T\\sub\xE9]\n");
  ASSERT_EQ(reg::RegOpenKey(root, "T", reg::Access::Read, t), reg::kSuccess);
  std::string bytes, problem;
  ASSERT_TRUE(ExportRegFile(t, "T", bytes, problem)) << problem;
  ASSERT_TRUE(IsStrictUtf16Le(bytes.substr(2)));
  std::string text;
  ASSERT_TRUE(DecodeUtf16Le(bytes.substr(2), text));
  EXPECT_EQ(text,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\T]\r\n"
            "\"caf\xC3\xA9\"=\"cr\xC3\xA8me\"\r\n"
            "\"utf-8\"=\"caf\xC3\xA9\"\r\n"
            "\"lines\"=hex(2):e9,00,0a,00,00,00\r\n"
            "\"multi\"=hex(7):e9,00,00,00,e9,00,00,00,00,00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\T\\sub\xC3\xA9]\r\n\r\n");
  for (std::size_t at = text.find("hex("); at != std::string::npos; at = text.find("hex(", at + 1)) {
    // Takes the digits between the colon and the end of the line, which is the whole list only
    // because these are short enough not to be continued. Each byte is two digits and a comma,
    // hence steps of 3.
    std::string hex = text.substr(text.find(':', at) + 1, text.find('\r', at) - text.find(':', at) - 1), units;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
      units += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_TRUE(IsStrictUtf16Le(units)) << hex;
  }

  // Read back, such texts are UTF-8; UTF-8 texts come back byte for byte.
  PrivateStore fresh;
  // The decoded text is imported as UTF-8 without a byte order mark. The name and text that were
  // Latin-1 now hold C3 A9 and C3 A8 where they had E9 and E8, so for these the round trip keeps
  // the characters but not the bytes.
  EXPECT_EQ(Import(text),
            "[T]\ncaf\xC3\xA9|1|6372C3A86D6500\nutf-8|1|636166C3A900\nlines|2|C3A90A00\n"
            "multi|7|C3A900C3A90000\n[T\\sub\xC3\xA9]\n");
}

// A line break in a value's data survives the round trip above, but here it is in the value's
// name. The export must then return false and state the reason, rather than write a name split
// over two lines.
TEST(RegFileExport, RefusesNamesThatWouldBreakTheFile) {
  PrivateStore store;
  reg::RegKey root = reg::LocalMachine(), t, odd;
  ASSERT_EQ(reg::RegCreateKey(root, "T", t), reg::kSuccess);
  ASSERT_EQ(reg::SetString(t, "two\nlines", "x"), reg::kSuccess);
  std::string bytes, problem;
  EXPECT_FALSE(ExportRegFile(t, "T", bytes, problem));
  EXPECT_NE(problem.find("line break"), std::string::npos) << problem;
}

}  // namespace
}  // namespace corvane::tools
