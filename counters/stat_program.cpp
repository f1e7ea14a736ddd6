#include "counters/stat_program.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <ostream>
#include <string>

#include "counters/block_identity.h"
#include "counters/counter_block.h"
#include "counters/counter_host.h"
#include "counters/perf_data.h"
#include "counters/perf_layout.h"
#include "counters/stat_options.h"
#include "counters/stat_report.h"
#include "platform/program_version.h"
#include "platform/registry.h"

namespace corvane::counters {
namespace {

using Clock = std::chrono::steady_clock;

// The store's texts, plus the codes the shared block's mapping answers with.
std::string StatusDescription(uint32_t status) {
  switch (status) {
    case 4: return "The system cannot open the file.";
    case 8: return "Not enough memory resources are available to process this command.";
    case 13: return "The data is invalid.";
    case 31: return "A device attached to the system is not functioning.";
    case 206: return "The filename or extension is too long.";
    default: return corvane::reg::StatusText(status);
  }
}

void PrintStatus(std::ostream& err, const char* call, uint32_t status) {
  err << "tallon-stat: " << call << " failed with status " << status << " (" << StatusDescription(status) << ")\n";
}

// Sleeps for `seconds`, waking early when `stop` is set.
void Wait(double seconds, const std::atomic<bool>& stop) {
  constexpr double kSliceSeconds = 0.05;
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (!stop && Clock::now() < until) {
    const double left = std::chrono::duration<double>(until - Clock::now()).count();
    const double slice = left < kSliceSeconds ? left : kSliceSeconds;
    timespec ts{static_cast<time_t>(slice), static_cast<long>((slice - static_cast<time_t>(slice)) * 1e9)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR && !stop) {
    }
  }
}

struct Sample {
  std::vector<PerfObject> objects;
  Clock::time_point at;
};

bool TakeSample(LoadedCounterLibrary& library, const std::wstring& valueName, Sample& sample, std::ostream& err) {
  std::string error;
  sample.at = Clock::now();
  const Collection collection = library.Collect(valueName, error);
  if (collection.status != kStatusSuccess) {
    PrintStatus(err, "CollectWwwPerformanceData", collection.status);
    return false;
  }
  if (!error.empty()) {
    err << "tallon-stat: " << error << "\n";
    return false;
  }
  if (!ParsePerfData(collection.data.data(), collection.data.size(), collection.objectCount, sample.objects, error)) {
    err << "tallon-stat: the library returned unreadable data: " << error << "\n";
    return false;
  }
  return true;
}

// The library reads the block through its own mapping, with no system call
// while it collects; only the monitor can see that the name now stands for
// another object (the server started again: the old mapping would show the
// old counts for ever) or that the block shrank (reading a page past its
// end is a SIGBUS). So it looks before every collection.
enum class BlockChange { kNone, kReplaced, kGone, kTooShort };

BlockChange CheckBlock(const CounterBlockIdentity& opened) {
  // Another counter library (--library) may keep its counts elsewhere.
  if (!opened.present) return BlockChange::kNone;
  const CounterBlockIdentity now = LookAtCounterBlock();
  if (!now.present) return BlockChange::kGone;
  if (!now.SameObject(opened)) return BlockChange::kReplaced;
  if (now.size < static_cast<int64_t>(kCounterBlockMinBytes)) return BlockChange::kTooShort;
  return BlockChange::kNone;
}

}  // namespace

int RunTallonStat(int argc, const char* const* argv, const std::filesystem::path& programDir, std::ostream& out,
                  std::ostream& err, const std::atomic<bool>& stop) {
  if (IsVersionRequest(std::vector<std::string>(argv + std::min(argc, 1), argv + argc)))
    return PrintVersion("tallon-stat", out);
  StatOptions options;
  std::string error;
  if (!ParseStatOptions(argc, argv, options, error)) {
    err << "tallon-stat: " << error << "\n"
        << "Try 'tallon-stat --help'.\n";
    return 1;
  }
  if (options.help) {
    out << StatUsage();
    return 0;
  }
  const std::filesystem::path path =
      options.library.empty() ? FindDefaultLibrary(programDir) : std::filesystem::path(options.library);
  LoadedCounterLibrary library;
  if (!library.Load(path, error)) {
    err << "tallon-stat: " << error << "\n";
    return 1;
  }
  if (const uint32_t status = library.Open(); status != kStatusSuccess) {
    PrintStatus(err, "OpenWwwPerformanceData", status);
    return 1;
  }

  int exitStatus = 0;
  const uint64_t reports = ReportsToPrint(options);
  CounterBlockIdentity opened = LookAtCounterBlock();
  Sample previous;
  if (!TakeSample(library, options.valueName, previous, err)) {
    exitStatus = 1;
  }
  for (uint64_t printed = 0; exitStatus == 0 && (reports == 0 || printed < reports); ++printed) {
    Wait(options.intervalSeconds, stop);
    if (stop) break;
    const BlockChange change = CheckBlock(opened);
    if (change != BlockChange::kNone) {
      library.Close();  // its mapping is of a block that is no longer the server's, or too short to read
      if (change == BlockChange::kGone) {
        err << "tallon-stat: the counter block is gone (the server has stopped)\n";
        return 1;
      }
      if (change == BlockChange::kTooShort) {
        err << "tallon-stat: the counter block is now shorter than " << kCounterBlockMinBytes << " bytes\n";
        return 1;
      }
      err << "tallon-stat: the counter block was replaced (the server has started again); opening it again\n";
      opened = LookAtCounterBlock();
      if (const uint32_t status = library.Open(); status != kStatusSuccess) {
        PrintStatus(err, "OpenWwwPerformanceData", status);
        return 1;
      }
      // The new block's counts start afresh: the next report's rates are
      // taken from here, not across the two blocks.
      if (!TakeSample(library, options.valueName, previous, err)) exitStatus = 1;
      --printed;
      continue;
    }
    Sample current;
    if (!TakeSample(library, options.valueName, current, err)) {
      exitStatus = 1;
      break;
    }
    const double seconds = std::chrono::duration<double>(current.at - previous.at).count();
    const auto readings = ReadInterval(previous.objects, current.objects, seconds);
    if (printed > 0) out << "\n";
    out << (options.format == OutputFormat::Prometheus ? FormatPrometheus(readings) : FormatText(readings, seconds));
    out.flush();
    previous = std::move(current);
  }
  library.Close();
  return exitStatus;
}

}  // namespace corvane::counters
