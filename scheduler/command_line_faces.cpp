/*
 * Answers questions about the schedule on the command line and turns the outcome into an exit
 * status. RunCommandLineFace picks the request; Check and Due both read the settings and tasks
 * through Load, which collects problems as text instead of boxes. Due also turns its two time
 * arguments into local times with TakeTime and ParseLocalMinute before it loads anything. Status 0
 * means done, 1 that --check met a bogus task, and 2 that the arguments were wrong.
 */
#include "scheduler/command_line_faces.h"

#include <cstdio>

#include "platform/program_face.h"
#include "platform/program_version.h"
#include "scheduler/due.h"
#include "scheduler/horlo_paths.h"
#include "scheduler/options.h"
#include "scheduler/task_store.h"

namespace corvane::scheduler {

namespace {

constexpr char kUsage[] =
    "Usage: horlo                     run the scheduler (an icon in the system tray)\n"
    "       horlo --check             list the loaded tasks and the problems loading reports\n"
    "       horlo --due PREVIOUS NOW  list the tasks a tick at NOW would start after a tick\n"
    "                                 at PREVIOUS (\"YYYY-MM-DD HH:MM\", or \"-\" for the first tick)\n"
    "       horlo --help | -h         print this text\n"
    "       horlo --version           print the program's name and version\n"
    "Settings and tasks: HORLO.INI in $HORLO_HOME, else ${XDG_CONFIG_HOME:-~/.config}/horlo.\n"
    "The log: horlo.log in $HORLO_HOME, else ${XDG_STATE_HOME:-~/.local/state}/horlo.\n";

// Prints what the program would report, instead of boxes and log lines.
class PrintingReporter : public ProblemReporter {
 public:
  explicit PrintingReporter(std::ostream& out) : out_(out) {}
  void ReportProblem(std::string_view text, ProblemKind) override {
    out_ << "Horlo: " << text << "\n";
    // rfind from position 0 matches only at the start of the text. The exit status of --check
    // hangs on this wording, so it must change together with the message that reports a bogus
    // task.
    if (text.rfind("Ignoring bogus task ", 0) == 0) bogus_ = true;
  }
  void WarningBox(std::string_view text) override { out_ << "Horlo: " << text << "\n"; }
  bool bogus() const { return bogus_; }

 private:
  std::ostream& out_;
  bool bogus_ = false;
};

struct LoadedSchedule {
  std::optional<TaskTable> table;
  bool bogus = false;
};

// Problems go to the caller's stream: --check mixes them into its output, while --due sends them
// to the error stream and keeps its output to task titles.
LoadedSchedule Load(std::ostream& problems) {
  std::filesystem::path dir = HorloDirectory();
  ProfileFile horloIni(dir / kHorloIniName);
  ProfileFile winIni(dir / kWinIniName);
  Options options = Options::Load(horloIni);
  PrintingReporter reporter(problems);
  LoadedSchedule loaded;
  loaded.table = LoadTasks(horloIni, winIni, options.warning, reporter);
  loaded.bogus = reporter.bogus();
  return loaded;
}

int Check(std::ostream& out) {
  LoadedSchedule loaded = Load(out);
  if (loaded.table)
    for (const ScheduledTask& task : *loaded.table) out << task.title << "\t" << task.command << "\n";
  return loaded.bogus ? 1 : 0;
}

// One time argument, given as one word or as date and time in two. A word
// that no second half follows is a time of its own, so that a mistyped one is
// named as such rather than taken for a missing argument.
std::optional<std::string> TakeTime(const std::vector<std::string>& args, std::size_t& i, bool allowFirst) {
  // Each branch that takes something moves i past it, so the next call starts at the next unread
  // word.
  if (i >= args.size()) return std::nullopt;
  if (allowFirst && args[i] == "-") return args[i++];
  if (args[i].find(' ') != std::string::npos) return args[i++];
  // A following word with a blank in it is a complete time already, so this one stands alone.
  if (i + 1 >= args.size() || args[i + 1].find(' ') != std::string::npos) return args[i++];
  // For example, the words 2024-05-01 and 09:59 become "2024-05-01 09:59" and i moves on by two.
  std::string joined = args[i] + " " + args[i + 1];
  i += 2;
  return joined;
}

int Due(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Index 0 is --due itself. Words left over after both times are an error too, hence the
  // comparison of i with the size.
  std::size_t i = 1;
  auto previousText = TakeTime(args, i, true);
  auto nowText = TakeTime(args, i, false);
  if (!previousText || !nowText || i != args.size()) {
    err << "horlo: --due needs PREVIOUS and NOW\n" << kUsage;
    return 2;
  }
  std::optional<std::tm> previous;
  if (*previousText != "-") {
    previous = ParseLocalMinute(*previousText);
    if (!previous) {
      err << "horlo: not a time: \"" << *previousText << "\" (expected YYYY-MM-DD HH:MM)\n";
      return 2;
    }
  }
  auto now = ParseLocalMinute(*nowText);
  if (!now) {
    err << "horlo: not a time: \"" << *nowText << "\" (expected YYYY-MM-DD HH:MM)\n";
    return 2;
  }
  LoadedSchedule loaded = Load(err);
  if (!loaded.table) return 0;
  // Only the time of day of PREVIOUS is passed on, not its date. For "-" the minute of NOW serves
  // as both ends.
  int previousMinute = previous ? MinuteOfDay(*previous) : MinuteOfDay(*now);
  for (std::size_t index : DueTasks(*loaded.table, previousMinute, *now)) out << (*loaded.table)[index].title << "\n";
  return 0;
}

}  // namespace

std::optional<std::tm> ParseLocalMinute(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  char tail = 0;
  // The final %c catches trailing text: "2024-05-01 10:00" converts 5 fields, "2024-05-01 10:00x"
  // converts 6 and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &year, &month, &day, &hour, &minute, &tail) != 5)
    return std::nullopt;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // -1 lets mktime find out whether daylight saving time applies on that date.
  t.tm_isdst = -1;
  // mktime rewrites its argument and fills in the weekday. Working on a copy keeps the fields as
  // typed for the comparison below.
  std::tm normal = t;
  if (std::mktime(&normal) == static_cast<std::time_t>(-1)) return std::nullopt;
  // mktime moves 02-30 to 03-01 and 24:00 to the next day: such texts are no times.
  if (normal.tm_year != t.tm_year || normal.tm_mon != t.tm_mon || normal.tm_mday != t.tm_mday || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59)
    return std::nullopt;
  normal.tm_hour = hour;  // a minute skipped by a clock change still names its minute
  normal.tm_min = minute;
  return normal;
}

std::optional<int> RunCommandLineFace(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Anything else (none, or the toolkit's own options) starts the program.
  if (!WantsCommandLineFace(args)) return std::nullopt;
  const std::string& first = args.front();
  if (first == "--help" || first == "-h") {
    out << kUsage;
    return 0;
  }
  if (IsVersionRequest(args)) return PrintVersion("horlo", out);
  // With further words --check falls through to the usage error; --due checks its own words.
  if (first == "--check" && args.size() == 1) return Check(out);
  if (first == "--due") return Due(args, out, err);
  err << "horlo: unknown arguments\n" << kUsage;
  return 2;
}

}  // namespace corvane::scheduler
