/*
 * Cuts text at its end mark, examines paths, and searches HTML for a title one character at a
 * time. Feed switches between text and tag mode, and EndTag decides at each '>' whether to collect
 * or stop. The state lives in members, so a tag or CR LF pair may be split between pieces.
 */
#include "indexer/word_scanner.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace corvane::indexer {

namespace {
constexpr std::string_view kOpenTitle = "<title>";
constexpr std::string_view kCloseTitle = "</title>";

bool EndsWith(std::string_view text, std::string_view end) {
  // The size test comes first because the unsigned subtraction would wrap on a shorter text.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
}  // namespace

std::string_view TextOf(std::string_view fileBytes) {
  const std::size_t end = fileBytes.find(kEndOfText);
  return end == std::string_view::npos ? fileBytes : fileBytes.substr(0, end);
}

std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool LooksLikeHtml(std::string_view path) {
  // ".html" matches too, but mixed case such as ".Htm" does not.
  return path.find(".htm") != std::string_view::npos || path.find(".HTM") != std::string_view::npos;
}

void TitleFinder::EndTag() {
  inTag_ = false;
  if (tagHasClose_) {
    found_ = done_ = true;
    return;
  }
  // Any other tag stops the collecting: "<title>A<b>B</b></title>" gives "A".
  collecting_ = tagHasOpen_;
}

bool TitleFinder::Feed(std::string_view text) {
  for (std::size_t i = 0; i < text.size() && !done_; ++i) {
    char c = text[i];
    if (inTag_) {
      // A tag runs up to its '>'; its line ends are not counted.
      if (tailLength_ == kTailChars) {
        // Drops the oldest character; eight are enough for "</title>".
        std::copy(tagTail_ + 1, tagTail_ + kTailChars, tagTail_);
        --tailLength_;
      }
      tagTail_[tailLength_++] = AsciiLowerChar(c);
      const std::string_view tail(tagTail_, tailLength_);
      tagHasOpen_ = tagHasOpen_ || EndsWith(tail, kOpenTitle);
      tagHasClose_ = tagHasClose_ || EndsWith(tail, kCloseTitle);
      if (c == '>') EndTag();
    } else {
      // Text mode: the CR of a CR LF pair is not part of the text.
      if (pendingCr_) {
        pendingCr_ = false;
        // A lone CR is kept, once the next character shows it was not part of a pair.
        if (c != '\n' && collecting_ && title_.size() < kMaxTitleChars) title_ += '\r';
      }
      if (c == '\r') {
        pendingCr_ = true;
        continue;
      }
      if (c == '\n') ++lines_;
      if (c == '<') {
        inTag_ = true;
        tagTail_[0] = '<';
        tailLength_ = 1;
        tagHasOpen_ = tagHasClose_ = false;
      } else if (collecting_ && title_.size() < kMaxTitleChars) {
        title_ += c;
      }
    }
    // Reaching the limit leaves found_ false, so Finish answers the fallback even if part of a
    // title was collected.
    if (!inTag_ && lines_ >= kTitleSearchLines) done_ = true;
  }
  return done_;
}

std::string TitleFinder::Finish() {
  if (!found_) return fallback_;
  std::replace(title_.begin(), title_.end(), '\n', ' ');
  return title_;
}

std::string FindHtmlTitle(std::string_view text, std::string_view fallback) {
  TitleFinder finder(fallback);
  finder.Feed(text);
  return finder.Finish();
}

}  // namespace corvane::indexer
