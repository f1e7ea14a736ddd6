#include "indexer/word_scanner.h"

#include <algorithm>

namespace corvane::indexer {

namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
  auto it = std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(), [](char a, char b) {
    const auto ua = static_cast<unsigned char>(a);
    return (ua >= 'A' && ua <= 'Z' ? static_cast<char>(ua | 0x20) : a) == b;
  });
  return it != text.end();
}

}  // namespace

std::string_view TextOf(std::string_view fileBytes) {
  const std::size_t end = fileBytes.find('\x1a');
  return end == std::string_view::npos ? fileBytes : fileBytes.substr(0, end);
}

std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool LooksLikeHtml(std::string_view path) {
  return path.find(".htm") != std::string_view::npos || path.find(".HTM") != std::string_view::npos;
}

std::string FindHtmlTitle(std::string_view text, std::string_view fallback) {
  std::string title;
  bool collecting = false;
  int lines = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    char c = text[i++];
    // Text mode: the CR of a CR LF pair is not part of the text.
    if (c == '\r' && i < n && text[i] == '\n') c = text[i++];
    if (c == '\n') ++lines;
    if (c == '<') {
      const std::size_t close = text.find('>', i);
      if (close == std::string_view::npos) break;
      const std::string_view tag = text.substr(i - 1, close - i + 2);
      i = close + 1;
      if (ContainsIgnoringCase(tag, "</title>")) {
        std::replace(title.begin(), title.end(), '\n', ' ');
        return title;
      }
      collecting = ContainsIgnoringCase(tag, "<title>");
    } else if (collecting && title.size() < kMaxTitleChars) {
      title += c;
    }
    if (lines >= kTitleSearchLines) break;
  }
  return std::string(fallback);
}

}  // namespace corvane::indexer
