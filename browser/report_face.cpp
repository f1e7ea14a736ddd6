#include "browser/report_face.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "browser/report.h"
#include "browser/startup.h"
#include "platform/command_line.h"
#include "platform/program_face.h"
#include "platform/program_version.h"
#include "resources/lumetra_resources.h"
#include "sitemodel/app_state.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

constexpr std::string_view kShortHelpSwitch = "-h";

// Takes the face's switch out of the words; answers whether it was there.
bool TakeSwitch(std::vector<std::string>& words, std::string_view word) {
  const auto end = std::remove(words.begin() + std::min<std::size_t>(1, words.size()), words.end(), word);
  const bool found = end != words.end();
  words.erase(end, words.end());
  return found;
}

}  // namespace

bool WantsReportFace(int argc, const char* const* argv) {
  bool report = WantsCommandLineFace(argc, argv);
  for (int i = 1; i < argc && !report; ++i) report = std::string_view(argv[i]).starts_with("--");
  return report;
}

int RunReportFace(int argc, char** argv) {
  RememberMainThread();
  // The options are read from the words as given, so that a value may hold
  // blanks (--header "Accept-Language: de") and repeated options do not use
  // up the command line's words; the rest is read as it always was.
  std::vector<std::string> given(argv, argv + argc);
  if (IsVersionRequest({given.begin() + std::min<std::size_t>(1, given.size()), given.end()}))
    return PrintVersion(resources::lumetra::kProgram, std::cout);
  // "-h" in the first place is the usual short form of --help.
  if (given.size() >= 2 && given[1] == kShortHelpSwitch) given[1] = "--help";
  const bool report = TakeSwitch(given, kReportSwitch);
  ReportOptions options;
  std::string problem;
  if (!ParseReportOptions(given, options, problem)) {
    std::fprintf(stderr, "lumetra: %s (see lumetra --help)\n", problem.c_str());
    return kFatalExitCode;
  }
  std::vector<const char*> rest;
  for (const std::string& word : given) rest.push_back(word.c_str());
  std::vector<std::string> words = SplitCommandLine(JoinArgv(static_cast<int>(rest.size()), rest.data()));
  if (options.help) {
    std::fputs(kLumetraHelp, stdout);
    return 0;
  }
  if (!report) {
    std::fputs("lumetra: these options belong to the report face: add --report (see lumetra --help)\n", stderr);
    return kFatalExitCode;
  }
  CommandLineValues values;
  if (!StartUp(words, values)) return kFatalExitCode;
  return RunReport(values, options);
}

}  // namespace corvane::browser
