// Splitting a file's text into index words and finding an HTML file's title,
// byte for byte as the server's search expects them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "indexer/stop_words.h"

namespace corvane::indexer {

inline constexpr std::size_t kMinWordLetters = 3;
inline constexpr std::size_t kMaxWordLetters = 30;
inline constexpr std::size_t kMaxTitleChars = 199;
inline constexpr int kTitleSearchLines = 12;

// The file's text as the index reads it: a byte 0x1A ends it. (The CR of a
// CR LF pair is dropped where it matters, in titles.)
std::string_view TextOf(std::string_view fileBytes);

inline bool IsWordLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Scans `text` with the four-state tag/word scanner and calls
// onWord(lowerCaseWord, SkeinHash(word), emphasis) for every accepted word.
// Answers the number of accepted words.
template <typename OnWord>
int32_t ScanWords(std::string_view text, const StopWordSet& stopWords, OnWord&& onWord) {
  bool inTag = false, tagStart = false, emphasis = false, inWord = false;
  char word[kMaxWordLetters + 1];
  std::size_t length = 0;  // letters in the run, also past the buffer
  uint32_t hash = 0;
  int32_t accepted = 0;
  auto endWord = [&] {
    inWord = false;
    if (length < kMinWordLetters || length > kMaxWordLetters) return;
    std::string_view w(word, length);
    if (stopWords.Contains(w, hash)) return;
    ++accepted;
    onWord(w, hash, emphasis);
  };
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (inTag) {
      if (c != '>') {
        if (tagStart) {
          if (c == 'h' || c == 't') emphasis = true;
          else if (c == '/') emphasis = false;
          tagStart = false;
        }
        continue;
      }
      inTag = false;  // the '>' goes on as a separator
    } else if (c == '<') {
      // A word in progress stays open through the tag and ends at its '>'.
      inTag = tagStart = true;
      continue;
    }
    if (IsWordLetter(c)) {
      const char lower = static_cast<char>(c | 0x20);
      if (!inWord) {
        inWord = true;
        length = 0;
        hash = 0;
      }
      if (length <= kMaxWordLetters) word[length] = lower;
      ++length;
      hash = 31u * hash + static_cast<uint32_t>(lower);
    } else if (inWord) {
      endWord();
    }
  }
  if (inWord) endWord();
  return accepted;
}

// The part of a path after its last '/'.
std::string_view FileNamePart(std::string_view path);

// True for paths the title search applies to: ".htm" or ".HTM" anywhere.
bool LooksLikeHtml(std::string_view path);

// The title of an HTML file from its text: the title tag's contents when the
// tag closes within the first 12 lines, else `fallback`.
std::string FindHtmlTitle(std::string_view text, std::string_view fallback);

}  // namespace corvane::indexer
