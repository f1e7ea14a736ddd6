#include "browser/windows/lumetra_main.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "browser/report.h"
#include "browser/startup.h"
#include "browser/windows/arbor_app.h"
#include "browser/windows/main_frame.h"
#include "browser/windows/node_properties_sheet.h"
#include "platform/command_line.h"
#include "platform/program_face.h"
#include "platform/program_version.h"
#include "resources/lumetra_icons.h"
#include "resources/lumetra_resources.h"
#include "sitemodel/app_state.h"
#include "ui/application.h"
#include "ui/icons.h"
#include "ui/qt_event_loop.h"
#include "ui/termination_notice.h"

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

int RunReportFace(int argc, char** argv) {
  std::vector<std::string> words = SplitCommandLine(JoinArgv(argc, argv));
  if (IsVersionRequest({words.begin() + std::min<std::size_t>(1, words.size()), words.end()}))
    return PrintVersion(resources::lumetra::kProgram, std::cout);
  // "-h" in the first place is the usual short form of --help.
  if (words.size() >= 2 && words[1] == kShortHelpSwitch) words[1] = "--help";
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
  if (!report) {
    std::fputs("lumetra: these options belong to the report face: add --report (see lumetra --help)\n", stderr);
    return kFatalExitCode;
  }
  CommandLineValues values;
  if (!StartUp(words, values)) return kFatalExitCode;
  return RunReport(values, options);
}

int RunWindowFace(int argc, char** argv) {
  // Takes the window system's own words out of argv before Lumetra reads it;
  // without a display it says so in one line and ends with status 1.
  ui::Application app(argc, argv, "Lumetra");
  resources::lumetra::RegisterResources();
  resources::lumetra::RegisterTreeIcons();
  InstallPropertySheet();
  app.setWindowIcon(ui::ApplicationIcon(resources::lumetra::kProgram));
  ui::QtEventLoop network;
  ui::ScopedNetworkEventLoop useNetwork(network);

  CArborApp arbor(SplitCommandLine(JoinArgv(argc, argv)));
  // The end of the session closes the main window as the user would.
  ui::TerminationNotice notice([&arbor] { arbor.frame().close(); });
  if (std::optional<int> status = arbor.Start()) return *status;
  return app.exec();
}

}  // namespace

int LumetraMain(int argc, char** argv) {
  RememberMainThread();
  // The report's options have always been taken anywhere on the line.
  bool report = WantsCommandLineFace(argc, argv);
  for (int i = 1; i < argc && !report; ++i) report = std::string_view(argv[i]).starts_with("--");
  return report ? RunReportFace(argc, argv) : RunWindowFace(argc, argv);
}

}  // namespace corvane::browser
