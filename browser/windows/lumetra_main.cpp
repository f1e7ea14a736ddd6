#include "browser/windows/lumetra_main.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "browser/report.h"
#include "browser/startup.h"
#include "platform/command_line.h"
#include "sitemodel/app_state.h"

namespace corvane {

namespace {

constexpr std::string_view kWindowFaceMissing =
    "lumetra: the window face is not available in this build; use lumetra --report (see lumetra --help)";

// Takes the face's switch out of the words; answers whether it was there.
bool TakeSwitch(std::vector<std::string>& words, std::string_view word) {
  const auto end = std::remove(words.begin() + std::min<std::size_t>(1, words.size()), words.end(), word);
  const bool found = end != words.end();
  words.erase(end, words.end());
  return found;
}

}  // namespace

int LumetraMain(int argc, char** argv) {
  RememberMainThread();
  std::vector<std::string> words = SplitCommandLine(JoinArgv(argc, argv));
  const bool report = TakeSwitch(words, kReportSwitch);
  ReportOptions options;
  std::string problem;
  if (!ParseReportOptions(words, options, problem)) {
    std::fprintf(stderr, "lumetra: %s (see lumetra --help)\n", problem.c_str());
    return kFatalExitCode;
  }
  if (options.help) {
    std::fputs(kLumetraHelp, stdout);
    return 0;
  }

  CommandLineValues values;
  if (!StartUp(words, values)) return kFatalExitCode;
  if (!report) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kWindowFaceMissing.size()), kWindowFaceMissing.data());
    return kFatalExitCode;
  }
  return RunReport(values, options);
}

}  // namespace corvane
