/*
 * Turns the rows of a walked site tree into one of six output formats and builds the one-line
 * summary. MakeRowFormatter picks the formatter; its Begin, its Row for each node and its End must
 * be called in that order, with text appended to the caller's string. Text, JSON, CSV and sitemap
 * rows go out as they come, while the JUnit and HTML formatters gather theirs in members and write
 * them in End, because totals stand ahead of the rows there. Text bound for XML or HTML passes
 * through AppendXmlText, which leans on Utf8SequenceLength to replace bytes that are not UTF-8.
 */
#include "browser/report_formats.h"

#include <time.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "browser/report.h"
#include "parser/html_parser.h"
#include "platform/ascii_case.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::parser;
using namespace corvane::sitemodel;

namespace {

// Writes an integer in decimal without a temporary string and independently of the locale.
template <typename Number>
void AppendNumber(std::string& out, Number value) {
  // The longest 64-bit value takes 20 characters, sign included, so the conversion can't run out
  // of room. to_chars writes no terminating zero, which is why the append ends at result.ptr.
  char digits[24];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, result.ptr);
}

// Lets a null C string stand for `absent`, since building a string_view from a null pointer is
// undefined.
std::string_view TextOr(const char* text, std::string_view absent = {}) {
  return text != nullptr ? std::string_view(text) : absent;
}

// Where a problem stands: "PAGE:LINE:COLUMN", the page alone when the place
// in it is unknown, nothing for the root.
std::string PlaceOf(const CNode& node) {
  std::string place;
  if (const char* page = node.foundIn()) {
    place = page;
    // Line numbers count from 1 here, and 0 means unknown. The column is used only together with a
    // known line, so the result is either "PAGE" or, say, "PAGE:12:5", never a page with half a
    // place.
    if (node.line() > 0) {
      place += ':';
      AppendNumber(place, node.line());
      place += ':';
      AppendNumber(place, node.column());
    }
  }
  return place;
}

// The walk's outline; with --only problems one line per problem, its place first.
class TextFormatter : public RowFormatter {
 public:
  TextFormatter(NodeField view, bool onlyProblems) : view_(view), onlyProblems_(onlyProblems) {}
  void Row(std::string& out, const ReportRow& row) override {
    if (onlyProblems_) {
      if (std::string place = PlaceOf(row.node); !place.empty()) {
        out += place;
        out += ": ";
      }
      // Depth 0 instead of the row's own: in a list of problems alone the parents may not be
      // printed, so an indentation by depth would have nothing to relate to.
      AppendTextRow(out, row.node, 0, view_, row.repeat, row.anchorRecord);
    } else {
      AppendTextRow(out, row.node, row.depth, view_, row.repeat, row.anchorRecord);
    }
    out += '\n';
  }

 private:
  NodeField view_;
  bool onlyProblems_;
};

class JsonFormatter : public RowFormatter {
 public:
  void Row(std::string& out, const ReportRow& row) override {
    // The optional becomes a pointer into the row itself, valid for the length of this call; null
    // tells AppendJsonRow that the first place is unknown.
    AppendJsonRow(out, row.node, row.depth, row.repeat, row.anchorRecord, row.first ? &*row.first : nullptr);
    out += '\n';
  }
};

// RFC 4180: a header row, CR LF after each record, every text quoted.
class CsvFormatter : public RowFormatter {
 public:
  // The 24 column names must match, in number and order, the fields that Row writes. A field added
  // in one place needs its counterpart in the other, or the later columns shift.
  void Begin(std::string& out) override {
    out +=
        "depth,hyperlink,url,label,title,local_file,mime,kind,kind_name,flags,size,modified,twin,repeat,"
        "diagnostics,reason_kind,reason_detail,reason_status,parent,line,column,first_parent,first_line,"
        "first_column\r\n";
  }
  void Row(std::string& out, const ReportRow& row) override {
    const CNode& node = row.node;
    AppendNumber(out, row.depth);
    // These six follow the order of the header's hyperlink to mime columns. A null text becomes an
    // empty quoted field, so the column count holds.
    for (const char* text :
         {node.hyperlink(), node.url(), node.label(), node.title(), node.localFile(), node.mimeType()}) {
      out += ',';
      Quoted(out, TextOr(text));
    }
    out += ',';
    AppendNumber(out, static_cast<int32_t>(node.kind()));
    out += ',';
    Quoted(out, NodeKindName(node.kind()));
    out += ',';
    AppendNumber(out, node.flags());
    out += ',';
    AppendNumber(out, node.fileStatus().size);
    out += ',';
    AppendNumber(out, node.fileStatus().modified);
    out += node.twin() != nullptr ? ",true" : ",false";
    // Carries the comma that follows the repeat column too, so the diagnostics field can be
    // appended directly.
    out += row.repeat ? ",true," : ",false,";
    // All diagnostics share one field, one per line as "LINE:SEVERITY: MESSAGE", for example
    // "12:2: text". The line feeds between them do not end the record because the field is quoted.
    std::string diagnostics;
    for (const CHTMLerr* e = node.errorList(); e != nullptr; e = e->GetNextError()) {
      if (!diagnostics.empty()) diagnostics += '\n';
      AppendNumber(diagnostics, e->GetLine());
      diagnostics += ':';
      AppendNumber(diagnostics, e->GetSeverity());
      diagnostics += ": ";
      diagnostics += TextOr(e->GetMsg());
    }
    if (row.anchorRecord) {
      if (!diagnostics.empty()) diagnostics += '\n';
      diagnostics += "0:2: ";
      diagnostics += row.anchorRecord->substr(0, row.anchorRecord->find('\0'));
    }
    Quoted(out, diagnostics);
    out += ',';
    // Both branches write exactly two commas for the three reason columns. A status of 0 means
    // there is none and leaves its field empty rather than printing 0.
    if (row.reason.present()) {
      Quoted(out, ReasonKindName(row.reason.kind));
      out += ',';
      Quoted(out, row.reason.detail);
      out += ',';
      if (row.reason.status != 0) AppendNumber(out, row.reason.status);
    } else {
      out += ",,";
    }
    out += ',';
    Place(out, node);
    out += ',';
    // The first place is given only for a twin whose first meeting is known. Each path here again
    // yields two commas, also when the page is known but its line is not.
    if (node.twin() != nullptr && row.first) {
      Quoted(out, TextOr(row.first->page));
      out += ',';
      if (row.first->line > 0) {
        AppendNumber(out, row.first->line);
        out += ',';
        AppendNumber(out, row.first->column);
      } else {
        out += ',';
      }
    } else {
      out += ",,";
    }
    out += "\r\n";
  }

 private:
  // A quote inside the text is doubled, so a"b is written as "a""b". Commas and line breaks need
  // no treatment of their own, as they stand inside the quotes.
  static void Quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  // parent,line,column (empty where unknown).
  static void Place(std::string& out, const CNode& node) {
    Quoted(out, TextOr(node.foundIn()));
    out += ',';
    if (node.line() > 0) AppendNumber(out, node.line());
    out += ',';
    if (node.line() > 0) AppendNumber(out, node.column());
  }
};

// The value is escaped, quotes included, so it can't end the attribute early. The name is written
// as it is and must therefore be a valid XML name.
void AppendXmlAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXmlText(out, value);
  out += '"';
}

// Three decimals, so 1.5 becomes "1.500".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// The summary's figures by name, as the XML faces list them.
std::vector<std::pair<std::string, uint64_t>> SummaryFigures(const ReportSummary& summary) {
  std::vector<std::pair<std::string, uint64_t>> figures = {
      {"documents_read", summary.documentsRead},
      {"links_checked", summary.localLinks + summary.remoteLinks},
      {"local_links", summary.localLinks},
      {"remote_links", summary.remoteLinks},
      {"problems", summary.problems},
  };
  // Kinds are numbered from 1 up to and including kReasonKindCount, so problemsByKind must be
  // indexable by that last value. Kinds that did not occur are left out, which makes the length of
  // the list vary from run to run.
  for (int k = 1; k <= kReasonKindCount; ++k) {
    if (summary.problemsByKind[k] == 0) continue;
    figures.emplace_back("problems." + std::string(ReasonKindName(static_cast<ReasonKind>(k))),
                         summary.problemsByKind[k]);
  }
  return figures;
}

// Falls back to the link as written when the node's URL is empty, so that a test case still gets a
// name.
std::string UrlOrLink(const CNode& node) { return *node.url() != '\0' ? node.url() : node.hyperlink(); }

// JUnit XML as CI servers read it: one test case per checked link, in a
// suite named by the walk's root, a failure for each problem. The suite's
// counts come first in the file, so the cases wait until the walk ends.
class JunitFormatter : public RowFormatter {
 public:
  // Adds nothing to the output yet: the case goes into cases_text_ and the counters move, for End
  // to write. Sound rows become an empty element, while a problem row gets a failure child.
  void Row(std::string& /*out*/, const ReportRow& row) override {
    ++cases_;
    const CNode& node = row.node;
    const char* page = node.foundIn();
    cases_text_ += "    <testcase";
    // The page that holds the link groups the cases; a node found on no page, such as the root, is
    // grouped under its own URL.
    AppendXmlAttribute(cases_text_, "classname", page != nullptr ? page : UrlOrLink(node));
    AppendXmlAttribute(cases_text_, "name", UrlOrLink(node));
    // A row carries no duration of its own, so each case says 0 and the walk's whole time goes on
    // the suite.
    cases_text_ += " time=\"0\"";
    if (!row.problem) {
      cases_text_ += "/>\n";
      return;
    }
    ++failures_;
    cases_text_ += ">\n      <failure";
    AppendXmlAttribute(cases_text_, "message", OutcomeText(row.reason));
    AppendXmlAttribute(cases_text_, "type", ReasonKindName(row.reason.kind));
    cases_text_ += '>';
    // The failure's body is first put together as plain text and then escaped in one go. Escaping
    // the parts as well would turn an ampersand into "&amp;amp;".
    std::string text;
    if (std::string place = PlaceOf(node); !place.empty()) text += place + ": ";
    text += "link \"";
    text += node.hyperlink();
    text += "\" [";
    text += NodeKindName(node.kind());
    text += "] ";
    text += StateWords(node.flags());
    text += ": ";
    text += OutcomeText(row.reason);
    AppendXmlText(cases_text_, text);
    cases_text_ += "</failure>\n    </testcase>\n";
  }
  // There is a single suite, so the outer and inner elements repeat the same counts and time. The
  // properties must be written before the cases, and the gathered cases are released once copied.
  void End(std::string& out, const ReportSummary& summary) override {
    const std::string time = Seconds(summary.seconds);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
    AppendXmlAttribute(out, "name", "lumetra");
    AppendXmlAttribute(out, "tests", std::to_string(cases_));
    AppendXmlAttribute(out, "failures", std::to_string(failures_));
    AppendXmlAttribute(out, "errors", "0");
    AppendXmlAttribute(out, "time", time);
    out += ">\n  <testsuite";
    AppendXmlAttribute(out, "name", summary.rootUrl);
    AppendXmlAttribute(out, "tests", std::to_string(cases_));
    AppendXmlAttribute(out, "failures", std::to_string(failures_));
    AppendXmlAttribute(out, "errors", "0");
    AppendXmlAttribute(out, "skipped", "0");
    AppendXmlAttribute(out, "time", time);
    out += ">\n    <properties>\n";
    for (const auto& [name, value] : SummaryFigures(summary)) {
      out += "      <property";
      AppendXmlAttribute(out, "name", name);
      AppendXmlAttribute(out, "value", std::to_string(value));
      out += "/>\n";
    }
    out += "    </properties>\n";
    out += cases_text_;
    out += "  </testsuite>\n</testsuites>\n";
    cases_text_.clear();
  }

 private:
  uint64_t cases_ = 0;
  uint64_t failures_ = 0;
  std::string cases_text_;
};

// Only these become links in the page: a link of the site that names
// another scheme ("javascript:") stays text.
bool MayLinkTo(std::string_view url) { return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"); }

// Writes a link for http and https URLs and the bare text for others. The URL is escaped for the
// attribute, so a quote in it can't close the href.
void AppendHtmlLink(std::string& out, std::string_view url, std::string_view text) {
  if (!MayLinkTo(url)) {
    AppendXmlText(out, text);
    return;
  }
  out += "<a href=\"";
  AppendXmlText(out, url);
  out += "\">";
  AppendXmlText(out, text);
  out += "</a>";
}

constexpr std::string_view kHtmlStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}"
    "th{background:#eee}.problem{color:#a00}.place{color:#555;font-family:monospace}"
    "summary{cursor:pointer;font-weight:bold;margin:1em 0}";

// One standalone page: the summary, the problems grouped by the page they
// stand on, and every node in a table behind a toggle. No scripts, no files
// from elsewhere. The summary comes first, so the page is put together at the end.
class HtmlFormatter : public RowFormatter {
 public:
  // Every row joins the full table; a problem row is also added to the list of its page. Both are
  // built as finished markup here, so whatever comes from the node must be escaped at this point,
  // as End copies them unchanged.
  void Row(std::string& /*out*/, const ReportRow& row) override {
    const CNode& node = row.node;
    ++rows_;
    std::string states = StateWords(node.flags());
    if (row.repeat) states += states.empty() ? "Repeat" : " Repeat";
    table_ += row.problem ? "<tr class=\"problem\"><td>" : "<tr><td>";
    AppendNumber(table_, row.depth);
    table_ += "</td><td>";
    AppendHtmlLink(table_, node.url(), node.hyperlink());
    table_ += "</td><td>";
    AppendXmlText(table_, NodeKindName(node.kind()));
    table_ += "</td><td>";
    AppendXmlText(table_, states);
    table_ += "</td><td>";
    if (row.reason.present()) AppendXmlText(table_, OutcomeText(row.reason));
    table_ += "</td><td class=\"place\">";
    AppendXmlText(table_, PlaceOf(node));
    table_ += "</td></tr>\n";
    if (!row.problem) return;

    // The root has no page, so its problem is filed under this fixed wording. End passes it to
    // AppendHtmlLink like a URL, and as it doesn't start with http it comes out as plain text.
    const std::string page(TextOr(node.foundIn(), "(the start page)"));
    // The map keeps the index of a page in pages_, so the vector can keep the order of first
    // meeting. With problems on pages A, B and A, A gets 0 and B gets 1, and the third finds 0
    // again and extends A's items.
    auto [at, added] = pageIndex_.try_emplace(page, pages_.size());
    if (added) pages_.push_back({page, {}});
    // This reference lasts only until pages_ grows again, so it has to be taken after the
    // push_back above.
    std::string& item = pages_[at->second].items;
    item += "<li><span class=\"place\">";
    if (node.line() > 0) {
      item += "line ";
      AppendNumber(item, node.line());
      item += ", column ";
      AppendNumber(item, node.column());
    }
    item += "</span> ";
    AppendHtmlLink(item, node.url(), node.hyperlink());
    item += " <span class=\"problem\">";
    // A problem row without any state words has a sound node and fails on its fragment alone,
    // hence the word "Anchor".
    AppendXmlText(item, states.empty() ? std::string("Anchor") : states);
    item += ": ";
    AppendXmlText(item, OutcomeText(row.reason));
    item += "</span></li>\n";
  }
  void End(std::string& out, const ReportSummary& summary) override {
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Lumetra report: ";
    AppendXmlText(out, summary.rootUrl);
    out += "</title>\n<style>";
    out += kHtmlStyle;
    out += "</style>\n</head>\n<body>\n<h1>Lumetra report: ";
    AppendHtmlLink(out, summary.rootUrl, summary.rootUrl);
    out += "</h1>\n<table>\n";
    for (const auto& [name, value] : SummaryFigures(summary)) {
      out += "<tr><th>";
      AppendXmlText(out, name);
      out += "</th><td>";
      AppendNumber(out, value);
      out += "</td></tr>\n";
    }
    out += "<tr><th>seconds</th><td>" + Seconds(summary.seconds) + "</td></tr>\n</table>\n";
    out += "<h2>Problems</h2>\n";
    if (pages_.empty()) out += "<p>None.</p>\n";
    for (const Page& page : pages_) {
      out += "<h3>";
      AppendHtmlLink(out, page.url, page.url);
      out += "</h3>\n<ul>\n";
      out += page.items;
      out += "</ul>\n";
    }
    out += "<details>\n<summary>Every node (";
    AppendNumber(out, rows_);
    out +=
        ")</summary>\n<table>\n<tr><th>depth</th><th>link</th><th>kind</th><th>states</th><th>reason</th>"
        "<th>found at</th></tr>\n";
    out += table_;
    out += "</table>\n</details>\n</body>\n</html>\n";
    table_.clear();
  }

 private:
  struct Page {
    std::string url;
    std::string items;
  };
  uint64_t rows_ = 0;
  std::string table_;
  std::vector<Page> pages_;  // in the order their first problem was met
  std::unordered_map<std::string, std::size_t> pageIndex_;
};

// sitemaps.org XML: each sound local HTML document once, by its URL without
// the fragment, with its file's time.
class SitemapFormatter : public RowFormatter {
 public:
  explicit SitemapFormatter(std::size_t mostUrls) : mostUrls_(mostUrls) {}
  void Begin(std::string& out) override {
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  }
  void Row(std::string& out, const ReportRow& row) override {
    const CNode& node = row.node;
    // Problems, repeats, external nodes and anything but HTML are dropped before the sets below
    // are touched, so a skipped row can't block a later sound row for the same file.
    if (row.problem || row.repeat || node.HasFlag(kFlagExternal) || node.kind() != NodeKind::Html) return;
    std::string_view url = node.url();
    url = url.substr(0, std::min(url.size(), url.find('#')));
    // One entry per document: a folder's URL and its index document's are one file.
    if (url.empty() || !MayLinkTo(url) || node.localFile() == nullptr || !files_.emplace(node.localFile()).second ||
        !listed_.emplace(url).second) {
      return;
    }
    // Counting goes on past the limit so that End can tell how many were left out. With a limit of
    // 2 and 5 documents, the third raises the count to 3 and is skipped, and End reports 3 more.
    if (++documents_ > mostUrls_) return;
    out += "  <url><loc>";
    std::string encoded;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : url) {
      const auto byte = static_cast<unsigned char>(c);
      // Blanks, control characters, quotes, angle brackets and non-ASCII bytes are percent-encoded
      // byte by byte: a space becomes %20 and the two bytes of "é" become %C3%A9. A '%' is left
      // alone, so escapes already in the URL are not encoded twice. An '&' also passes and is
      // escaped for XML afterwards.
      if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>') {
        encoded += '%';
        encoded += kHex[byte >> 4];
        encoded += kHex[byte & 0x0F];
      } else {
        encoded += c;
      }
    }
    AppendXmlText(out, encoded);
    out += "</loc>";
    // A time of 0 counts as unknown and leaves lastmod out. The time is broken down as UTC, which
    // the fixed "+00:00" in the format depends on.
    if (const time_t modified = node.fileStatus().modified; modified != 0) {
      tm utc{};
      gmtime_r(&modified, &utc);
      char when[32];
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
      out += "<lastmod>";
      out += when;
      out += "</lastmod>";
    }
    out += "</url>\n";
  }
  void End(std::string& out, const ReportSummary& /*summary*/) override {
    // The check also keeps the unsigned subtraction from wrapping. The note goes into the file as
    // an XML comment, before the closing tag, and to stderr, so it never mixes with rows written
    // to standard output.
    if (documents_ > mostUrls_) {
      const std::string said = std::to_string(documents_ - mostUrls_) +
                               " more documents are not listed: a sitemap holds at most " + std::to_string(mostUrls_) +
                               " URLs";
      out += "<!-- " + said + " -->\n";
      std::fprintf(stderr, "lumetra: %s\n", said.c_str());
    }
    out += "</urlset>\n";
  }

 private:
  std::size_t mostUrls_;
  std::size_t documents_ = 0;  // distinct sound documents met, listed or not
  std::unordered_set<std::string> listed_;
  std::unordered_set<std::string> files_;
};

}  // namespace

// Answers the length, 2 to 4, of the valid multi-byte sequence at `i`, or 0 when there is none. An
// ASCII byte also gives 0, so callers must deal with ASCII first, and `i` must lie inside the
// text. For example, E2 82 AC gives 3, and a lone C3 at the end gives 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length = 0;
  // The range allowed for the second byte, narrowed below for some lead bytes. E0 and F0 need a
  // higher minimum to rule out overlong forms, and F4 a lower maximum to stay within U+10FFFF.
  // Leads C0 and C1 could only start overlong forms and fall to the last branch.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which would otherwise go past the end of a sequence that is
  // cut short.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// Escapes for element content and for quoted attribute values alike, in both XML and HTML.
void AppendXmlText(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        // U+FFFD in UTF-8 takes the place of one bad byte. Moving on by just that byte lets a
        // valid character right after it survive.
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // The numeric form is understood by XML and by every HTML version, whereas "&apos;" is
      // missing from HTML 4.
      case '\'': out += "&#39;"; break;
      default:
        // XML 1.0 forbids these control characters even as character references, so they are
        // replaced instead of escaped. Tab, line feed and carriage return are allowed and kept.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
          out += "\xEF\xBF\xBD";
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
}

// Gives a line such as "lumetra: 1 document read, 3 links checked (2 local, 1 remote), 0 problems
// in 0.4 s", without a line feed. With problems, the kinds that occurred follow in parentheses
// with their counts.
std::string SummaryLine(const ReportSummary& summary) {
  std::string line = "lumetra: ";
  AppendNumber(line, summary.documentsRead);
  line += summary.documentsRead == 1 ? " document read, " : " documents read, ";
  AppendNumber(line, summary.localLinks + summary.remoteLinks);
  line += " links checked (";
  AppendNumber(line, summary.localLinks);
  line += " local, ";
  AppendNumber(line, summary.remoteLinks);
  line += " remote), ";
  AppendNumber(line, summary.problems);
  line += summary.problems == 1 ? " problem" : " problems";
  if (summary.problems > 0) {
    line += " (";
    bool first = true;
    for (int k = 1; k <= kReasonKindCount; ++k) {
      if (summary.problemsByKind[k] == 0) continue;
      if (!first) line += ", ";
      first = false;
      line += ReasonKindName(static_cast<ReasonKind>(k));
      line += ' ';
      AppendNumber(line, summary.problemsByKind[k]);
    }
    line += ')';
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " in %.1f s", summary.seconds);
  line += seconds;
  return line;
}

// Only the text formatter takes `view` and `onlyProblems`; the others are built without them. The
// return after the switch gives text for a value outside the enumerators, so the result is never
// null.
std::unique_ptr<RowFormatter> MakeRowFormatter(ReportFormat format, NodeField view, bool onlyProblems) {
  switch (format) {
    case ReportFormat::Text: return std::make_unique<TextFormatter>(view, onlyProblems);
    case ReportFormat::Json: return std::make_unique<JsonFormatter>();
    case ReportFormat::Csv: return std::make_unique<CsvFormatter>();
    case ReportFormat::Junit: return std::make_unique<JunitFormatter>();
    case ReportFormat::Html: return std::make_unique<HtmlFormatter>();
    case ReportFormat::Sitemap: return MakeSitemapFormatter();
  }
  return std::make_unique<TextFormatter>(view, onlyProblems);
}

std::unique_ptr<RowFormatter> MakeSitemapFormatter(std::size_t mostUrls) {
  return std::make_unique<SitemapFormatter>(mostUrls);
}

}  // namespace corvane::browser
