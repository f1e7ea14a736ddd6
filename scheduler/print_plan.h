// What printing the log depends on without a printer: the printer named in
// WIN.INI and the page arithmetic.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::scheduler {

struct PrinterDevice {
  std::string name;
  std::string driver;
  std::string port;
};

// WIN.INI's [windows] device value, "name,driver,port": the name up to the
// first comma, driver and port each ended by a comma or a blank. nullopt when
// one of the three is missing (the default ",,," names none).
std::optional<PrinterDevice> ParseDeviceSetting(std::string_view value);

// Lines on a page: the page height over the line pitch, less 5; at least 1.
int LinesPerPage(int pageHeight, int lineHeight);

// The top of line `index` of a page: two lines of margin above the first.
inline int PrintedLineTop(int index, int lineHeight) { return (index + 2) * lineHeight; }

// The log window's document name and caption: "Horlo - <LogFileName>".
std::string HorloTitleWith(const std::string& logFileName);

}  // namespace corvane::scheduler
