#include "counters/stat_program.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <ostream>
#include <string>

#include "counters/counter_host.h"
#include "counters/perf_data.h"
#include "counters/perf_layout.h"
#include "counters/stat_options.h"
#include "counters/stat_report.h"
#include "platform/registry.h"

namespace tallon {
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
  err << "tallon-stat: " << call << " failed with status " << status << " (" << StatusDescription(status)
      << ")\n";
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

}  // namespace

int RunTallonStat(int argc, const char* const* argv, const std::filesystem::path& programDir, std::ostream& out,
                  std::ostream& err, const std::atomic<bool>& stop) {
  StatOptions options;
  std::string error;
  if (!ParseStatOptions(argc, argv, options, error)) {
    err << "tallon-stat: " << error << "\n" << "Try 'tallon-stat --help'.\n";
    return 1;
  }
  if (options.help) {
    out << StatUsage();
    return 0;
  }
  const std::filesystem::path path = options.library.empty() ? FindDefaultLibrary(programDir) : std::filesystem::path(options.library);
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
  Sample previous;
  if (!TakeSample(library, options.valueName, previous, err)) {
    exitStatus = 1;
  }
  for (uint64_t printed = 0; exitStatus == 0 && (reports == 0 || printed < reports); ++printed) {
    Wait(options.intervalSeconds, stop);
    if (stop) break;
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

}  // namespace tallon
