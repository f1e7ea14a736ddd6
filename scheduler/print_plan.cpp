/*
 * Splits the printer setting into its three parts and works out how many log lines fit on a page.
 */
#include "scheduler/print_plan.h"

#include <algorithm>

namespace corvane::scheduler {

namespace {
constexpr int kReservedLines = 5;

// The next token that strtok would give with these delimiters.
std::optional<std::string> NextToken(std::string_view& rest, std::string_view delimiters) {
  std::size_t begin = rest.find_first_not_of(delimiters);
  if (begin == std::string_view::npos) {
    rest = {};
    return std::nullopt;
  }
  std::size_t end = rest.find_first_of(delimiters, begin);
  std::string token(rest.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return token;
}
}  // namespace

std::optional<PrinterDevice> ParseDeviceSetting(std::string_view value) {
  std::string_view rest = value;
  // Only a comma ends the name, so it may contain blanks. Empty fields are skipped, not kept:
  // ",drv,LPT1:" makes drv the name and then fails for want of a port.
  auto name = NextToken(rest, ",");
  auto driver = NextToken(rest, ", ");
  auto port = NextToken(rest, ", ");
  if (!name || !driver || !port) return std::nullopt;
  return PrinterDevice{*name, *driver, *port};
}

int LinesPerPage(int pageHeight, int lineHeight) {
  if (lineHeight <= 0) return 1;
  // A height of 3000 and a pitch of 50 give 60 - 5 = 55 lines; PrintedLineTop uses two of the
  // spare five above the first.
  return std::max(1, pageHeight / lineHeight - kReservedLines);
}

std::string HorloTitleWith(const std::string& logFileName) { return "Horlo - " + logFileName; }

}  // namespace corvane::scheduler
