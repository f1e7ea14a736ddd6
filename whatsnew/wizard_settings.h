// What the wizard reads from the store and the clock: the footer's mail
// address, the command line's machine and page, today's date.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::whatsnew {

// The value of Kestrin's tool key (local machine) that names the webmaster's
// mail address for the page footer.
inline constexpr std::string_view kWebmasterAddressValue = "WebmasterAddress";

// `WebmasterAddress` of the tool key on `localRoot`; when it is missing or
// empty, "webmaster@" and the `ServerName` of the server key on `chosenRoot`
// ("localhost" when that is missing or empty).
std::string WebmasterAddress(const reg::RegKey& localRoot, const reg::RegKey& chosenRoot);

// An item's date as the wizard writes it: "%A, %B %d, %Y" with English names.
std::string FormatItemDate(const std::tm& date);
std::string TodayItemDate();

struct WizardCommandLine {
  std::string machine;          // empty: the local machine
  bool machineMissing = false;  // "-r" or "/r" had no word after it
  std::string pagePath;
};

// Without "-r": the page is everything after the program's name. With "-r"
// (any word beginning "-r", or "/r" without a second "/", which takes the next
// word as the machine): the page is the last word that is not part of such a pair.
WizardCommandLine ParseWizardCommandLine(std::string_view commandLine);

}  // namespace corvane::whatsnew
