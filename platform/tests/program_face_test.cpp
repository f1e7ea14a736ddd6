// The one rule that chooses a program's face, on argv and on a list of words.
#include "platform/program_face.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(ProgramFaceTest, TheFirstWordChoosesTheFace) {
  struct Case {
    std::vector<std::string> words;  // after the program's name
    bool commandLine;
  };
  const Case cases[] = {
      {{"--make"}, true},      {{"--help"}, true},
      {{"-h"}, true},          {{"--mkae", "x"}, true},
      {{"--"}, true},          {{"-platform", "offscreen"}, false},
      {{"-r", "host"}, false}, {{"page.html", "--list"}, false},
      {{"-help"}, false},      {{"-"}, false},
      {{""}, false},           {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"program"};
    for (const std::string& w : c.words) argv.push_back(w.c_str());
    const std::string shown = c.words.empty() ? "(none)" : c.words.front();
    EXPECT_EQ(WantsCommandLineFace(static_cast<int>(argv.size()), argv.data()), c.commandLine) << shown;
    EXPECT_EQ(WantsCommandLineFace(c.words), c.commandLine) << shown;
  }
}

}  // namespace
}  // namespace corvane
