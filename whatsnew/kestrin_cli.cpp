/*
 * Runs the jobs that need no window, chosen by the first argument: printing a page's items, adding
 * one item, or showing the version or usage. Listing and appending both go through
 * ReadWhatsNewPage; appending then writes the whole page again from its items, old ones first.
 * RunAppend makes all its checks before that write, so a refused request leaves the page
 * untouched. Problems are told on the error stream and give status 1.
 */
#include "whatsnew/kestrin_cli.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/program_version.h"
#include "platform/registry.h"
#include "whatsnew/page_reader.h"
#include "whatsnew/page_writer.h"
#include "whatsnew/wizard_settings.h"

namespace corvane::whatsnew {

namespace {

constexpr std::string_view kListFace = "--list";
constexpr std::string_view kAppendFace = "--append";
constexpr std::string_view kHelpFace = "--help";
constexpr std::string_view kShortHelpFace = "-h";
constexpr std::string_view kForceOption = "--force";
constexpr int kFailureStatus = 1;

constexpr std::string_view kUsage =
    "Usage: kestrin PAGE\n"
    "       kestrin -r MACHINE PAGE\n"
    "       kestrin --list PAGE\n"
    "       kestrin --append PAGE [--date TEXT] --title TEXT [--href TEXT] [--description TEXT]\n"
    "                            [--force]\n"
    "       kestrin --help | -h | --version\n"
    "\n"
    "Without --list or --append, opens the What's New wizard for PAGE: add, change\n"
    "and delete the page's dated items and press Build It to write the page.\n"
    "\n"
    "  --list PAGE    print one line per item of PAGE: date, text, HREF and\n"
    "                 description separated by tabs (a tab, line feed or\n"
    "                 backslash inside a field is printed as \\t, \\n or \\\\).\n"
    "  --append PAGE  add one item at the end of PAGE (a page that does not exist\n"
    "                 starts empty) and write the page as Build It does. The date\n"
    "                 is today's unless --date gives one; each field keeps at most\n"
    "                 255 characters. A file that is not empty and gives no item\n"
    "                 (not a What's New page) is left alone unless --force is\n"
    "                 given; only plain files are read.\n"
    "  -r MACHINE     use the server configuration of another machine.\n"
    "  --help, -h     print this text.\n"
    "  --version      print the program's name and version.\n"
    "\n"
    "The footer's mail address is the value WebmasterAddress of\n"
    "HKLM\\SOFTWARE\\Quennell\\Kestrin\\CurrentVersion, else webmaster@ and the\n"
    "server's ServerName (or localhost).\n";

// The backslash is escaped too, so a tab and the two characters "\t" differ.
void AppendEscaped(std::string& line, std::string_view field) {
  for (char c : field) {
    if (c == '\\') line += "\\\\";
    else if (c == '\t') line += "\\t";
    else if (c == '\n') line += "\\n";
    else line += c;
  }
}

// Returns the failure status so that a caller can report and leave in one statement.
int UsageError(std::ostream& err, std::string_view problem) {
  err << "kestrin: " << problem << "\n"
      << "Try 'kestrin --help'.\n";
  return kFailureStatus;
}

// A page that opens but holds no items prints nothing and still succeeds; unlike appending,
// listing does not look at whether the page was recognised.
int RunList(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) return UsageError(err, "--list takes one page");
  const PageContents page = ReadWhatsNewPage(args[0]);
  if (!page.opened) {
    err << "kestrin: cannot read " << args[0] << ": " << ReadProblem(page) << '\n';
    return kFailureStatus;
  }
  for (const WhatsNewItem& item : page.items) out << ListLine(item) << '\n';
  return 0;
}

int RunAppend(const std::vector<std::string>& args, std::ostream& err) {
  if (args.empty()) return UsageError(err, "--append needs a page");
  const std::string& path = args[0];
  // Optional, because an option not given differs from one given an empty text: --title ""
  // satisfies the title check, and a second --href is refused even when the first was empty.
  std::optional<std::string> date, title, href, description;
  bool force = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == kForceOption) {
      force = true;
      continue;
    }
    // Finding the option's slot first lets the four text options share the checks for repeats and
    // for a missing text.
    std::optional<std::string>* field = args[i] == "--date"          ? &date
                                        : args[i] == "--title"       ? &title
                                        : args[i] == "--href"        ? &href
                                        : args[i] == "--description" ? &description
                                                                     : nullptr;
    if (field == nullptr) return UsageError(err, "unknown option " + args[i]);
    if (field->has_value()) return UsageError(err, args[i] + " given twice");
    // The next argument is taken as the text whatever it looks like, so "--title --force" sets the
    // title to "--force" and does not turn force on.
    if (i + 1 >= args.size()) return UsageError(err, args[i] + " needs a text");
    *field = args[++i];
  }
  if (!title) return UsageError(err, "--append needs --title");

  // Root writing through a link that another user planted in the site would
  // replace whatever it points at.
  if (!LinkMayBeFollowed(path)) {
    err << "kestrin: " << path << " is a link made by another user than the owner of its target; not followed\n";
    return kFailureStatus;
  }
  std::vector<WhatsNewItem> items;
  // A page that does not exist skips the reading and leaves the list empty, so the new item
  // becomes its first.
  if (PageExists(path)) {
    PageContents page = ReadWhatsNewPage(path);
    // Writing without the items it could not read would lose them.
    if (!page.opened) {
      err << "kestrin: cannot read " << path << ": " << ReadProblem(page) << '\n';
      return kFailureStatus;
    }
    // A home page or any other file would become a page of one item.
    if (page.unrecognised && !force) {
      err << "kestrin: " << path << " is not a What's New page (no item found); left as it is. "
          << "Use --force to replace it.\n";
      return kFailureStatus;
    }
    items = std::move(page.items);
  }
  // Today's date stands in only when --date is absent; an empty --date stays empty. The length
  // limit is applied to the new item alone, and items read from the page go back as they were
  // read.
  items.push_back(LimitFields({date.value_or(TodayItemDate()), *title, description.value_or(""), href.value_or("")}));

  // This face has no option naming another machine, so the local one serves for both arguments.
  const reg::RegKey local = reg::LocalMachine();
  if (!WriteWhatsNewPage(path, items, WebmasterAddress(local, local))) {
    err << kCannotCreateMessage << '\n';
    return kFailureStatus;
  }
  return 0;
}

}  // namespace

// Tabs within fields are escaped, so a line holds exactly three real tabs and a script can split
// it into four fields even when some are empty. Line feeds are escaped too, which keeps an item on
// one line.
std::string ListLine(const WhatsNewItem& item) {
  std::string line;
  AppendEscaped(line, item.date);
  line += '\t';
  AppendEscaped(line, item.text);
  line += '\t';
  AppendEscaped(line, item.href);
  line += '\t';
  AppendEscaped(line, item.description);
  return line;
}

int RunCommandLineFace(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // With no argument the face is empty, matches no known word and, unless the version test claims
  // it, ends as a usage error.
  const std::string_view face = argc >= 2 ? argv[1] : "";
  // The min keeps the start from passing the end: argc 1 gives an empty list, while "kestrin
  // --append p --force" (argc 4) gives "p" and "--force".
  const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  if (face == kListFace) return RunList(args, out, err);
  if (face == kAppendFace) return RunAppend(args, err);
  // Needs argc of at least 1, as the range begins after the program name. Coming after --list and
  // --append, it never sees their arguments, so a title may be any word.
  if (IsVersionRequest(std::vector<std::string>(argv + 1, argv + argc))) return PrintVersion("kestrin", out);
  if (face != kHelpFace && face != kShortHelpFace) return UsageError(err, "unknown option " + std::string(face));
  out << kUsage;
  return 0;
}

}  // namespace corvane::whatsnew
