// The bytes of the index file: numbers, ranks, text mode, and the tables
// behind them; and reading a file back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "indexer/index_reader.h"
#include "indexer/index_tables.h"
#include "indexer/skein_format.h"
#include "indexer/stop_words.h"

namespace corvane::indexer {
namespace {

// Pins down the bytes of the index file and the tables they come from, then reads such bytes back.
// The first tests cover number encoding, line ends, ranks and file numbers, the next ones the word
// totals and the word table, partly against slow but simple reference versions. The reader tests
// decode SmallIndex, a file built by hand, and then damaged or shortened files. The halves share
// the rule that no file number or rank is a multiple of 128, since its last digit would be the
// zero byte that ends a word record.
std::string Encoded(uint32_t n) {
  std::string out;
  AppendEncodedNumber(out, n);
  return out;
}

// Digits are base 128 with the highest first; all but the last carry the high bit, and 0x80 closes
// the number. So 300 = 2 * 128 + 44 becomes 82 2C 80. A digit equal to a line feed gains a
// carriage return, which makes the number 10 three bytes long.
TEST(NumberEncodingTest, WritesBase128WithTheEndByte) {
  struct Case {
    uint32_t number;
    std::string bytes;
  } cases[] = {
      {1, "\x01\x80"},
      {127, "\x7F\x80"},
      {129, "\x81\x01\x80"},
      {300, "\x82\x2C\x80"},
      {11609, "\xDA\x59\x80"},
      {58045, "\x83\xC5\x3D\x80"},
      {16385, std::string("\x81\x80\x01\x80", 4)},  // a zero digit in the middle
      {10, "\x0D\x0A\x80"},                         // 0x0A goes through text mode
      {13, "\x0D\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encoded(c.number), c.bytes) << c.number;
}

// A carriage return already in front of a line feed does not count, so CR LF turns into CR CR LF.
// The string and single-character forms add to the same output by the same rule.
TEST(TextModeTest, EveryLineFeedGetsACarriageReturn) {
  std::string out;
  AppendTextMode(out, std::string_view("a\nb\r\n\n"));
  AppendTextMode(out, '\n');
  AppendTextMode(out, 'z');
  EXPECT_EQ(out, "a\r\nb\r\r\n\r\n\r\nz");
}

// The order of the steps shows in the numbers. The value is cut to an integer and raised to at
// least 1, then multiplied by 5 for emphasis, and a multiple of 128 goes up by one last. So
// 11609.44 gives 11609 * 5 = 58045, and 900 words give 128 * 5 = 640, then 641, not 129 * 5 = 645.
TEST(RankTest, FollowsTheRankRules) {
  struct Case {
    // The rank is divided by fileCount, so a word found in more files weighs less: 11609 for one
    // file becomes 5804 for two.
    int32_t count, fileCount, fileWords;
    bool emphasis;
    int32_t rank;
  } cases[] = {
      {1, 1, 10, false, 11609},                            // (ln 5 + 10) / 10 * 10000 = 11609.44
      {1, 1, 10, true, 58045},  {3, 1, 10, false, 11609},  // counts below 5 count as 5
      {5, 1, 10, false, 11609}, {6, 1, 10, false, 11791},  // (ln 6 + 10) / 10 * 10000 = 11791.76
      {1, 2, 10, false, 5804},  {1, 1, 200000, false, 1},  // below 1
      {1, 1, 200000, true, 5},  {1, 1, 900, false, 129},   // 128 is a multiple of 128
      {1, 1, 900, true, 641},                              // 640 = 5 x 128
      {1, 1, 1, false, 116094},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RankOf(c.count, c.fileCount, c.fileWords, c.emphasis), c.rank)
        << c.count << " " << c.fileCount << " " << c.fileWords << " " << c.emphasis;
}

// The slow reference: print with six decimals, then read the digits before the point, where
// strtoll stops. The largest double prints 309 digits before the point, so 400 bytes are enough.
int64_t PrintedIntegerPart(double v) {
  char text[400];
  std::snprintf(text, sizeof text, "%.6f", v);
  return std::strtoll(text, nullptr, 10);
}

// Rounding to six decimals comes before the cut: 41.9999996 prints as 42.000000 and gives 42,
// while 41.9999994 prints as 41.999999 and gives 41.
TEST(RankTest, SixDecimalRoundingCarriesIntoTheIntegerPart) {
  EXPECT_EQ(IntegerPartAtSixDecimals(41.9999996), 42);
  EXPECT_EQ(IntegerPartAtSixDecimals(41.9999994), 41);
  EXPECT_EQ(IntegerPartAtSixDecimals(0.9999999), 1);
  EXPECT_EQ(IntegerPartAtSixDecimals(7.5), 7);
  // The shortcut agrees with printing on values of every size, near-integers included.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(0.0, 300000.0);
  for (int i = 0; i < 200000; ++i) {
    double v = value(random);
    // Every second value is moved to just below an integer, by gaps from 2^-1 down to 2^-39.
    // Carrying starts at a gap of about 0.0000005, so 2^-19 stays below the integer and 2^-21
    // rounds up to it; both sides of the limit are tried.
    if (i % 2 == 0) v = std::floor(v) + 1.0 - std::ldexp(1.0, -static_cast<int>(i % 40) - 1);
    ASSERT_EQ(IntegerPartAtSixDecimals(v), PrintedIntegerPart(v)) << v;
  }
}

TEST(FileNumberTest, SkipsMultiplesOf128) {
  FileNumberCounter counter;
  std::vector<int32_t> numbers;
  // 260 numbers are enough to pass both 128 and 256.
  for (int i = 0; i < 260; ++i) numbers.push_back(counter.Next());
  EXPECT_EQ(numbers[0], 1);
  EXPECT_EQ(numbers[126], 127);  // the 127th file
  EXPECT_EQ(numbers[127], 129);  // the 128th
  EXPECT_EQ(numbers[253], 255);
  EXPECT_EQ(numbers[254], 257);
  for (int32_t n : numbers) EXPECT_NE(n % 128, 0);
  // Numbering starts over at 1, so one counter can serve another run.
  counter.Reset();
  EXPECT_EQ(counter.Next(), 1);
}

TEST(FileWordTotalsTest, KeepsEveryNumberApartAcrossChains) {
  FileWordTotals totals;
  EXPECT_EQ(totals.Get(5), 0);
  // A plain map as the model. Two of every three numbers are never stored and must read as 0,
  // which shows up a lookup that returns a neighbour's total.
  std::map<int32_t, int32_t> expected;
  for (int32_t n = 1; n < 5000; n += 3) {
    totals.Set(n, n * 7 + 1);
    expected[n] = n * 7 + 1;
  }
  // File 4 already holds 4 * 7 + 1 = 29 from the loop, so the two stores replace an existing entry
  // twice.
  totals.Set(4, 99);
  totals.Set(4, 100);  // a second store replaces the first
  expected[4] = 100;
  for (int32_t n = 0; n < 5000; ++n) {
    auto it = expected.find(n);
    ASSERT_EQ(totals.Get(n), it == expected.end() ? 0 : it->second) << n;
  }
  totals.Clear();
  EXPECT_EQ(totals.Get(4), 0);
}

TEST(WordTableTest, RecordsOccurrencesAndFileCounts) {
  WordTable table;
  // The caller supplies the hash, which has to be SkeinHash of the same word for Find to reach the
  // entry.
  auto record = [&](std::string_view w, int32_t file, bool emphasis) { table.Record(w, SkeinHash(w), file, emphasis); };
  record("river", 1, true);
  record("river", 1, false);  // same file: count only, emphasis kept
  record("river", 2, true);   // new file with emphasis: file count unchanged
  record("river", 3, false);  // new file without: file count raised
  record("ocean", 3, false);
  const WordEntry* river = table.Find("river");
  ASSERT_NE(river, nullptr);
  // Three files hold river but the count is 2: the first file makes it 1, the second brings
  // emphasis and leaves it, the third has none and raises it.
  EXPECT_EQ(river->fileCount, 2);
  // Each occurrence is file number, count and emphasis. File 1 has a count of 2 and stays
  // emphasized although its second mention was plain.
  EXPECT_EQ(river->Occurrences(), (std::vector<WordOccurrence>{{1, 2, true}, {2, 1, true}, {3, 1, false}}));
  EXPECT_EQ(table.Find("ocean")->fileCount, 1);
  EXPECT_EQ(table.Find("lake"), nullptr);
}

// The order the index lists words in, made the long way: an unbalanced
// search tree on the text, walked in order.
struct TreeNode {
  std::string text;
  std::unique_ptr<TreeNode> left, right;
};

// Takes the owning link by reference, so a new node is placed straight into the empty link where
// the search ended.
void Insert(std::unique_ptr<TreeNode>& node, const std::string& text) {
  if (!node) {
    node = std::make_unique<TreeNode>(TreeNode{text, nullptr, nullptr});
    return;
  }
  // A repeated word adds no node, which lets the tree's size stand for the number of distinct
  // words.
  if (text == node->text) return;
  Insert(text < node->text ? node->left : node->right, text);
}

// Left, node, right gives ascending order by the same string comparison that Insert uses.
void Walk(const TreeNode* node, std::vector<std::string>& out) {
  if (!node) return;
  Walk(node->left.get(), out);
  out.push_back(node->text);
  Walk(node->right.get(), out);
}

TEST(WordTableTest, ListsWordsInTheSearchTreeOrder) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> letter('a', 'z'), length(3, 9);
  WordTable table;
  std::unique_ptr<TreeNode> tree;
  for (int i = 0; i < 20000; ++i) {  // enough to make the hash index grow several times
    std::string word(static_cast<std::size_t>(length(random)), 'a');
    // The remainder leaves only the letters a to f. At length 3 there are just 216 possible words,
    // so many are recorded again and again.
    for (char& c : word) c = static_cast<char>(letter(random) % 6 + 'a');  // few letters: many repeats
    // Fifty words go to each file, so file numbers climb from 1 to 400 and the same word turns up
    // in many files.
    table.Record(word, SkeinHash(word), i / 50 + 1, false);
    Insert(tree, word);
  }
  std::vector<std::string> walked;
  Walk(tree.get(), walked);
  std::vector<std::string> listed;
  for (const WordEntry* entry : table.InOrder()) listed.push_back(entry->text);
  EXPECT_EQ(listed, walked);
  // Compares the table's own count with the distinct words, so an entry doubled while the table
  // grows would show.
  EXPECT_EQ(table.size(), walked.size());
}

// --- reading back -----------------------------------------------------------

const std::string kZeros = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";

// Holds alpha in files 1 and 10 with ranks 11609 and 58045, and zebra in file 129 with rank 127. A
// zero byte ends each record and is added separately, because a plain literal would stop there.
// The number 10 is stored with its added carriage return, and the first title has bare quotes.
std::string SmallIndex() {
  return "# SKEIN format 1.0\r\n"
         "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\r\n" +
         std::string("alpha:\x01\x80\xDA\x59\x80\x0D\x0A\x80\x83\xC5\x3D\x80", 18) + std::string(1, '\0') +
         std::string("zebra:\x81\x01\x80\x7F\x80", 11) + std::string(1, '\0') +
         "# SKEIN files\r\n"
         "http://www.example.com/a.html \"Say \"hi\"\" 120\r\n"
         "/srv/b.txt \"\" -1\r\n";
}

TEST(IndexReaderTest, DecodesEverySection) {
  DecodedIndex index;
  std::string error;
  ASSERT_TRUE(DecodeIndexFile(SmallIndex(), index, error)) << error;
  EXPECT_EQ(index.letterCounts[0], 1);
  EXPECT_EQ(index.letterCounts[25], 1);
  ASSERT_EQ(index.words.size(), 2u);
  EXPECT_EQ(index.words[0].text, "alpha");
  ASSERT_EQ(index.words[0].postings.size(), 2u);
  EXPECT_EQ(index.words[0].postings[0].fileNumber, 1u);
  EXPECT_EQ(index.words[0].postings[0].rank, 11609u);
  // Stored as 0D 0A 80; the reader has to drop the carriage return to get 10 back.
  EXPECT_EQ(index.words[0].postings[1].fileNumber, 10u);
  EXPECT_EQ(index.words[0].postings[1].rank, 58045u);
  EXPECT_EQ(index.words[1].postings[0].fileNumber, 129u);
  ASSERT_EQ(index.files.size(), 2u);
  EXPECT_EQ(index.files[0].url, "http://www.example.com/a.html");
  EXPECT_EQ(index.files[0].title, "Say \"hi\"");
  EXPECT_EQ(index.files[0].size, 120);
  // The file lines carry no number, so the reader gives them one by position, starting at 1.
  EXPECT_EQ(index.files[1].fileNumber, 2u);
  EXPECT_EQ(index.files[1].size, -1);

  std::ostringstream printed;
  PrintDecodedIndex(index, printed);
  EXPECT_EQ(printed.str(),
            "letters a=1 b=0 c=0 d=0 e=0 f=0 g=0 h=0 i=0 j=0 k=0 l=0 m=0 n=0 o=0 p=0 q=0 r=0 s=0 t=0 u=0 v=0 w=0 "
            "x=0 y=0 z=1\n"
            "word alpha 1:11609 10:58045\n"
            "word zebra 129:127\n"
            "file 1 http://www.example.com/a.html \"Say \"hi\"\" 120\n"
            "file 2 /srv/b.txt \"\" -1\n");
}

// Heading, 26 counts and the files line are the least a good file has; neither words nor file
// lines are required.
TEST(IndexReaderTest, TheEmptyIndexDecodes) {
  DecodedIndex index;
  std::string error;
  ASSERT_TRUE(DecodeIndexFile("# SKEIN format 1.0\r\n" + kZeros + "\r\n# SKEIN files\r\n", index, error)) << error;
  EXPECT_TRUE(index.words.empty());
  EXPECT_TRUE(index.files.empty());
}

TEST(IndexReaderTest, RejectsMalformedFilesWithTheirPlace) {
  const std::string head = "# SKEIN format 1.0\r\n" + kZeros + "\r\n";
  struct Case {
    std::string bytes;
    // Only a part of the message, looked up with find, so a case can leave out the byte position.
    std::string error;
  } cases[] = {
      {"", "not an index file"},
      {"<html>\r\n", "not an index file"},
      {"# SKEIN format 1.0\r\n0 0 0\r\n", "26 numbers"},
      {"# SKEIN format 1.0\r\n" + kZeros + " 0\r\n", "26 numbers"},
      {"# SKEIN format 1.0\r\n" + kZeros, "truncated letter count line"},
      {"# SKEIN format 1.0\r\nx" + kZeros.substr(1) + "\r\n", "bad letter count"},
      {head + "alpha", "truncated word record at byte 73"},
      {head + "alpha:", "truncated word record"},
      {head + "alpha:\x01", "truncated number"},
      {head + "alpha:\x01\x80\x81", "truncated number"},
      {head + "alpha:\x01\x7F", "not followed by 0x80"},
      {head + "alpha:\x81\x82\x83\x84\x85\x86\x01\x80", "number too long"},
      {head + "Alpha:", "bad character in a word at byte 73"},
      {head + ":\x01\x80", "empty word"},
      {head + std::string("alpha:\x01\x80\x01\x80", 10) + std::string(1, '\0'), "no \"# SKEIN files\" line"},
      {head + "# SKEIN files\r\nhttp://x/a.html \"T\" 1", "truncated file line"},
      {head + "# SKEIN files\r\nhttp://x/a.html T 1\r\n", "malformed file line"},
      {head + "# SKEIN files\r\nhttp://x/a.html \"T\" big\r\n", "malformed file line"},
  };
  for (const Case& c : cases) {
    DecodedIndex index;
    std::string error;
    EXPECT_FALSE(DecodeIndexFile(c.bytes, index, error)) << c.bytes;
    EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error << " for: " << c.bytes;
  }
}

TEST(IndexReaderTest, EveryCutOfAGoodFileIsRejectedOrWhole) {
  const std::string whole = SmallIndex();
  const std::string filesLine = "# SKEIN files\r\n";
  // The position just after the files heading. A cut here is already a good file, with an empty
  // list.
  const std::size_t filesEnd = whole.find(filesLine) + filesLine.size();
  // Two cuts should decode: the one at filesEnd and the one after the a.html line. The full length
  // is not tried, as DecodesEverySection covers it. Testing n against filesEnd first also keeps n
  // - 2 from wrapping round at 0 and 1.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    DecodedIndex index;
    std::string error;
    const bool ok = DecodeIndexFile(std::string_view(whole).substr(0, n), index, error);
    // A cut right after a whole line of the file list is itself a good file.
    const bool lineBoundary = n >= filesEnd && whole.compare(n - 2, 2, "\r\n") == 0;
    EXPECT_EQ(ok, lineBoundary) << n << ": " << error;
    if (!ok) {
      // A rejected file must give a reason, since --dump has nothing else to print.
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace corvane::indexer
