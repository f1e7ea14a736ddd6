// tallon-stat's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::counters {

enum class OutputFormat { Text, Prometheus };

struct StatOptions {
  std::string library;  // empty: the installed libtallon.so
  std::wstring valueName = L"Global";
  double intervalSeconds = 1.0;
  std::optional<uint64_t> count;  // reports to print; none: text runs until interrupted, prometheus prints one
  OutputFormat format = OutputFormat::Text;
  bool help = false;
};

// false with `error` set when the command line cannot be used.
bool ParseStatOptions(int argc, const char* const* argv, StatOptions& options, std::string& error);

// The number of reports to print for these options, 0 for no end.
uint64_t ReportsToPrint(const StatOptions& options);

std::string StatUsage();

// UTF-8 text as a wide string; false when it is not valid UTF-8.
bool WidenUtf8(const std::string& text, std::wstring& out);

}  // namespace corvane::counters
