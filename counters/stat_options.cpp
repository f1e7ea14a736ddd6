/*
 * Turns tallon-stat's command line into a StatOptions, or into an error text naming the first
 * mistake. ParseStatOptions walks the arguments once, hands each value to the small parser for its
 * kind and stores the result, so a repeated option takes its last value. Options before a mistake
 * are already stored by then, so the structure should be used only after a true answer.
 * ReportsToPrint later settles how many reports the chosen format prints.
 */
#include "counters/stat_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace corvane::counters {
namespace {

// These limits are repeated as plain text in the --interval error and in the usage, so a change
// has to reach all three places.
constexpr double kLongestIntervalSeconds = 86400;
constexpr double kShortestIntervalSeconds = 0.001;

// from_chars also accepts \"inf\" and \"nan\", hence the isfinite test. The number is written to
// out before the range is checked, so a refused 90000 still replaces the old value.
bool ParseInterval(std::string_view text, double& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out) &&
         out >= kShortestIntervalSeconds && out <= kLongestIntervalSeconds;
}

// Zero is refused because ReportsToPrint uses 0 to mean no limit.
bool ParseCount(std::string_view text, uint64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

}  // namespace

// Decodes strictly: the lead byte tells how many bytes follow, and each of those adds six bits.
// For C3 A9, the lead leaves 3 and the next byte gives (3 << 6) | 0x29, which is 0xE9. On false,
// out still holds the characters decoded before the fault.
bool WidenUtf8(const std::string& text, std::wstring& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      return false;
    }
    // The last byte needed is at i + extra: for E2 82 at the end of a text, i + 2 equals the size
    // and the sequence is refused before any read past it.
    if (i + extra >= text.size()) return false;  // a sequence cut short
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses characters written in more bytes than they need, such as C0 80, which decodes to 0
    // where two bytes must give at least 0x80. Surrogates and values above 0x10FFFF are refused
    // too.
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(static_cast<wchar_t>(cp));
    i += extra + 1;
  }
  return true;
}

bool ParseStatOptions(int argc, const char* const* argv, StatOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0) {
      // Only the first equals sign splits, so --library=/a=b keeps the path /a=b.
      if (const size_t eq = arg.find('='); eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        hasValue = true;
      }
    }
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after a help request, so a later mistake still makes the answer false.
      options.help = true;
      continue;
    }
    if (arg != "--library" && arg != "--value" && arg != "--interval" && arg != "--count" && arg != "--format") {
      error = "unknown argument '" + arg + "'";
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like: in \"--count --format\" the count
      // becomes \"--format\", which ParseCount then refuses. Advancing i keeps it from being read
      // again as an option.
      value = argv[++i];
    }
    if (arg == "--library") {
      if (value.empty()) {
        error = "--library needs a path";
        return false;
      }
      options.library = value;
    } else if (arg == "--value") {
      if (!WidenUtf8(value, options.valueName)) {
        error = "--value is not valid UTF-8";
        return false;
      }
    } else if (arg == "--interval") {
      if (!ParseInterval(value, options.intervalSeconds)) {
        error = "--interval must be a number of seconds from 0.001 to 86400, not '" + value + "'";
        return false;
      }
    } else if (arg == "--count") {
      // Parsed into a local first, so options.count stays unset unless a valid number was given.
      uint64_t count = 0;
      if (!ParseCount(value, count)) {
        error = "--count must be a whole number above 0, not '" + value + "'";
        return false;
      }
      options.count = count;
    } else if (value == "text") {
      // Only --format reaches these last branches, since unknown names were refused above; a new
      // option needs its own branch before them.
      options.format = OutputFormat::Text;
    } else if (value == "prometheus") {
      options.format = OutputFormat::Prometheus;
    } else {
      error = "--format must be text or prometheus, not '" + value + "'";
      return false;
    }
  }
  return true;
}

uint64_t ReportsToPrint(const StatOptions& options) {
  // An explicit count wins for either format; without one, 0 stands for running until interrupted.
  if (options.count) return *options.count;
  return options.format == OutputFormat::Prometheus ? 1 : 0;
}

std::string StatUsage() {
  return "Usage: tallon-stat [--value NAME] [--interval SECONDS] [--count N] [--format text|prometheus]\n"
         "                   [--library PATH]\n"
         "\n"
         "Loads a performance counter library (by default the installed libtallon.so), opens it,\n"
         "collects its performance data and shows what a monitoring tool would: each object's\n"
         "counters by title index, their raw values and, for counting counters, their rate per\n"
         "second between two collections one interval apart. The web server must be publishing\n"
         "its shared counter block, and the counter indexes must be registered in the store.\n"
         "\n"
         "  --value NAME       the value name of the request: Global (default), Costly, Foreign,\n"
         "                     or a list of title indexes such as \"238 240 242\"\n"
         "  --interval SECONDS the time between collections, 0.001 to 86400 (default 1)\n"
         "  --count N          print N reports and stop (default: text runs until interrupted,\n"
         "                     prometheus prints one)\n"
         "  --format FORMAT    text (default), or prometheus for the text exposition format\n"
         "  --library PATH     load this counter library instead\n"
         "  --help, -h         show this help\n"
         "  --version          show the program's name and version\n"
         "\n"
         "A failure prints the library's status code and ends with exit status 1.\n";
}

}  // namespace corvane::counters
