/*
 * Builds the task table from the [Tasks] section and writes single lines of it back. LoadTasks
 * takes the keys in order, has ReadTask parse each line, and passes the command through
 * ResolveCommand unless the title marks a meta task. A bogus line or an unknown file type goes to
 * the ProblemReporter and loading goes on, whereas running out of memory for the table or the
 * titles is reported as Stop and yields no table.
 */
#include "scheduler/task_store.h"

#include <new>

#include "platform/ascii_case.h"

namespace corvane::scheduler {

namespace {
constexpr std::size_t kExtensionChars = 3;
constexpr char kTableMemoryText[] = "Not enough memory for task list. Yer screwed.";
constexpr char kTitleMemoryText[] = "Not enough memory to load tasks. Yer screwed.";
}  // namespace

std::string ResolveCommand(std::string_view command, const ProfileFile& winIni, bool warn, ProblemReporter& reporter) {
  std::size_t dot = command.find('.');
  if (dot == std::string_view::npos) return std::string(command);
  std::string extension = AsciiLower(command.substr(dot + 1, kExtensionChars));
  std::string programs = AsciiLower(winIni.GetString("windows", "programs", ""));
  // This is a substring search in the whole list. A command that ends in its only dot has an empty
  // extension, which is found in any list, so it too comes back unchanged.
  if (programs.find(extension) != std::string::npos) return std::string(command);

  std::string association = winIni.GetString("extensions", extension, "");
  if (!association.empty()) {
    std::size_t space = association.find(' ');
    std::string resolved = space == std::string::npos ? association + " " : association.substr(0, space + 1);
    return resolved + std::string(command);
  }
  if (warn) {
    reporter.WarningBox("Warning: " + std::string(command) + " is neither a program nor an associated file type.");
  }
  return std::string(command);
}

std::optional<TaskEntry> ReadTask(const ProfileFile& horloIni, std::string_view title) {
  constexpr char kMissing[] = "";
  std::string value = horloIni.GetString(kTasksSection, title, kMissing);
  // A missing key and an empty value look alike here, and LoadTasks reports either as bogus.
  if (value.empty()) return std::nullopt;
  return ParseTaskLine(title, value);
}

std::optional<TaskTable> LoadTasks(const ProfileFile& horloIni, const ProfileFile& winIni, bool warn,
                                   ProblemReporter& reporter) {
  TaskTable table;
  try {
    table.reserve(kMaxLoadedTasks + 1);
  } catch (const std::bad_alloc&) {
    reporter.ReportProblem(kTableMemoryText, ProblemKind::Stop);
    return std::nullopt;
  }
  std::vector<std::string> titles;
  try {
    titles = horloIni.GetKeys(kTasksSection);
  } catch (const std::bad_alloc&) {
    reporter.ReportProblem(kTitleMemoryText, ProblemKind::Stop);
    return std::nullopt;
  }
  for (const std::string& title : titles) {
    // Counts loaded tasks, so bogus lines take no room; once 19 are in, later lines are neither
    // loaded nor reported.
    if (table.size() >= kMaxLoadedTasks) break;
    std::optional<TaskEntry> entry = ReadTask(horloIni, title);
    if (!entry) {
      reporter.ReportProblem("Ignoring bogus task " + title + ".", ProblemKind::Warning);
      continue;
    }
    ScheduledTask task;
    task.timeKey = TimeKey(*entry);
    task.period = entry->period;
    task.show = entry->show;
    task.dayOfMonth = entry->dayOfMonth;
    task.months = entry->months;
    task.days = entry->days;
    task.title = entry->title;
    // A meta task's text may hold a dot, as "Lunch." does, and must not be looked up as a file
    // name.
    task.command = IsMetaTitle(title) ? entry->command : ResolveCommand(entry->command, winIni, warn, reporter);
    // Cut after resolving, so the program put in front counts towards the 119 characters.
    if (task.command.size() > kMaxTableCommandChars) task.command.resize(kMaxTableCommandChars);
    task.oneShot = entry->oneShot != 0;
    table.push_back(std::move(task));
  }
  if (table.empty()) return std::nullopt;
  return table;
}

bool SaveTaskLine(const ProfileFile& horloIni, const TaskEntry& task) {
  return horloIni.WriteString(kTasksSection, task.title.substr(0, kMaxTitleChars), FormatTaskLine(task));
}

bool RemoveTaskLine(const ProfileFile& horloIni, std::string_view title) {
  return horloIni.WriteString(kTasksSection, title, std::nullopt);
}

}  // namespace corvane::scheduler
