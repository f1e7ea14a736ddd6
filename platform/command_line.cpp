/*
 * Joins arguments into one line and splits lines into words by two different rules:
 * SplitCommandLine knows only spaces and caps length and word count, while SplitProgramCommand
 * honours double quotes and splits at other whitespace too.
 */
#include "platform/command_line.h"

#include <cctype>

namespace corvane {

std::string JoinArgv(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    line += argv[i];
  }
  return line;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::string_view text = commandLine.substr(0, kMaxCommandLineChars);
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size() && words.size() < kMaxCommandLineWords) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) break;
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

std::vector<std::string> SplitProgramCommand(std::string_view commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : commandLine) {
    // The quote mark is dropped but starts a word, so an empty pair gives an empty word and a"b
    // c"d gives ab cd. An unclosed quote runs to the end of the line.
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace corvane
