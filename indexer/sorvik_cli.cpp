/*
 * Runs Sorvik without a window and reads the machine switch for the windowed start.
 * RunCommandLineFace picks a face from the first argument and hands the remaining words to RunMake
 * or RunDump, which send errors and notices to err and return the exit status. RunMake must
 * connect the store first, since the settings, the saved paths and the build all read through the
 * same root key. RunDump loads and decodes a whole index file before it prints.
 */
#include "indexer/sorvik_cli.h"

#include "indexer/index_builder.h"
#include "indexer/index_reader.h"
#include "indexer/server_settings.h"
#include "indexer/url_directories.h"
#include "platform/file_io.h"
#include "platform/program_version.h"
#include "sitemodel/server_config.h"

namespace corvane::indexer {

using namespace corvane::sitemodel;

namespace {

constexpr std::string_view kUsage =
    "Usage: sorvik [-r MACHINE]\n"
    "       sorvik --make [-r MACHINE] [URL-PATH ...]\n"
    "       sorvik --dump FILE\n"
    "       sorvik --help | -h | --version\n"
    "\n"
    "Without --make or --dump, opens the index builder window: move URL directory\n"
    "paths from Excluded to Included and press Make Index.\n"
    "\n"
    "  --make       index the given URL directory paths, in the order given, into\n"
    "               index.skein in the server's root folder, as Make Index does.\n"
    "               Without paths, the paths chosen last in the window are indexed.\n"
    "               The saved choice is not changed. On failure prints\n"
    "               \"Index Error: <text>\" and exits with status 255.\n"
    "  --dump FILE  print an index file as text: the letter counts, one line per\n"
    "               word (\"word TEXT FILE:RANK ...\") and one per file\n"
    "               (\"file NUMBER URL \\\"TITLE\\\" SIZE\").\n"
    "  -r MACHINE   use the configuration store of another machine.\n"
    "  --help, -h   print this text.\n"
    "  --version    print the program's name and version.\n";

// Far above any index of a real site, and still a size that can be held.
constexpr std::size_t kMaxIndexFileBytes = std::size_t{1} << 30;

// Tests only the beginning of the word, so "-remote" counts as the switch too.
bool StartsWithSwitch(const std::string& word) { return word.rfind("-r", 0) == 0 || word.rfind("/r", 0) == 0; }

int RunMake(const std::vector<std::string>& args, std::ostream& err) {
  std::string machine;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The switch must match exactly here, unlike in the windowed parse: URL paths begin with a
    // slash, and a prefix test for "/r" would swallow "/reports".
    if (args[i] == "-r") {
      // An empty name names no machine: it would index the local one.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        err << kNoRemoteMessage << '\n';
        return kFatalExitStatus;
      }
      machine = args[++i];
    } else {
      paths.push_back(args[i]);
    }
  }
  reg::RegKey root;
  if (!ConnectChosenMachine(machine, root)) return kFatalExitStatus;
  // Without a server root there is nowhere to put the index: say why, rather
  // than the write's failure that would follow.
  if (ReadIndexServerSettings(root).serverRoot.empty()) {
    err << kNoServerConfigurationMessage << '\n';
    return kFatalExitStatus;
  }
  // Paths on the command line replace the saved list and are not added to it. If both are empty,
  // the build fails because no folder was indexed.
  if (paths.empty()) paths = SavedIncludedList(root);
  const IndexStatus status = BuildIndex(root, paths);
  if (!status.ok()) {
    err << kIndexErrorCaption << ": " << status.message() << '\n';
    return kIndexFailureExitStatus;
  }
  // Files left out do not fail the run: the notice goes to err and the status stays 0.
  if (!status.leftOut().empty()) err << "sorvik: " << LeftOutNotice(status.leftOut()) << '\n';
  return 0;
}

int RunDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "sorvik: --dump takes one index file\n";
    return kFatalExitStatus;
  }
  std::string bytes;
  if (const FileReadResult read =
          ReadWholeFile(args[0], bytes, {.onlyRegularFiles = true, .maxBytes = kMaxIndexFileBytes});
      !read.ok()) {
    err << "sorvik: " << (read.opened ? "cannot read " : "cannot open ") << args[0] << ": " << read.Text() << '\n';
    return kFatalExitStatus;
  }
  DecodedIndex index;
  std::string error;
  // Decoding finishes before printing starts, so a malformed file puts nothing on out.
  if (!DecodeIndexFile(bytes, index, error)) {
    err << "sorvik: " << args[0] << ": " << error << '\n';
    return kFatalExitStatus;
  }
  PrintDecodedIndex(index, out);
  return 0;
}

}  // namespace

// The word after a switch is consumed unexamined: "-r -r x" names the machine "-r" and skips x.
// With "-r a -r" the machine stays "a" while machineMissing is set, so callers must test the flag
// first.
WindowedCommandLine ParseWindowedCommandLine(const std::vector<std::string>& words) {
  WindowedCommandLine line;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!StartsWithSwitch(words[i])) continue;
    if (i + 1 >= words.size()) {
      line.machineMissing = true;
      break;
    }
    line.machine = words[++i];
  }
  return line;
}

int RunCommandLineFace(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const std::string_view face = argc >= 2 ? argv[1] : "";
  // The min keeps the start from passing the end: with only the program's name, argc is 1 and args
  // is empty.
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  if (face == "--make") return RunMake(args, err);
  if (face == "--dump") return RunDump(args, out, err);
  // Checked after --make and --dump, so "--make --version" takes "--version" as a URL path.
  if (IsVersionRequest(std::vector<std::string>(argv + 1, argv + argc))) return PrintVersion("sorvik", out);
  if (face != "--help" && face != "-h") {
    err << "sorvik: unknown option " << face << "\nTry 'sorvik --help'.\n";
    return kFatalExitStatus;
  }
  out << kUsage;
  return 0;
}

}  // namespace corvane::indexer
