// Splitting a file's text into index words and finding an HTML file's title,
// byte for byte as the server's search expects them. Both read the text in
// pieces, so a file of any size is read through one small buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "indexer/stop_words.h"

namespace corvane::indexer {

inline constexpr std::size_t kMinWordLetters = 3;
inline constexpr std::size_t kMaxWordLetters = 30;
inline constexpr std::size_t kMaxTitleChars = 199;
inline constexpr int kTitleSearchLines = 12;
inline constexpr char kEndOfText = '\x1A';

// The file's text as the index reads it: a byte 0x1A ends it. (The CR of a
// CR LF pair is dropped where it matters, in titles.)
std::string_view TextOf(std::string_view fileBytes);

inline bool IsWordLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The four-state tag/word scanner. Feed the text in pieces, then Finish;
// onWord(lowerCaseWord, SkeinHash(word), emphasis) is called for every
// accepted word.
class WordScanner {
 public:
  explicit WordScanner(const StopWordSet& stopWords) : stopWords_(stopWords) {}

  template <typename OnWord>
  void Feed(std::string_view text, OnWord&& onWord);
  template <typename OnWord>
  void Finish(OnWord&& onWord) {
    if (inWord_) EndWord(onWord);
  }
  int32_t accepted() const { return accepted_; }

 private:
  template <typename OnWord>
  void EndWord(OnWord& onWord);

  const StopWordSet& stopWords_;
  bool inTag_ = false, tagStart_ = false, emphasis_ = false, inWord_ = false;
  char word_[kMaxWordLetters + 1];
  std::size_t length_ = 0;  // letters in the run, also past the buffer
  uint32_t hash_ = 0;
  int32_t accepted_ = 0;
};

template <typename OnWord>
void WordScanner::EndWord(OnWord& onWord) {
  inWord_ = false;
  if (length_ < kMinWordLetters || length_ > kMaxWordLetters) return;
  const std::string_view word(word_, length_);
  if (stopWords_.Contains(word, hash_)) return;
  ++accepted_;
  onWord(word, hash_, emphasis_);
}

template <typename OnWord>
void WordScanner::Feed(std::string_view text, OnWord&& onWord) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (inTag_) {
      if (c != '>') {
        if (tagStart_) {
          if (c == 'h' || c == 't') emphasis_ = true;
          else if (c == '/') emphasis_ = false;
          tagStart_ = false;
        }
        continue;
      }
      inTag_ = false;  // the '>' goes on as a separator
    } else if (c == '<') {
      // A word in progress stays open through the tag and ends at its '>'.
      inTag_ = tagStart_ = true;
      continue;
    }
    if (IsWordLetter(c)) {
      const char lower = static_cast<char>(c | 0x20);
      if (!inWord_) {
        inWord_ = true;
        length_ = 0;
        hash_ = 0;
      }
      if (length_ <= kMaxWordLetters) word_[length_] = lower;
      ++length_;
      hash_ = 31u * hash_ + static_cast<uint32_t>(lower);
    } else if (inWord_) {
      EndWord(onWord);
    }
  }
}

// The whole of `text` at once; answers the number of accepted words.
template <typename OnWord>
int32_t ScanWords(std::string_view text, const StopWordSet& stopWords, OnWord&& onWord) {
  WordScanner scanner(stopWords);
  scanner.Feed(text, onWord);
  scanner.Finish(onWord);
  return scanner.accepted();
}

// The title search of an HTML file: the title tag's contents when the tag
// closes within the first 12 lines, else the fallback (the file name).
class TitleFinder {
 public:
  explicit TitleFinder(std::string_view fallback) : fallback_(fallback) {}
  // Reads more of the text; answers true once the answer is known.
  bool Feed(std::string_view text);
  // The answer, at the end of the text or once Feed said it is known.
  std::string Finish();

 private:
  void EndTag();

  std::string fallback_;
  std::string title_;
  bool done_ = false, found_ = false;
  bool collecting_ = false, inTag_ = false, pendingCr_ = false;
  int lines_ = 0;
  // The tag's last bytes in lower case: enough to spot the title tags.
  static constexpr std::size_t kTailChars = 8;
  char tagTail_[kTailChars] = {};
  std::size_t tailLength_ = 0;
  bool tagHasOpen_ = false, tagHasClose_ = false;
};

// The part of a path after its last '/'.
std::string_view FileNamePart(std::string_view path);

// True for paths the title search applies to: ".htm" or ".HTM" anywhere.
bool LooksLikeHtml(std::string_view path);

// The title of an HTML file from its whole text.
std::string FindHtmlTitle(std::string_view text, std::string_view fallback);

}  // namespace corvane::indexer
