/*
 * Works out the wizard's inputs: the footer's mail address from the registry, an item's date text
 * from the clock, and the machine and page from the command line. Registry reads turn every
 * failure into an empty string, and WebmasterAddress steps to its next fallback on that. The
 * command line is read both as split words and as raw text, and the presence of a remote switch
 * decides which of them gives the page.
 */
#include "whatsnew/wizard_settings.h"

#include <iomanip>
#include <locale>
#include <sstream>

#include "platform/command_line.h"
#include "sitemodel/server_config.h"

namespace corvane::whatsnew {

using namespace corvane::sitemodel;

namespace {

constexpr std::string_view kDateFormat = "%A, %B %d, %Y";
constexpr std::string_view kAddressPrefix = "webmaster@";
constexpr std::string_view kDefaultHost = "localhost";

std::string ReadText(const reg::RegKey& root, std::string_view key, std::string_view name, uint32_t chars) {
  reg::RegKey opened;
  std::string text;
  if (reg::RegOpenKey(root, key, reg::Access::Read, opened) != reg::kSuccess) return text;
  // Cleared on failure so that callers need to test only for empty.
  if (reg::QueryString(opened, name, text, chars) != reg::kSuccess) text.clear();
  return text;
}

// "/r" also starts the paths of folders such as /root and /run: a word with
// a second slash is a page's path, not the switch.
bool IsSwitchWord(std::string_view word) {
  // The search starts at 1 to pass the leading slash: "/r" has no other and is a switch, while
  // "/root/new.html" has one at 5 and is a page.
  return word.starts_with("-r") || (word.starts_with("/r") && word.find('/', 1) == std::string_view::npos);
}

// The text after the first word, as the program's argument.
std::string_view ArgumentText(std::string_view line) {
  std::size_t pos = line.find_first_not_of(' ');
  if (pos == std::string_view::npos) return {};
  pos = line.find(' ', pos);
  if (pos == std::string_view::npos) return {};
  pos = line.find_first_not_of(' ', pos);
  return pos == std::string_view::npos ? std::string_view{} : line.substr(pos);
}

}  // namespace

std::string WebmasterAddress(const reg::RegKey& localRoot, const reg::RegKey& chosenRoot) {
  std::string address = ReadText(localRoot, kKestrinToolKey, kWebmasterAddressValue, kRegTextChars);
  // A configured address is used whole; the prefix is only for the fallback, where a ServerName of
  // "alpha" gives "webmaster@alpha".
  if (!address.empty()) return address;
  std::string host = ReadText(chosenRoot, kServerKey, "ServerName", kServerNameChars);
  if (host.empty()) host = kDefaultHost;
  return std::string(kAddressPrefix) + host;
}

std::string FormatItemDate(const std::tm& date) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  // put_time takes the weekday name from tm_wday and does not work it out from the date, so the
  // caller must fill that field, as localtime_r does. A day below 10 gets a leading zero, as in
  // "Monday, March 04, 2024".
  out << std::put_time(&date, std::string(kDateFormat).c_str());
  return out.str();
}

std::string TodayItemDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return FormatItemDate(local);
}

WizardCommandLine ParseWizardCommandLine(std::string_view commandLine) {
  const std::vector<std::string> words = SplitCommandLine(commandLine);
  WizardCommandLine line;
  bool remote = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!IsSwitchWord(words[i])) {
      line.pagePath = words[i];
      continue;
    }
    remote = true;
    if (i + 1 >= words.size()) {
      line.machineMissing = true;
      break;
    }
    // Steps over the machine's word so it is not taken for the page: "kestrin -r alpha new.html"
    // gives machine "alpha" and page "new.html".
    line.machine = words[++i];
  }
  // Replaces the page found in the loop with the raw text, so a path with spaces stays whole:
  // "kestrin my news.html" gives "my news.html", not "news.html".
  if (!remote) line.pagePath = std::string(ArgumentText(commandLine));
  return line;
}

}  // namespace corvane::whatsnew
