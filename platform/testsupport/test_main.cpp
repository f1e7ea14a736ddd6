// The main of every test program: applies the environment the build compiled
// into the program, then runs the cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

extern const char* const kCorvaneTestEnvironment[];

int main(int argc, char** argv) {
  for (const char* const* entry = kCorvaneTestEnvironment; *entry; ++entry) {
    std::string text = *entry;
    std::size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    setenv(text.substr(0, eq).c_str(), text.c_str() + eq + 1, 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
