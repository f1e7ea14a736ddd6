// Word splitting, stop words and titles: what the server's search will find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indexer/stop_words.h"
#include "indexer/word_scanner.h"

namespace corvane::indexer {
namespace {

struct Word {
  std::string text;
  bool emphasis;
  bool operator==(const Word&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Word& w) { return os << w.text << (w.emphasis ? "(E)" : ""); }

std::vector<Word> Scan(std::string_view fileBytes, int32_t* accepted = nullptr) {
  static const StopWordSet stopWords;
  std::vector<Word> words;
  const int32_t n = ScanWords(TextOf(fileBytes), stopWords, [&](std::string_view w, uint32_t hash, bool emphasis) {
    EXPECT_EQ(hash, SkeinHash(w));
    words.push_back({std::string(w), emphasis});
  });
  if (accepted) *accepted = n;
  return words;
}

TEST(StopWordSetTest, HashesBytesAsSigned) {
  EXPECT_EQ(SkeinHash(""), 0u);
  EXPECT_EQ(SkeinHash("ab"), 31u * 97u + 98u);
  // 0xE9 counts as -23.
  EXPECT_EQ(SkeinHash("\xE9"), static_cast<uint32_t>(-23));
  EXPECT_EQ(SkeinHash("a\xE9"), 31u * 97u - 23u);
}

TEST(StopWordSetTest, HoldsEveryListedWordAndNothingElse) {
  const StopWordSet set;
  ASSERT_EQ(StopWordSet::Words().size(), 324u);
  for (std::string_view word : StopWordSet::Words()) EXPECT_TRUE(set.Contains(word)) << word;
  for (std::string_view word : {"alpha", "index", "thes", "yourselve", "The", "", "zz"})
    EXPECT_FALSE(set.Contains(word)) << word;
}

TEST(ScanWordsTest, SplitsAndFiltersWords) {
  const std::string run30(30, 'q'), run31(31, 'q');
  struct Case {
    std::string bytes;
    std::vector<std::string> words;
  } cases[] = {
      {"Abc1def", {"abc", "def"}},
      {"don't", {}},                        // don is a stop word, t too short
      {"The cat THE Cat", {"cat", "cat"}},  // stop words after lower-casing
      {run30, {run30}},
      {run31, {}},  // one word of 31 letters, not accepted
      {run31 + " abc", {"abc"}},
      {"abc ab a", {"abc"}},
      {"alpha beta", {"alpha", "beta"}},  // no line end at the end
      {"caf\xE9ine", {"caf", "ine"}},
      {"zeta\xFFzeta", {"zeta", "zeta"}},
      {"alpha\x1A"
       "beta",
       {"alpha"}},  // 0x1A ends the text
      {"red\r\ngreen\nblue", {"red", "green", "blue"}},
      {"x9y_zzz-www", {"zzz", "www"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    int32_t accepted = -1;
    std::vector<std::string> texts;
    for (const Word& w : Scan(c.bytes, &accepted)) texts.push_back(w.text);
    EXPECT_EQ(texts, c.words) << c.bytes;
    EXPECT_EQ(accepted, static_cast<int32_t>(c.words.size())) << c.bytes;
  }
}

TEST(ScanWordsTest, TagsSetAndClearEmphasis) {
  struct Case {
    std::string bytes;
    std::vector<Word> words;
  } cases[] = {
      // world ends at the '>' of the closing tag, after its '/' cleared emphasis
      {"<title>Hello World</title>", {{"hello", true}, {"world", false}}},
      {"<TITLE>Upper Case</TITLE>", {{"upper", false}, {"case", false}}},
      {"<h1>big</h1> small", {{"big", false}, {"small", false}}},
      {"<h1>big news</h1>", {{"big", true}, {"news", false}}},
      {"<hr>ocean <b>bold</b> river", {{"ocean", true}, {"bold", false}, {"river", false}}},
      // a word stays open through a tag and ends at its '>'
      {"alpha<t>beta", {{"alpha", true}, {"beta", true}}},
      {"<td>cell<a href=x>link</a>", {{"cell", true}, {"link", false}}},
      // tag text is not scanned for words; '>' inside a tag closes it
      {"<p class=\"hidden words\">shown", {{"shown", false}}},
      {"<html\n>body", {{"body", true}}},
      // '<' inside a tag is consumed by it
      {"<<h>>ocean", {{"ocean", false}}},
      {"<table><tr><td>grid", {{"grid", true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.bytes), c.words) << c.bytes;
}

TEST(TitleTest, FindsTheTitleWithinTwelveLines) {
  const std::string name = "page.html";
  const std::string eleven(11, '\n'), twelve(12, '\n');
  const std::string long250(250, 'x');
  struct Case {
    std::string bytes;
    std::string title;
  } cases[] = {
      {"<html><title>My Page</title>", "My Page"},
      {"<title>A <b>B</b></title>", "A "},  // the bold tag stops collecting
      {"<TITLE>Upper</TITLE>", "Upper"},
      {"<title></title>", ""},  // empty, not the fallback
      {"<title>one<b>two</b><title>three</title>", "onethree"},
      {eleven + "<title>Late</title>", "Late"},
      {twelve + "<title>Too late</title>", name},
      {"<title>open" + twelve + "</title>", name},  // unclosed within 12 lines
      {"<title>Two\r\nLines</title>", "Two Lines"},
      {"<title>Lone\rCR</title>", "Lone\rCR"},                     // only the CR of a CR LF pair goes
      {"<a" + twelve + "><title>Tag lines</title>", "Tag lines"},  // line ends in tags do not count
      {"<title>" + long250 + "</title>", long250.substr(0, 199)},
      {"<title>cut at \x1A</title>", name},
      {"<title>no end", name},
      {"<title>in tag <b", name},
      {"no title at all", name},
      {"", name},
      {"<title lang=en>Attr</title>", ""},  // only the bare tag starts collecting
  };
  for (const Case& c : cases) EXPECT_EQ(FindHtmlTitle(TextOf(c.bytes), name), c.title) << c.bytes;
}

// Files are read in pieces: a piece may end anywhere, inside a word, a tag or a CR LF pair.
TEST(PiecewiseReadingTest, EverySplitGivesTheWholeTextsAnswers) {
  static const StopWordSet stopWords;
  const std::string texts[] = {
      "<html><head><TITLE>Split\r\nTitle</TITLE></head><body>alpha<t>beta gamma</body>",
      "<title>A\rB <b>bold</b></title> words here\r\n",
      "<a\n\n\n\n\n\n\n\n\n\n\n\n><title>Late</title>",
      "\n\n\n\n\n\n\n\n\n\n\n<title>Edge</title>",
      "<ti<title>tle>Odd</title>" + std::string(40, 'q') + " tail",
  };
  for (const std::string& text : texts) {
    std::vector<std::string> whole;
    ScanWords(text, stopWords,
              [&](std::string_view w, uint32_t, bool e) { whole.push_back(std::string(w) + (e ? "!" : "")); });
    const std::string wholeTitle = FindHtmlTitle(text, "fallback");
    for (std::size_t a = 0; a <= text.size(); ++a) {
      for (std::size_t b = a; b <= text.size(); b += 3) {
        const std::string_view pieces[] = {std::string_view(text).substr(0, a), std::string_view(text).substr(a, b - a),
                                           std::string_view(text).substr(b)};
        std::vector<std::string> words;
        auto onWord = [&](std::string_view w, uint32_t, bool e) { words.push_back(std::string(w) + (e ? "!" : "")); };
        WordScanner scanner(stopWords);
        TitleFinder title("fallback");
        bool known = false;
        for (std::string_view piece : pieces) {
          scanner.Feed(piece, onWord);
          if (!known) known = title.Feed(piece);
        }
        scanner.Finish(onWord);
        ASSERT_EQ(words, whole) << text << " split at " << a << "," << b;
        ASSERT_EQ(title.Finish(), wholeTitle) << text << " split at " << a << "," << b;
      }
    }
  }
}

TEST(TitleTest, OnlyHtmlPathsAreSearched) {
  struct Case {
    std::string path;
    bool html;
  } cases[] = {{"/d/a.html", true}, {"/d/a.htm", true},     {"/d/A.HTM", true},   {"/d/a.Htm", false},
               {"/d/a.txt", false}, {"/d.htm/a.txt", true}, {"/d/a.shtml", false}};
  for (const Case& c : cases) EXPECT_EQ(LooksLikeHtml(c.path), c.html) << c.path;
  EXPECT_EQ(FileNamePart("/srv/htdocs/notes.txt"), "notes.txt");
  EXPECT_EQ(FileNamePart("plain"), "plain");
}

}  // namespace
}  // namespace corvane::indexer
