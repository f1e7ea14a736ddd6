// The report face of Lumetra: the site tree walked from its root and printed
// node by node, each node checked and examined just before it is printed, as
// a row of the tree view would be.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/node_field.h"
#include "sitemodel/check_outcome.h"
#include "sitemodel/link_selection.h"
#include "sitemodel/remote_cache.h"
#include "sitemodel/remote_settings.h"

namespace corvane::sitemodel {
class AnchorIndex;
class CNode;
struct Session;  // sitemodel/session.h
}  // namespace corvane::sitemodel

namespace corvane::browser {

struct CommandLineValues;
class RowFormatter;
struct ReportSummary;
struct FirstMet;

enum class ReportFormat { Text, Json, Csv, Junit, Html, Sitemap };

struct ReportOptions {
  bool help = false;  // --help
  ReportFormat format = ReportFormat::Text;
  NodeField view = NodeField::Hyperlink;
  std::optional<uint32_t> maxDepth;       // nodes below it are not walked
  bool noRemote = false;                  // start with remote checking off
  bool anchors = false;                   // --anchors: a link's fragment must name an anchor of its document
  bool onlyProblems = false;              // --only problems: Broken, Not Verified and anchor problems alone
  std::optional<std::string> outputFile;  // -o FILE: replaced whole once the report is complete
  // --jobs: workers that read and parse, and check other servers' links,
  // ahead of the walk; 1 walks alone. None: one per processor, at most kMaxReportJobs.
  std::optional<uint32_t> jobs;
  // --watch: after the walk, watch the site's folders and print the rows
  // that changed, until Ctrl-C.
  bool watch = false;
  // Keeps every node until the walk ends instead of letting what was printed
  // go; the rows are the same (tests compare the two).
  bool keepWholeTree = false;
  // In place of the Lumetra key's settings for this run: --accept, --header,
  // --user-agent, --host-interval; --exclude and --include.
  sitemodel::RemoteSettingsOverride remote;
  sitemodel::LinkSelectionOverride links;
  // --cache, --max-cache-age, --max-cache-age-problems: in place of CacheRemoteResults and the ages.
  sitemodel::RemoteCacheOverride cache;
};

// --jobs is at most this; at most this many connections go to one server (host and port) at a time.
inline constexpr uint32_t kMaxReportJobs = 64;
inline constexpr uint32_t kConnectionsPerServer = 4;
// The workers the walk uses: --jobs, or one per processor (at most kMaxReportJobs).
uint32_t ReportJobs(const ReportOptions& options);

// Exit statuses of the report.
inline constexpr int kReportClean = 0;
inline constexpr int kReportFoundBroken = 2;
inline constexpr int kReportStopped = 130;     // Ctrl-C ended the walk
inline constexpr int kReportOutputFailed = 1;  // the rows could not be written (a closed pipe, a full disk)

// Takes the words that begin with "--" (and the values of those that take
// one) out of `words`; the rest stay for the command-line rules. False with
// `problem` set for an unknown option or a missing or bad value.
bool ParseReportOptions(std::vector<std::string>& words, ReportOptions& options, std::string& problem);

// One node as a line of the report, without the line feed. `repeat`: the
// node's local document was walked already under another URL, so its links
// are not walked again.
// `anchorRecord`: a diagnostic of the report's own (a fragment that names no
// anchor), listed after the node's (line 0, an error), and the row's reason
// when the node has none of its own. A row with a reason ends with it.
std::string TextRow(const sitemodel::CNode& node, uint32_t depth, NodeField view, bool repeat = false,
                    std::optional<std::string_view> anchorRecord = std::nullopt);
std::string JsonRow(const sitemodel::CNode& node, uint32_t depth, bool repeat = false,
                    std::optional<std::string_view> anchorRecord = std::nullopt);
// The same rows added to the end of `out`.
void AppendTextRow(std::string& out, const sitemodel::CNode& node, uint32_t depth, NodeField view, bool repeat,
                   std::optional<std::string_view> anchorRecord = std::nullopt);
// `first`: for a twin, where the walk first met its URL (none: unknown).
void AppendJsonRow(std::string& out, const sitemodel::CNode& node, uint32_t depth, bool repeat,
                   std::optional<std::string_view> anchorRecord, const FirstMet* first = nullptr);

// Why the row is a problem: the node's reason, else a missing anchor's.
sitemodel::CheckOutcome RowReason(const sitemodel::CNode& node, std::optional<std::string_view> anchorRecord);
// Broken, Not Verified, or an anchor problem: what --only problems prints.
bool IsProblemRow(const sitemodel::CNode& node, std::optional<std::string_view> anchorRecord);

// A JSON string literal: quotes, backslashes and control characters escaped;
// a byte that is not part of valid UTF-8 becomes \u00XX of its value.
std::string JsonString(std::string_view text);
void AppendJsonString(std::string& out, std::string_view text);

// The state words of a node, in the order the tree view draws its icons.
std::string StateWords(uint32_t flags);

// Walks the tree from `root` in pre-order and prints every node; each local
// document's links are walked once. Answers
// kReportFoundBroken when a printed node is Broken, kReportStopped when a
// stop request ended the walk, else kReportClean. `stopped` tells whether
// the user asked to stop (polled between nodes).
// With --anchors, `anchors` is the index that gathered the anchors since the
// root was made (one of its own when null: the root's are then missed).
// `summary` (may be null) gets what the walk counted.
int WalkReport(sitemodel::Session& session, sitemodel::CNode& root, const ReportOptions& options, std::ostream& out,
               bool (*stopped)(), sitemodel::AnchorIndex* anchors = nullptr, ReportSummary* summary = nullptr);
// The same with the rows handed to `formatter` instead of the one the
// options name.
int WalkReportRows(sitemodel::Session& session, sitemodel::CNode& root, const ReportOptions& options,
                   RowFormatter& formatter, std::ostream& out, bool (*stopped)(),
                   sitemodel::AnchorIndex* anchors = nullptr, ReportSummary* summary = nullptr);

// The report face after a successful start: builds the tree from the
// command-line URL and prints it; answers the exit status.
int RunReport(const CommandLineValues& values, const ReportOptions& options);

// The word that chooses this face.
inline constexpr std::string_view kReportSwitch = "--report";

extern const char* const kLumetraHelp;

}  // namespace corvane::browser
