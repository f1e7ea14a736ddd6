#include "browser/report.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <streambuf>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browser/directory_watcher.h"
#include "browser/report_formats.h"
#include "browser/report_prefetch.h"
#include "browser/report_watch.h"
#include "browser/startup.h"
#include "parser/html_parser.h"
#include "platform/ascii_case.h"
#include "platform/command_line.h"
#include "platform/ending_signals.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "sitemodel/anchors.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/mapping.h"
#include "sitemodel/node.h"
#include "sitemodel/session.h"
#include "sitemodel/temp_file.h"
#include "sitemodel/twin_index.h"

namespace corvane::browser {

using namespace corvane::parser;
using namespace corvane::sitemodel;

namespace {

struct FormatName {
  std::string_view name;
  ReportFormat format;
};
constexpr std::array<FormatName, 6> kFormatNames = {{
    {"text", ReportFormat::Text},
    {"json", ReportFormat::Json},
    {"csv", ReportFormat::Csv},
    {"junit", ReportFormat::Junit},
    {"html", ReportFormat::Html},
    {"sitemap", ReportFormat::Sitemap},
}};

struct ViewName {
  std::string_view name;
  NodeField field;
};
constexpr std::array<ViewName, 5> kViewNames = {{
    {"hyperlink", NodeField::Hyperlink},
    {"filename", NodeField::FileName},
    {"title", NodeField::Title},
    {"label", NodeField::Label},
    {"url", NodeField::Url},
}};

// Splits "--name=value" into its two halves; value is absent without "=".
std::pair<std::string, std::optional<std::string>> SplitOption(const std::string& word) {
  std::size_t eq = word.find('=');
  if (eq == std::string::npos) return {word, std::nullopt};
  return {word.substr(0, eq), word.substr(eq + 1)};
}

void AppendUnicodeEscape(std::string& out, unsigned char value) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', '0', '0', kHex[value >> 4], kHex[value & 0x0F]};
  out.append(escape, sizeof escape);
}

// Bytes that go into a JSON string as they are, whatever follows them: the
// printable ASCII characters other than the quote and the backslash.
constexpr std::array<bool, 256> kPlainJsonBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

void AppendJsonText(std::string& out, const char* text) {
  if (text == nullptr) {
    out += "null";
  } else {
    AppendJsonString(out, text);
  }
}

template <typename Number>
void AppendNumber(std::string& out, Number value) {
  char digits[24];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, result.ptr);
}

// Row texts are one line: control characters inside a title or label show
// as blanks.
void AppendOneLine(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += text;
  for (std::size_t i = start; i < out.size(); ++i) {
    if (static_cast<unsigned char>(out[i]) < 0x20 || out[i] == 0x7F) out[i] = ' ';
  }
}

std::string OneLine(std::string_view text) {
  std::string line;
  AppendOneLine(line, text);
  return line;
}

// --- the interactive side: Ctrl-C and the progress line -------------------

std::atomic<bool> gInterrupted{false};
// The signal that asked the walk to end (0 while none did).
std::atomic<int> gEndingSignal{0};

// Every signal that would end the program and can be caught, the real-time
// ones included. The first one stops the walk, which then removes its
// temporary copies on the way out; a second one ends the program at once,
// removing them first.
constexpr std::array<int, 13> kEndingSignals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                                SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};

std::vector<int> AllEndingSignals() {
  std::vector<int> signals(kEndingSignals.begin(), kEndingSignals.end());
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) signals.push_back(signalNumber);
  return signals;
}

void OnEndingSignal(int signalNumber) {
  if (gInterrupted.exchange(true)) {
    RemoveLiveTempFiles();
    EndBySignal(signalNumber);
    return;
  }
  gEndingSignal.store(signalNumber);
  RequestStop();
}

bool Interrupted() { return gInterrupted.load(); }

void InstallEndingSignalHandlers() { CatchSignals(AllEndingSignals(), OnEndingSignal); }

// Ends the program by the signal that stopped the walk, now that its copies
// are gone, so that whoever sent it sees the program end by it. Ctrl-C keeps
// its own exit status.
void EndByStoppingSignal() {
  int signalNumber = gEndingSignal.load();
  if (signalNumber == 0 || signalNumber == SIGINT) return;
  std::fflush(stdout);
  EndBySignal(signalNumber);
}

constexpr std::size_t kProgressColumns = 78;

// Set when the rows go to the terminal that shows the progress line, which
// is then erased before each row rather than left in front of it.
bool gRowsShareTheProgressTerminal = false;
// Set when the rows go to a terminal: written one by one, as they come.
bool gRowsLineByLine = false;
bool gProgressLineShown = false;

void ShowProgress(std::string_view text) {
  std::string line = "\r";
  line += OneLine(text.substr(0, kProgressColumns));
  line += "\x1b[K";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  gProgressLineShown = true;
}

void ClearProgressBeforeRow() {
  if (!gRowsShareTheProgressTerminal || !gProgressLineShown) return;
  std::fputs("\r\x1b[K", stderr);
  gProgressLineShown = false;
}

void ClearProgress() {
  if (isatty(STDERR_FILENO)) std::fputs("\r\x1b[K", stderr);
}

bool IsOptionWord(const std::string& word) { return word.starts_with("--"); }

// The report's bytes on their way to the new copy of -o FILE.
class PutBuffer : public std::streambuf {
 public:
  explicit PutBuffer(const FileBytesPut& put) : put_(put) {}
  int error() const { return error_; }

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    if (error_ == 0) error_ = put_(std::string_view(bytes, static_cast<std::size_t>(count)));
    return error_ == 0 ? count : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  const FileBytesPut& put_;
  int error_ = 0;
};

// Messages print on a line of their own, not after a progress line.
class ReportMessageSink : public MessageSink {
 public:
  int Show(const MessageBoxRequest& request) override {
    ClearProgress();
    return console_.Show(request);
  }

 private:
  ConsoleMessageSink console_;
};

}  // namespace

const char* const kLumetraHelp =
    "Usage: lumetra --report [--format text|json|csv|junit|html|sitemap] [--only problems]\n"
    "                        [-o FILE] [--view hyperlink|filename|title|label|url] [--depth N]\n"
    "                        [--no-remote] [--anchors] [--jobs N] [--watch]\n"
    "                        [--exclude REGEX]... [--include REGEX]... [--accept CODES]\n"
    "                        [--header \"Name: value\"]... [--user-agent TEXT] [--host-interval MS]\n"
    "                        [--cache] [--max-cache-age AGE] [--max-cache-age-problems AGE]\n"
    "                        [-r MACHINE] [URL]\n"
    "       lumetra [-r MACHINE] [URL]      (the window face: the tree in a window)\n"
    "\n"
    "Corvane Lumetra, the site browser. The report face builds the site tree from URL\n"
    "(default: the server's own home address, from ServerName and TCP Port) and prints\n"
    "it on standard output, root first, each node's links below it in document order.\n"
    "Local URLs are mapped to files through the server's configuration (DocMap, the\n"
    "program maps, DirIndex, TypeMap in the server key of the keyed store); HTML\n"
    "documents are parsed and give one child per link; links to other servers are\n"
    "checked over HTTP/1.0 (\"https\" over TLS, certificates verified against the\n"
    "system's CA store) but not followed further. A link to a document already met\n"
    "elsewhere in the tree (its twin) takes that node's results and is not walked\n"
    "again, nor is a local document met again under another URL (a repeat), so\n"
    "every document is parsed once and the walk ends on any site. The start page's\n"
    "links are walked whatever its own states are.\n"
    "\n"
    "Options (words that begin with \"--\"; the other words are read as Lumetra's\n"
    "command line always was: the last URL counts, \"-r\" or \"/r\" names the machine):\n"
    "  --report          print the tree instead of opening a window\n"
    "  --format text     an outline, two blanks per level: the node's text, its kind in\n"
    "                    brackets and its states (External, Virtual, Mapped, Not Verified\n"
    "                    or Broken, Inlined, Excluded, then Repeat for a repeat), then the\n"
    "                    reason of a problem in parentheses; control characters in texts\n"
    "                    print as blanks\n"
    "  --format json     one JSON object per node and line, with the keys depth, hyperlink,\n"
    "                    url (\"\" when it cannot be interpreted), label, title, local_file,\n"
    "                    mime (null when absent), kind, kind_name, flags (Mapped 0x04,\n"
    "                    Broken 0x10, External 0x20, Not Verified 0x40, Virtual 0x80,\n"
    "                    Inlined 0x100, Excluded 0x200), size, modified (seconds since\n"
    "                    1970, 0 when unknown), twin, repeat (true for a repeat, whose\n"
    "                    links are not walked), diagnostics (line, severity, message),\n"
    "                    reason (null for a sound node, else kind, detail and, when HTTP\n"
    "                    gave one, status),\n"
    "                    parent (the URL of the page the link is on; null for the root),\n"
    "                    line and column of the link there, and for a twin first_parent,\n"
    "                    first_line and first_column: where its URL was first met; bytes\n"
    "                    that are not UTF-8 are written as \\u00XX of the byte\n"
    "  --format csv      the JSON keys as columns (reason as reason_kind, reason_detail,\n"
    "                    reason_status), a header row, RFC 4180 quoting, CR LF line ends\n"
    "  --format junit    JUnit XML: one test case per link (classname the page it is on,\n"
    "                    name its URL), a failure with the reason for each problem\n"
    "  --format html     one page: the summary, the problems by the page they are on, and\n"
    "                    every node in a table that opens on a click; no scripts\n"
    "  --format sitemap  sitemaps.org XML of the sound local HTML documents, with lastmod\n"
    "                    from the file times\n"
    "  --only problems   print only the nodes that are Broken or Not Verified or whose\n"
    "                    fragment names no anchor (text: \"PAGE:LINE:COLUMN: \" before each);\n"
    "                    the exit status is the same\n"
    "  -o FILE, --output FILE\n"
    "                    write the report to FILE, replaced whole once it is complete\n"
    "                    (written beside it and renamed): a stopped walk leaves it as it was\n"
    "  --view FIELD      the text the outline shows: hyperlink (as written, the default),\n"
    "                    filename (the local file), title, label or url; \"[none]\" when\n"
    "                    the node has none\n"
    "  --depth N         do not walk below depth N (the root is depth 0)\n"
    "  --no-remote       do not check links to other servers (they show as External)\n"
    "  --anchors         check that a link's fragment (page.html#part) names an element's\n"
    "                    id or an A's name in its HTML document; one that does not gets\n"
    "                    the diagnostic \"no anchor 'part' in URL\" and counts as Broken\n"
    "                    for the exit status\n"
    "  --watch           after the walk, watch the site's folders (DocMap) until Ctrl-C:\n"
    "                    when files change, the site is walked again (other servers'\n"
    "                    links asked again, or taken from --cache) and only the rows\n"
    "                    whose state or reason changed are printed, text rows\n"
    "                    after \"new: \", \"fixed: \" or \"changed: \", JSON rows with\n"
    "                    \"change\" first; an editor's save is one batch (text or json\n"
    "                    only, on standard output)\n"
    "  --jobs N          work ahead of the walk with N jobs: local documents are read and\n"
    "                    parsed on up to N worker threads, other servers' links checked on\n"
    "                    up to 16 x N, never more than 4 connections to one server (host and\n"
    "                    port) at a time; the rows and the exit status are those of --jobs 1,\n"
    "                    which walks alone, the temporary copies' names (lmN) included,\n"
    "                    numbered in the walk's order (default: one job per processor it\n"
    "                    may run on, at most 64)\n"
    "  --exclude REGEX   leave out every link whose URL contains a match of REGEX (an\n"
    "                    ECMAScript regular expression; repeatable): it is neither fetched\n"
    "                    nor walked, prints with the state Excluded (JSON: \"excluded\":true\n"
    "                    and flag 0x200) and is never a problem; in place of ExcludeLinks\n"
    "  --include REGEX   check a link that --exclude would leave out when its URL contains a\n"
    "                    match of REGEX (repeatable; inclusion wins); in place of IncludeLinks\n"
    "  --accept CODES    the answers of other servers that count as sound, as codes and\n"
    "                    ranges: 200..=299,403,429 (\"..\" leaves the end out); 301 and 302\n"
    "                    are followed all the same (default: AcceptCodes, else 200..=299)\n"
    "  --header \"Name: value\"\n"
    "                    one more line for every request to another server, after its own\n"
    "                    (repeatable); in place of RequestHeaders\n"
    "  --user-agent TEXT the User-Agent line's text (default: UserAgent, else\n"
    "                    Quennell-Lumetra-Browser/1.0bb)\n"
    "  --host-interval MS  at least MS milliseconds between two requests to one server\n"
    "                    (host and port), on top of the 4 connections (default: HostInterval,\n"
    "                    else 0)\n"
    "  --cache           keep other servers' results between runs in\n"
    "                    ${XDG_CACHE_HOME:-~/.cache}/corvane/lumetra-remote.db and take them\n"
    "                    instead of asking again while they are young enough: the same rows\n"
    "                    (a cached page has no local_file); at most 100000 results, the\n"
    "                    oldest going first (default: CacheRemoteResults, else off)\n"
    "  --max-cache-age AGE  how long a sound result is taken: 45s, 30m, 12h, 2d, 1w\n"
    "                    (default: MaxCacheAge, else 1d)\n"
    "  --max-cache-age-problems AGE  the same for a Broken or Not Verified result\n"
    "                    (default: MaxCacheAgeProblems, else 0: always asked again)\n"
    "  -r MACHINE        use the server configuration of another machine\n"
    "  --help, -h        this text\n"
    "  --version         the program's name and version\n"
    "\n"
    "At the end a summary goes to standard error: documents read, links checked (local,\n"
    "remote), problems by the kind of their reason, and the time taken; the JUnit and\n"
    "HTML reports also hold it. Reasons: http_status, name_lookup, connection_refused,\n"
    "connection_reset, unreachable, connection_failed, read_timeout, deadline,\n"
    "head_too_large, tls, too_many_redirections, no_local_file, above_root, bad_url,\n"
    "no_image_map, not_checked, no_network_library, missing_anchor, proxy.\n"
    "\n"
    "Messages go to standard error as \"Caption: text\"; questions are answered No.\n"
    "Progress shows on standard error when it is a terminal. Ctrl-C stops the walk\n"
    "(a second Ctrl-C ends the program at once); so does any other ending signal.\n"
    "Copies of other servers' pages go to $TMPDIR and are removed once printed.\n"
    "\n"
    "Lumetra's key (HKLM\\SOFTWARE\\Quennell\\Lumetra\\CurrentVersion) holds the settings\n"
    "the options above replace for one run, and these: RemoteRetries (REG_DWORD, default\n"
    "2): an answer 429 or 503, or a connection that ends before any answer, is asked\n"
    "again that many times, after the pause its Retry-After asks (seconds or a date) or\n"
    "one of 1 s doubling, while the page's RemoteTimeLimit leaves room; a connection\n"
    "that never answers is then Not Verified. CertificateWarnDays (REG_DWORD, default\n"
    "14, 0 for none): an https link whose certificate ends within that many days gets\n"
    "the warning \"the certificate of HOST expires on DATE\", which is no problem.\n"
    "\n"
    "Exit status: 0 when no printed node is Broken, 2 when one is (also when it shows as\n"
    "Not Verified), 1 when Lumetra cannot start (bad options, no server configuration,\n"
    "a start URL that cannot be interpreted) or when the report cannot be written,\n"
    "130 when Ctrl-C stopped the walk.\n";

bool ParseReportOptions(std::vector<std::string>& words, ReportOptions& options, std::string& problem) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The one short option of the report: -o FILE.
    if (i > 0 && word == "-o") {
      if (i + 1 >= words.size() || words[i + 1].empty()) {
        problem = "-o takes the name of the file to write";
        return false;
      }
      options.outputFile = words[++i];
      continue;
    }
    if (i == 0 || !IsOptionWord(word)) {
      rest.push_back(word);
      continue;
    }
    auto [name, inlineValue] = SplitOption(word);
    auto value = [&, inlineValue = inlineValue]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 < words.size() && !IsOptionWord(words[i + 1])) return words[++i];
      return std::nullopt;
    };
    if (name == "--help" && !inlineValue) {
      options.help = true;
    } else if (name == "--no-remote" && !inlineValue) {
      options.noRemote = true;
    } else if (name == "--anchors" && !inlineValue) {
      options.anchors = true;
    } else if (name == "--watch" && !inlineValue) {
      options.watch = true;
    } else if (name == "--cache" && !inlineValue) {
      options.cache.on = true;
    } else if (name == "--max-cache-age" || name == "--max-cache-age-problems") {
      std::optional<std::string> age = value();
      int64_t seconds = 0;
      std::string why = "an age such as 30m or 2d";
      if (!age || !ParseAge(*age, seconds, why)) {
        problem = name + " takes " + why;
        return false;
      }
      (name == "--max-cache-age" ? options.cache.maxAgeSeconds : options.cache.maxAgeProblemsSeconds) = seconds;
    } else if (name == "--format") {
      std::optional<std::string> format = value();
      bool known = false;
      for (const FormatName& entry : kFormatNames) {
        if (format == entry.name) {
          options.format = entry.format;
          known = true;
        }
      }
      if (!known) {
        problem = "--format takes text, json, csv, junit, html or sitemap";
        return false;
      }
    } else if (name == "--only") {
      if (value() != "problems") {
        problem = "--only takes problems";
        return false;
      }
      options.onlyProblems = true;
    } else if (name == "--output") {
      std::optional<std::string> file = value();
      if (!file || file->empty()) {
        problem = "--output takes the name of the file to write";
        return false;
      }
      options.outputFile = *file;
    } else if (name == "--view") {
      std::optional<std::string> view = value();
      bool known = false;
      for (const ViewName& entry : kViewNames) {
        if (view == entry.name) {
          options.view = entry.field;
          known = true;
        }
      }
      if (!known) {
        problem = "--view takes hyperlink, filename, title, label or url";
        return false;
      }
    } else if (name == "--depth") {
      std::optional<std::string> depth = value();
      uint32_t parsed = 0;
      if (!depth || depth->empty() ||
          std::from_chars(depth->data(), depth->data() + depth->size(), parsed).ptr != depth->data() + depth->size()) {
        problem = "--depth takes a number (0 is the root alone)";
        return false;
      }
      options.maxDepth = parsed;
    } else if (name == "--jobs") {
      std::optional<std::string> jobs = value();
      uint32_t parsed = 0;
      if (!jobs || jobs->empty() ||
          std::from_chars(jobs->data(), jobs->data() + jobs->size(), parsed).ptr != jobs->data() + jobs->size() ||
          parsed == 0 || parsed > kMaxReportJobs) {
        problem = "--jobs takes a number from 1 to " + std::to_string(kMaxReportJobs);
        return false;
      }
      options.jobs = parsed;
    } else if (name == "--accept") {
      std::optional<std::string> codes = value();
      StatusSet set;
      std::string why;
      if (!codes || !ParseStatusSet(*codes, set, why)) {
        problem = "--accept takes " + std::string(codes ? why : "status codes such as 200..=299,403");
        return false;
      }
      options.remote.accept = std::move(set);
    } else if (name == "--header") {
      std::optional<std::string> line = value();
      std::string why = "a header \"Name: value\"";
      if (!line || !CheckHeaderLine(*line, why)) {
        problem = "--header takes " + why;
        return false;
      }
      if (!options.remote.headers) options.remote.headers.emplace();
      options.remote.headers->push_back(std::move(*line));
    } else if (name == "--user-agent") {
      std::optional<std::string> agent = value();
      std::string why = "a text";
      if (!agent || !CheckUserAgent(*agent, why)) {
        problem = "--user-agent takes " + why;
        return false;
      }
      options.remote.userAgent = std::move(*agent);
    } else if (name == "--host-interval") {
      std::optional<std::string> ms = value();
      uint32_t parsed = 0;
      if (!ms || ms->empty() ||
          std::from_chars(ms->data(), ms->data() + ms->size(), parsed).ptr != ms->data() + ms->size() ||
          parsed > kMaxHostIntervalMs) {
        problem = "--host-interval takes milliseconds from 0 to " + std::to_string(kMaxHostIntervalMs);
        return false;
      }
      options.remote.hostIntervalMs = parsed;
    } else if (name == "--exclude" || name == "--include") {
      std::optional<std::string> pattern = value();
      std::string why = "a regular expression";
      if (!pattern || !CheckLinkPattern(*pattern, why)) {
        problem = name + " takes " + why;
        return false;
      }
      auto& patterns = name == "--exclude" ? options.links.exclude : options.links.include;
      if (!patterns) patterns.emplace();
      patterns->push_back(std::move(*pattern));
    } else {
      problem = "unknown option " + word;
      return false;
    }
  }
  // A sitemap lists the sound documents: the problems alone would leave it empty.
  if (options.onlyProblems && options.format == ReportFormat::Sitemap) {
    problem = "--only problems cannot make a sitemap, which lists the sound documents";
    return false;
  }
  // The changes go out as they come, a row at a time.
  if (options.watch &&
      (options.outputFile || (options.format != ReportFormat::Text && options.format != ReportFormat::Json))) {
    problem = "--watch prints text or json rows on standard output";
    return false;
  }
  words = std::move(rest);
  return true;
}

uint32_t ReportJobs(const ReportOptions& options) {
  if (options.jobs) return *options.jobs;
  // The processors this process may run on (taskset), not all the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                             ? CPU_COUNT(&allowed)
                             : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp<uint32_t>(static_cast<uint32_t>(std::max(processors, 1)), 1, kMaxReportJobs);
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // A run of bytes that need no escape (valid UTF-8 among them) goes in whole.
    std::size_t run = i;
    for (;;) {
      if (run == text.size()) break;
      const auto c = static_cast<unsigned char>(text[run]);
      if (kPlainJsonBytes[c]) {
        ++run;
      } else if (std::size_t length = c >= 0x80 ? Utf8SequenceLength(text, run) : 0; length > 0) {
        run += length;
      } else {
        break;
      }
    }
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      // Another control character, or a byte that is not part of valid UTF-8.
      AppendUnicodeEscape(out, c);
    }
    ++i;
  }
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

std::string StateWords(uint32_t flags) {
  std::string words;
  auto add = [&words](std::string_view word) {
    if (!words.empty()) words += ' ';
    words += word;
  };
  if (flags & kFlagExternal) add("External");
  if (flags & kFlagVirtual) add("Virtual");
  if (flags & kFlagMapped) add("Mapped");
  if (flags & kFlagNotVerified) {
    add("Not Verified");
  } else if (flags & kFlagBroken) {
    add("Broken");
  }
  if (flags & kFlagInlined) add("Inlined");
  if (flags & kFlagExcluded) add("Excluded");
  return words;
}

CheckOutcome RowReason(const CNode& node, std::optional<std::string_view> anchorRecord) {
  if (node.hasReason()) return node.reason();
  if (anchorRecord)
    return Outcome(ReasonKind::MissingAnchor, std::string(anchorRecord->substr(0, anchorRecord->find('\0'))));
  return {};
}

bool IsProblemRow(const CNode& node, std::optional<std::string_view> anchorRecord) {
  return node.HasFlag(kFlagBroken) || node.HasFlag(kFlagNotVerified) || anchorRecord.has_value();
}

void AppendTextRow(std::string& out, const CNode& node, uint32_t depth, NodeField view, bool repeat,
                   std::optional<std::string_view> anchorRecord) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  AppendOneLine(out, RowText(node, view));
  out += " [";
  out += NodeKindName(node.kind());
  out += ']';
  if (std::string words = StateWords(node.flags()); !words.empty()) {
    out += ' ';
    out += words;
  }
  if (repeat) out += " Repeat";
  if (node.hasReason() || anchorRecord) {
    out += " (";
    AppendOneLine(out, OutcomeText(RowReason(node, anchorRecord)));
    out += ')';
  }
}

std::string TextRow(const CNode& node, uint32_t depth, NodeField view, bool repeat,
                    std::optional<std::string_view> anchorRecord) {
  std::string row;
  AppendTextRow(row, node, depth, view, repeat, anchorRecord);
  return row;
}

void AppendJsonRow(std::string& out, const CNode& node, uint32_t depth, bool repeat,
                   std::optional<std::string_view> anchorRecord, const FirstMet* firstMet) {
  out += "{\"depth\":";
  AppendNumber(out, depth);
  out += ",\"hyperlink\":";
  AppendJsonText(out, node.hyperlink());
  out += ",\"url\":";
  AppendJsonText(out, node.url());
  out += ",\"label\":";
  AppendJsonText(out, node.label());
  out += ",\"title\":";
  AppendJsonText(out, node.title());
  out += ",\"local_file\":";
  AppendJsonText(out, node.localFile());
  out += ",\"mime\":";
  AppendJsonText(out, node.mimeType());
  out += ",\"kind\":";
  AppendNumber(out, static_cast<int32_t>(node.kind()));
  out += ",\"kind_name\":";
  AppendJsonText(out, NodeKindName(node.kind()));
  out += ",\"flags\":";
  AppendNumber(out, node.flags());
  out += ",\"size\":";
  AppendNumber(out, node.fileStatus().size);
  out += ",\"modified\":";
  AppendNumber(out, node.fileStatus().modified);
  out += ",\"twin\":";
  out += node.twin() != nullptr ? "true" : "false";
  out += ",\"repeat\":";
  out += repeat ? "true" : "false";
  // Only where the link selection left a link out: every other row stays as it was.
  if (node.HasFlag(kFlagExcluded)) out += ",\"excluded\":true";
  out += ",\"diagnostics\":[";
  bool first = true;
  auto addDiagnostic = [&](int line, int severity, std::optional<std::string_view> message) {
    if (!first) out += ',';
    first = false;
    out += "{\"line\":";
    AppendNumber(out, line);
    out += ",\"severity\":";
    AppendNumber(out, severity);
    out += ",\"message\":";
    if (message) {
      AppendJsonString(out, *message);
    } else {
      out += "null";
    }
    out += '}';
  };
  for (const CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) {
    const char* message = e->GetMsg();
    addDiagnostic(e->GetLine(), e->GetSeverity(),
                  message != nullptr ? std::optional<std::string_view>(message) : std::nullopt);
  }
  // Up to its first NUL, as the record always went out.
  if (anchorRecord) addDiagnostic(0, kSeverityError, anchorRecord->substr(0, anchorRecord->find('\0')));
  out += "],\"reason\":";
  if (node.hasReason() || anchorRecord) {
    const CheckOutcome reason = RowReason(node, anchorRecord);
    out += "{\"kind\":";
    AppendJsonString(out, ReasonKindName(reason.kind));
    out += ",\"detail\":";
    AppendJsonString(out, reason.detail);
    if (reason.status != 0) {
      out += ",\"status\":";
      AppendNumber(out, reason.status);
    }
    out += '}';
  } else {
    out += "null";
  }
  // Where the link stands, and for a twin where the node it repeats was first met.
  auto appendPlace = [&out](std::string_view prefix, const char* page, uint32_t line, uint32_t column) {
    out += ",\"";
    out += prefix;
    out += "parent\":";
    AppendJsonText(out, page);
    for (std::string_view key : {"line", "column"}) {
      out += ",\"";
      out += prefix;
      out += key;
      out += "\":";
      if (line == 0) {
        out += "null";
      } else {
        AppendNumber(out, key == "line" ? line : column);
      }
    }
  };
  appendPlace("", node.foundIn(), node.line(), node.column());
  const bool known = node.twin() != nullptr && firstMet != nullptr;
  appendPlace("first_", known ? firstMet->page : nullptr, known ? firstMet->line : 0, known ? firstMet->column : 0);
  out += '}';
}

std::string JsonRow(const CNode& node, uint32_t depth, bool repeat, std::optional<std::string_view> anchorRecord) {
  std::string row;
  AppendJsonRow(row, node, depth, repeat, anchorRecord);
  return row;
}

namespace {

// The report's walk: pre-order from the root, each node made current, printed,
// then its children walked unless it repeats a document already walked.
class ReportWalk : private browser::LinksAhead {
 public:
  // `formatter` (may be null: the options' own) takes the rows.
  ReportWalk(Session& session, const ReportOptions& options, std::ostream& out, bool (*stopped)(), AnchorIndex* anchors,
             RowFormatter* formatter = nullptr)
      : session_(session),
        options_(options),
        out_(out),
        stopped_(stopped),
        anchors_(anchors),
        ownFormatter_(formatter != nullptr ? nullptr
                                           : MakeRowFormatter(options.format, options.view, options.onlyProblems)),
        formatter_(formatter != nullptr ? formatter : ownFormatter_.get()) {
    if (options.anchors && anchors_ == nullptr) {
      ownAnchors_ = std::make_unique<AnchorIndex>(session_);
      anchors_ = ownAnchors_.get();
    }
    // One job walks alone, as the walk always did.
    if (const uint32_t jobs = ReportJobs(options); jobs > 1) {
      prefetch_ = std::make_unique<browser::ReportPrefetch>(
          jobs, kConnectionsPerServer, browser::MakeEnginePlanner(session, options.anchors, stopped), stopped);
    }
  }

  // Every row printed is written before the walk answers, however it ended.
  int Run(CNode& root) {
    // Every node is mapped and checked through the server's keys: the walk
    // reads them from one snapshot of the store, renewed as it ages, instead
    // of a read transaction per lookup.
    reg::ReadSnapshot snapshot(App().registry.serverKey);
    const auto started = std::chrono::steady_clock::now();
    summary_.rootUrl = *root.url() != '\0' ? root.url() : root.hyperlink();
    formatter_->Begin(pending_);
    int status = Walk(root);
    summary_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (status != kReportStopped && status != kReportOutputFailed) formatter_->End(pending_, summary_);
    if (!WritePending() && status != kReportStopped) status = kReportOutputFailed;
    return status;
  }

  const ReportSummary& summary() const { return summary_; }

 private:
  int Walk(CNode& root) {
    // Each node is printed once, in walk order: what the walk is done with can
    // go, but for what later twins take from it (the tree windows keep it all).
    TwinIndex& index = root.Index();
    twins_ = &index;
    release_ = !options_.keepWholeTree;
    if (release_) index.KeepWhatTwinsNeed();
    CNode* node = &root;
    uint32_t depth = 0;
    for (;;) {
      // A wait that began after Ctrl-C may have used its stop request up: the
      // interruption itself still ends the walk here.
      if (StopRequested()) return kReportStopped;
      if (node == nullptr) {
        if (frames_.empty()) break;
        node = NextLink(frames_.back());
        depth = frames_.back().depth + 1;
        if (node == nullptr) {
          frames_.pop_back();
          continue;
        }
      }
      if (release_ && index.InWalkOrder()) ReleaseWalkedBefore(*node);
      // Another server may keep the walk waiting: what is printed shows first.
      if (MayWaitOnAnotherServer(*node) && !WritePending()) return kReportOutputFailed;
      browser::PrefetchUse prepared = prefetch_ ? prefetch_->Take(*node) : browser::PrefetchUse();
      // Checked and examined just before it is shown, as a tree row would be.
      const Readiness readiness = MakeCurrent(session_, *node);
      if (prefetch_) prefetch_->Examined(*node);
      if (readiness == Readiness::Stopped) return kReportStopped;
      if (readiness == Readiness::Unavailable && StopRequested()) return kReportStopped;

      std::optional<std::string> anchorRecord;
      if (anchors_) anchorRecord = anchors_->MissingAnchor(*node);
      if (anchorRecord) anyBroken_ = true;
      const bool repeat = Repeats(*node);
      if (!Print(*node, depth, repeat, anchorRecord)) return kReportOutputFailed;
      if (node->HasFlag(kFlagBroken)) anyBroken_ = true;
      if (Descends(*node, depth, repeat)) PushChildren(*node, depth);
      if (prefetch_) prefetch_->LookAhead(*this);
      // Its links are taken: a copy of another server's page is done with,
      // and a walk over many links must not keep them all on disk.
      if (node->HasFlag(kFlagExternal) && node->localFile() != nullptr) DiscardTempFile(node->localFile());
      node = nullptr;
    }
    // A stop that came while the last node was read still ends the walk as stopped.
    if (StopRequested()) return kReportStopped;
    return anyBroken_ ? kReportFoundBroken : kReportClean;
  }

  // A link still to walk, while the walk lets printed nodes go: what its node
  // is made from again when its turn comes (a few words instead of a node).
  struct Link {
    SharedText hyperlink;
    SharedText label;
    uint32_t flags = 0;
    uint32_t exact = 0;  // 1 + its place in Frame::exact: kept whole
    uint32_t line = 0;   // where it stands in the frame's page
    uint32_t column = 0;
  };
  // A node whose links are being walked.
  struct Frame {
    CNode* node = nullptr;
    uint32_t depth = 0;
    CNode* nextChild = nullptr;  // the whole tree kept: the next child
    std::vector<Link> links;     // otherwise: its links from number `dropped` on
    std::vector<std::unique_ptr<CNode>> exact;
    std::size_t next = 0;     // the number of the next link to walk
    std::size_t dropped = 0;  // links walked and let go from the front of `links`
    std::size_t LinkCount() const { return dropped + links.size(); }
    const Link& LinkAt(std::size_t number) const { return links[number - dropped]; }
  };

  bool StopRequested() const { return stopped_ != nullptr && stopped_(); }

  // Checking the node may ask another server (or wait for a worker that does).
  bool MayWaitOnAnotherServer(const CNode& node) const {
    if (!session_.remoteChecking || node.examined() || node.scheme() == nullptr) return false;
    return (EqualsNoCase(node.scheme(), "http") || EqualsNoCase(node.scheme(), "https")) && !IsLocalUrl(node);
  }

  // A local document met again under another URL (a program with extra path
  // information, a folder and its index document): walked once only.
  bool Repeats(const CNode& node) const {
    return node.twin() == nullptr && !node.HasFlag(kFlagExternal) && node.localFile() != nullptr &&
           walkedFiles_.contains(std::string_view(node.localFile()));
  }

  // A twin repeats a node examined elsewhere, a repeat a document walked
  // already, and other servers' pages are not followed: that is what ends
  // the walk on any site. The root's links are walked whatever the root is
  // (a start page whose BASE names another server).
  bool Descends(const CNode& node, uint32_t depth, bool repeat) const {
    if (options_.maxDepth && depth >= *options_.maxDepth) return false;
    if (depth == 0) return true;
    return node.twin() == nullptr && !node.HasFlag(kFlagExternal) && !repeat;
  }

  // The anchor record is the row's alone: it is about this node's own
  // fragment, so a twin copying the node's results must not take it.
  bool Print(const CNode& node, uint32_t depth, bool repeat, const std::optional<std::string>& anchorRecord) {
    std::optional<std::string_view> record;
    if (anchorRecord) record = *anchorRecord;
    ReportRow row{node, depth, repeat, record, IsProblemRow(node, record), RowReason(node, record), std::nullopt};
    if (keepsFirstPlaces_) row.first = FirstPlaceOf(node);
    Count(row);
    if (options_.onlyProblems && !row.problem) return true;
    formatter_->Row(pending_, row);
    // On a terminal each row shows as it comes, in place of the progress line.
    if (gRowsLineByLine) {
      ClearProgressBeforeRow();
      return WritePending();
    }
    if (pending_.size() >= kOutputBlockBytes || std::chrono::steady_clock::now() - lastWrite_ >= kLongestRowDelay) {
      return WritePending();
    }
    return true;
  }

  // Where the walk first met the node's URL: kept from each node that is no
  // twin, asked by each twin (the twin link itself may lead to a nearer node).
  std::optional<FirstMet> FirstPlaceOf(const CNode& node) {
    const std::string_view url = node.url();
    if (url.empty()) return std::nullopt;
    if (node.twin() == nullptr) {
      if (!firstPlaces_.contains(url)) {
        Place place{node.url(), node.foundIn(), node.line(), node.column()};
        const std::string_view key = place.url.view();
        firstPlaces_.emplace(key, std::move(place));
      }
      return std::nullopt;
    }
    auto found = firstPlaces_.find(url);
    if (found == firstPlaces_.end()) return std::nullopt;
    return FirstMet{found->second.page.c_str(), found->second.line, found->second.column};
  }

  void Count(const ReportRow& row) {
    const CNode& node = row.node;
    if (row.depth > 0) ++(node.HasFlag(kFlagExternal) ? summary_.remoteLinks : summary_.localLinks);
    if (node.kind() == NodeKind::Html && node.examined() && node.twin() == nullptr && !row.repeat &&
        node.localFile() != nullptr) {
      ++summary_.documentsRead;
    }
    if (row.problem) {
      ++summary_.problems;
      ++summary_.problemsByKind[static_cast<std::size_t>(row.reason.kind) % summary_.problemsByKind.size()];
    }
  }

  // Nobody reads the rest (`lumetra --report | head`): false, so that the
  // walk ends, and with it the temporary copies, instead of examining on for
  // nothing.
  bool WritePending() {
    lastWrite_ = std::chrono::steady_clock::now();
    if (pending_.empty()) return static_cast<bool>(out_);
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    out_.flush();
    pending_.clear();
    return static_cast<bool>(out_);
  }

  // The earlier siblings of the next node and their branches are done with.
  static void ReleaseWalkedBefore(CNode& next) {
    CNode* parent = next.parent();
    if (parent == nullptr) return;
    for (CNode* first = parent->firstChild(); first != nullptr && first != &next; first = parent->firstChild()) {
      parent->DeleteFirstChild();
    }
  }

  void PushChildren(CNode& node, uint32_t depth) {
    if (prefetch_) prefetch_->FramePushed(frames_.size(), node.firstChild() == nullptr);
    if (node.localFile() != nullptr && !node.HasFlag(kFlagExternal)) walkedFiles_.emplace(node.localFile());
    Frame frame;
    frame.node = &node;
    frame.depth = depth;
    if (!release_) {
      frame.nextChild = node.firstChild();
      frames_.push_back(std::move(frame));
      return;
    }
    // The links wait as their texts; one whose node the link and its page no
    // longer give (a BASE met after it, a form's method) waits whole.
    std::size_t count = 0;
    for (const CNode* child = node.firstChild(); child != nullptr; child = child->nextSibling()) ++count;
    frame.links.reserve(count);
    const uint32_t settled = node.childrenMadeWithTheseParts();
    for (const CNode* child = node.firstChild(); child != nullptr; child = child->nextSibling()) {
      Link link;
      if (MadeAgainFromItsLink(*child, node, child->siblingOrder() >= settled)) {
        link.hyperlink = child->hyperlinkText();
        link.label = child->labelText();
        link.flags = child->flags();
        link.line = child->line();
        link.column = child->column();
      } else {
        frame.exact.push_back(child->CopyNode());
        link.exact = static_cast<uint32_t>(frame.exact.size());
      }
      frame.links.push_back(std::move(link));
    }
    node.DeleteChildren();
    frames_.push_back(std::move(frame));
  }

  static bool SameText(const char* a, const char* b) {
    return (a == nullptr) == (b == nullptr) && (a == nullptr || std::string_view(a) == b);
  }

  // True when a new link node of `page` for the child's hyperlink gets the
  // child's URL parts (the marks its element gave aside). `madeWithTheseParts`:
  // the page's parts have not moved since the child was made, so it would.
  static bool MadeAgainFromItsLink(const CNode& child, const CNode& page, bool madeWithTheseParts) {
    if (child.method() != nullptr || child.localFile() != nullptr || child.mimeType() != nullptr || child.examined() ||
        child.firstChild() != nullptr || !child.hyperlinkText().present()) {
      return false;
    }
    if (madeWithTheseParts) return true;
    CNode probe;
    probe.SetHyperlink(child.hyperlink(), &page);
    return probe.flags() == (child.flags() & ~(kFlagInlined | kFlagMapped)) && SameText(probe.url(), child.url()) &&
           SameText(probe.scheme(), child.scheme()) && SameText(probe.host(), child.host()) &&
           probe.port() == child.port() && SameText(probe.path(), child.path()) &&
           SameText(probe.file(), child.file()) && SameText(probe.query(), child.query()) &&
           SameText(probe.fragment(), child.fragment());
  }

  // Links already walked go from the front once they are a good part of what
  // the frame holds: a page of thousands of links, deep in the walk's path,
  // then holds little more than those still to walk. Each link moves only a
  // few times.
  static void DropWalkedLinks(Frame& frame) {
    const std::size_t walked = frame.next - frame.dropped;
    if (walked < kLinksWorthDropping || walked * 4 < frame.links.size()) return;
    frame.links.erase(frame.links.begin(), frame.links.begin() + static_cast<std::ptrdiff_t>(walked));
    frame.links.shrink_to_fit();
    frame.dropped = frame.next;
  }
  static constexpr std::size_t kLinksWorthDropping = 64;

  // The next child of the frame's node to walk, made again from its link
  // while the walk lets printed nodes go; null when there is none.
  CNode* NextLink(Frame& frame) {
    if (!release_) {
      CNode* child = frame.nextChild;
      if (child != nullptr) frame.nextChild = child->nextSibling();
      return child;
    }
    DropWalkedLinks(frame);
    if (frame.next == frame.LinkCount()) return nullptr;
    Link& link = frame.links[frame.next++ - frame.dropped];
    if (link.exact != 0) return &frame.node->AppendChild(std::move(frame.exact[link.exact - 1]));
    CNode& child = frame.node->AppendChild(std::make_unique<CNode>());
    child.SetHyperlinkText(std::move(link.hyperlink), frame.node);
    child.SetFlags(link.flags);
    child.SetPosition(link.line, link.column);
    if (link.label.present()) child.SetLabel(std::move(link.label));
    link = Link{};
    return &child;
  }

  // What the look ahead sees of the frames: the next links as NextLink
  // will make them, copies outside the tree.
  std::size_t FrameCount() const override { return frames_.size(); }
  bool Examined(std::string_view url) const override {
    return twins_ != nullptr && (twins_->HasExamined(url) || twins_->HasExamined(session_.Reached(url)));
  }
  std::optional<browser::UpcomingLink> LinkAhead(std::size_t index, browser::LinkCursor& cursor) const override {
    const Frame& frame = frames_[index];
    if (!release_) {
      const CNode* child = cursor.begun ? cursor.child : frame.nextChild;
      cursor.begun = true;
      if (child == nullptr) return std::nullopt;
      cursor.child = child->nextSibling();
      return browser::UpcomingLink::Of(*child);
    }
    const std::size_t next = std::max(cursor.next, frame.next);
    if (next >= frame.LinkCount()) return std::nullopt;
    cursor.next = next + 1;
    const Link& link = frame.LinkAt(next);
    if (link.exact != 0) return browser::UpcomingLink::Of(*frame.exact[link.exact - 1]);
    return browser::UpcomingLink::Resolve(link.hyperlink.view(), frame.node->urlParts(), link.flags);
  }

  // Rows go out in blocks, a write per row costing more than the row itself,
  // and never later than kLongestRowDelay after the last write.
  static constexpr std::size_t kOutputBlockBytes = 64 * 1024;
  static constexpr std::chrono::milliseconds kLongestRowDelay{100};

  Session& session_;
  const ReportOptions& options_;
  std::ostream& out_;
  std::string pending_;  // rows printed and not yet written
  std::chrono::steady_clock::time_point lastWrite_ = std::chrono::steady_clock::now();
  bool (*stopped_)();
  std::vector<Frame> frames_;
  const TwinIndex* twins_ = nullptr;  // the walk's, while it walks
  bool release_ = false;
  // Looked up by the node's own text, with no string made for each lookup.
  struct FileNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_set<std::string, FileNameHash, std::equal_to<>>
      walkedFiles_;                 // local documents whose links were walked
  AnchorIndex* anchors_ = nullptr;  // with --anchors
  std::unique_ptr<AnchorIndex> ownAnchors_;
  bool anyBroken_ = false;
  std::unique_ptr<browser::ReportPrefetch> prefetch_;  // more than one job
  std::unique_ptr<RowFormatter> ownFormatter_;
  RowFormatter* formatter_;
  ReportSummary summary_;
  struct Place {
    SharedText url;  // the key's text
    SharedText page;
    uint32_t line = 0;
    uint32_t column = 0;
  };
  // Only the faces that print a twin's first place keep them.
  const bool keepsFirstPlaces_ = options_.format == ReportFormat::Json || options_.format == ReportFormat::Csv;
  std::unordered_map<std::string_view, Place> firstPlaces_;
};

}  // namespace

int WalkReport(Session& session, CNode& root, const ReportOptions& options, std::ostream& out, bool (*stopped)(),
               AnchorIndex* anchors, ReportSummary* summary) {
  ReportWalk walk(session, options, out, stopped, anchors);
  const int status = walk.Run(root);
  if (summary != nullptr) *summary = walk.summary();
  return status;
}

int WalkReportRows(Session& session, CNode& root, const ReportOptions& options, RowFormatter& formatter,
                   std::ostream& out, bool (*stopped)(), AnchorIndex* anchors, ReportSummary* summary) {
  ReportWalk walk(session, options, out, stopped, anchors, &formatter);
  const int status = walk.Run(root);
  if (summary != nullptr) *summary = walk.summary();
  return status;
}

namespace {

// --watch: after the walk, each batch of changes in the site's folders has
// the site walked again from a new root, which examines again what the
// changes reach (every node is made current, as a window's refresh makes
// its rows), and the rows that changed are printed. A tree kept whole for
// the refreshes would hold every node of the site (hundreds of megabytes
// on a large one); a walk holds the nodes of its path.
int WalkAndWatch(Session& session, std::unique_ptr<CNode> root, const std::optional<std::string>& url,
                 const ReportOptions& given, std::unique_ptr<AnchorIndex> anchors, ReportSummary& summary) {
  ReportOptions options = given;
  options.onlyProblems = false;  // every row is compared; the recorder prints the problems alone
  std::unique_ptr<RowFormatter> printed = MakeRowFormatter(given.format, given.view, given.onlyProblems);
  WatchedWalks walks(given.format, given.view, given.onlyProblems);
  WatchedWalks::Recorder first(walks, printed.get());
  int status = Interrupted() && !root->examined()
                   ? kReportStopped
                   : WalkReportRows(session, *root, options, first, std::cout, Interrupted, anchors.get(), &summary);
  std::cout.flush();
  root.reset();
  anchors.reset();
  if (!std::cout) return kReportOutputFailed;
  if (status == kReportStopped || status == kReportOutputFailed) return status;
  walks.Finish(first);
  std::atomic<bool> limitSaid{false};
  WatchHooks hooks;
  // The summary of the walk says that the watch has begun.
  hooks.watching = [&summary] { std::fprintf(stderr, "%s\n", SummaryLine(summary).c_str()); };
  hooks.refresh = [&] {
    WatchedWalks::Recorder recorder(walks, nullptr);
    std::ostringstream none;  // the recorder hands nothing on
    std::unique_ptr<AnchorIndex> index = options.anchors ? std::make_unique<AnchorIndex>(session) : nullptr;
    std::unique_ptr<CNode> again = CreateRoot(session, url);
    const int walked = Interrupted()
                           ? kReportStopped
                           : WalkReportRows(session, *again, options, recorder, none, Interrupted, index.get());
    again.reset();
    if (walked == kReportStopped) {
      status = kReportStopped;
      return false;
    }
    const std::string changes = walks.Finish(recorder);
    status = walked;
    std::cout << changes;
    std::cout.flush();
    return static_cast<bool>(std::cout);
  };
  hooks.limitReached = [&limitSaid] {
    if (!limitSaid.exchange(true)) std::fprintf(stderr, "lumetra: %s\n", kWatchLimitText);
  };
  WatchFolders(DocMapDirectories(App().registry.serverKey), AllEndingSignals(), Interrupted, hooks);
  if (!std::cout) return kReportOutputFailed;
  return Interrupted() ? kReportStopped : status;
}

int WalkFromCommandLine(const CommandLineValues& values, const ReportOptions& options) {
  // The walk's own session: --no-remote, or a Yes to giving up on the network, holds for it alone.
  Session session;
  if (options.noRemote) session.remoteChecking = false;
  session.remoteOverride = options.remote;
  session.linkOverride = options.links;
  session.remoteCacheOverride = options.cache;
  session.remoteCacheOverride.fragmentsNeedDocuments = options.anchors;
  InstallEndingSignalHandlers();
  // Every wait clears the stop request as it starts; the signal that asked
  // for the stop renews it at every poll, so no read after it can miss it.
  SetEventDispatcher([] {
    if (Interrupted()) RequestStop();
  });
  // A closed output, or one past the file size limit, is noticed as a failed
  // write, not as a signal that would end the program before the temporary
  // copies are removed.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  ReportMessageSink messages;
  ScopedMessageSink messageScope(messages);
  const bool rowsOnTerminal = !options.outputFile && isatty(STDOUT_FILENO) != 0;
  gRowsLineByLine = rowsOnTerminal;
  if (isatty(STDERR_FILENO)) {
    session.statusSink = ShowProgress;
    gRowsShareTheProgressTerminal = rowsOnTerminal;
  }

  // Gathering from the first parse on, the root's included.
  std::unique_ptr<AnchorIndex> anchors = options.anchors ? std::make_unique<AnchorIndex>(session) : nullptr;
  std::unique_ptr<CNode> root = CreateRoot(session, values.url);
  if (values.url && root->HasFlag(kFlagBroken) && !root->examined() && *root->url() == '\0') {
    root.reset();
    MessageBox(CantInterpretUrlMessage(*values.url), kFatalCaption, MbIcon::Stop, MbButtons::Ok);
    return kFatalExitCode;
  }
  ReportSummary summary;
  auto walk = [&](std::ostream& out) {
    return Interrupted() && !root->examined()
               ? kReportStopped
               : WalkReport(session, *root, options, out, Interrupted, anchors.get(), &summary);
  };
  int status = kReportClean;
  std::string writeProblem;
  if (options.outputFile) {
    // Written aside and renamed into place whole: a stopped or failed walk
    // leaves the file as it was.
    const int error = ReplaceFileWith(
        *options.outputFile,
        [&](const FileBytesPut& put) {
          PutBuffer buffer(put);
          std::ostream out(&buffer);
          status = walk(out);
          if (buffer.error() != 0) return buffer.error();
          return status == kReportStopped || status == kReportOutputFailed ? ECANCELED : 0;
        },
        ReplaceOptions{});
    if (error != 0 && status != kReportStopped) {
      status = kReportOutputFailed;
      writeProblem = " to " + *options.outputFile + ": " + std::strerror(error);
    }
  } else if (options.watch) {
    status = WalkAndWatch(session, std::move(root), values.url, options, std::move(anchors), summary);
    if (status != kReportStopped && status != kReportOutputFailed) status = kReportStopped;  // only Ctrl-C ends it
  } else {
    status = walk(std::cout);
    std::cout.flush();
    if (!std::cout && status != kReportStopped) status = kReportOutputFailed;
  }
  ClearProgress();
  session.statusSink = nullptr;
  CloseRemoteCache();
  if (status == kReportStopped) std::fputs("lumetra: stopped\n", stderr);
  if (status == kReportOutputFailed) {
    std::fprintf(stderr, "lumetra: the report could not be written%s\n", writeProblem.c_str());
  }
  if (status == kReportClean || status == kReportFoundBroken)
    std::fprintf(stderr, "%s\n", SummaryLine(summary).c_str());
  return status;
}

}  // namespace

int RunReport(const CommandLineValues& values, const ReportOptions& options) {
  int status = WalkFromCommandLine(values, options);
  // The tree, and with it every temporary copy, is gone by now.
  EndByStoppingSignal();
  return status;
}

}  // namespace corvane::browser
