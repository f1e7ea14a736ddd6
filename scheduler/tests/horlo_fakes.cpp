/*
 * Strips time stamps from log bytes so that tests can compare the texts alone.
 */
#include "scheduler/tests/horlo_fakes.h"

namespace corvane::scheduler::testing {

std::vector<std::string> LoggedTexts(const std::string& logBytes) {
  constexpr std::size_t kStampChars = 24;  // "Www Mmm DD HH:MM:SS YYYY"
  std::vector<std::string> texts;
  std::size_t pos = 0;
  while (pos < logBytes.size()) {
    std::size_t end = logBytes.find("\r\n", pos);
    if (end == std::string::npos) end = logBytes.size();
    std::string line = logBytes.substr(pos, end - pos);
    // The text starts at character 26, after the stamp and ": "; a line without that mark, such as
    // the continuation of a multi-line text, is kept whole.
    texts.push_back(line.size() >= kStampChars + 2 && line.compare(kStampChars, 2, ": ") == 0
                        ? line.substr(kStampChars + 2)
                        : line);
    // Steps over "\r\n"; after an unterminated last line it passes the end, which also stops the
    // loop.
    pos = end + 2;
  }
  return texts;
}

}  // namespace corvane::scheduler::testing
