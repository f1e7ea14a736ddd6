// Loading the task table from HORLO.INI, resolving commands through WIN.INI's
// associations, and writing single task lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scheduler/profile.h"
#include "scheduler/task.h"

namespace corvane::scheduler {

enum class ProblemKind { Warning, Stop };

// Where loading and resolving send what they have to say.
class ProblemReporter {
 public:
  virtual ~ProblemReporter() = default;
  virtual void ReportProblem(std::string_view text, ProblemKind kind) = 0;
  // The association warning: always a box (no owner, exclamation icon).
  virtual void WarningBox(std::string_view text) = 0;
};

// The command to start for `command`: unchanged without a "." or when the
// extension is in WIN.INI's `programs`; else with the [extensions] program in
// front; else unchanged after the warning (when `warn`).
std::string ResolveCommand(std::string_view command, const ProfileFile& winIni, bool warn, ProblemReporter& reporter);

// The [Tasks] lines as a table of at most 19 tasks, in key order; nullopt when
// none loads. Bogus lines are reported and skipped.
std::optional<TaskTable> LoadTasks(const ProfileFile& horloIni, const ProfileFile& winIni, bool warn,
                                   ProblemReporter& reporter);

// The task's line as the file holds it now; nullopt when missing or bogus.
std::optional<TaskEntry> ReadTask(const ProfileFile& horloIni, std::string_view title);

bool SaveTaskLine(const ProfileFile& horloIni, const TaskEntry& task);
bool RemoveTaskLine(const ProfileFile& horloIni, std::string_view title);

}  // namespace corvane::scheduler
