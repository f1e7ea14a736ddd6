// The main of every test program: applies the environment the build compiled
// into the program, then runs the cases.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

extern const char* const kCorvaneTestEnvironment[];

int main(int argc, char** argv) {
  for (const char* const* entry = kCorvaneTestEnvironment; *entry; ++entry) {
    std::string text = *entry;
    std::size_t eq = text.find('=');
    if (eq == std::string::npos) continue;
    setenv(text.substr(0, eq).c_str(), text.c_str() + eq + 1, 1);
  }
  // Without a runtime folder Qt makes /tmp/runtime-USER and leaves it there:
  // the tests get a private one, removed when they end.
  std::filesystem::path runtime;
  const char* given = std::getenv("XDG_RUNTIME_DIR");
  if (given == nullptr || *given == '\0') {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvane-runtime-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      runtime = pattern;
      setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  std::error_code ignored;
  if (!runtime.empty()) std::filesystem::remove_all(runtime, ignored);
  return status;
}
