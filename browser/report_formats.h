// The shapes lumetra --report writes its rows in: the outline and JSON lines
// of old, CSV, JUnit XML, one HTML page and a sitemap, and the summary the
// walk ends with. A formatter sees each printed row as the walk prints it
// and writes to the end of the walk's output text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/node_field.h"
#include "sitemodel/check_outcome.h"

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

enum class ReportFormat;

// What the walk counted: every printed node, whatever --only leaves out.
struct ReportSummary {
  std::string rootUrl;
  uint64_t documentsRead = 0;  // HTML documents whose links were taken
  uint64_t localLinks = 0;     // nodes below the root, on the configured server
  uint64_t remoteLinks = 0;    // and on other servers
  uint64_t problems = 0;
  std::array<uint64_t, sitemodel::kReasonKindCount + 1> problemsByKind{};
  double seconds = 0;
};

// "lumetra: 12 documents read, 40 links checked (38 local, 2 remote), 3 problems
// (no_local_file 2, http_status 1) in 0.4 s"
std::string SummaryLine(const ReportSummary& summary);

// Where the walk first met a URL: the page and the link's place there
// (page null and line 0 for the root).
struct FirstMet {
  const char* page = nullptr;
  uint32_t line = 0;
  uint32_t column = 0;
};

// One printed node and what the walk knows of it.
struct ReportRow {
  const sitemodel::CNode& node;
  uint32_t depth = 0;
  bool repeat = false;
  std::optional<std::string_view> anchorRecord;
  bool problem = false;
  sitemodel::CheckOutcome reason;  // none for a sound row
  std::optional<FirstMet> first;   // a twin's, where the walk keeps them
};

class RowFormatter {
 public:
  virtual ~RowFormatter() = default;
  // Before the first row.
  virtual void Begin(std::string& /*out*/) {}
  virtual void Row(std::string& out, const ReportRow& row) = 0;
  // After the last row of a walk that ended; not after a stopped one.
  virtual void End(std::string& /*out*/, const ReportSummary& /*summary*/) {}
};

std::unique_ptr<RowFormatter> MakeRowFormatter(ReportFormat format, NodeField view, bool onlyProblems);

// The most URLs one sitemap file may hold (sitemaps.org); the documents past
// it are counted, left out and said so, so that the file stays valid.
inline constexpr std::size_t kSitemapMostUrls = 50'000;
std::unique_ptr<RowFormatter> MakeSitemapFormatter(std::size_t mostUrls = kSitemapMostUrls);

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte there
// does not start one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// Texts for XML and HTML: markup characters as references, and what XML 1.0
// cannot hold (control characters, bytes that are not UTF-8) as U+FFFD.
void AppendXmlText(std::string& out, std::string_view text);

}  // namespace corvane::browser
