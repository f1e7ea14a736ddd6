// What the node property sheet shows, without a window: the pages a node
// gets and the one that comes up first, the General page's texts and control
// states, the Diagnostics rows and their program-wide filter, and the step
// that advances the server's revision counter after an access change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::parser {
class CHTMLerr;
}  // namespace corvane::parser

namespace corvane::browser {

// The pages, as a command asks for them.
enum class PropertyPage : int { General = 0, Access = 1, Diagnostics = 2, Activity = 3 };

// The page a tree-view command asks for (General for Properties and for an
// unknown id).
PropertyPage PageForCommand(int commandId);

// General is always first and Activity always last.
struct PageSet {
  bool access = false;       // the node is not External
  bool diagnostics = false;  // the node's kind is HTML
  bool operator==(const PageSet&) const = default;
};
PageSet PagesFor(const sitemodel::CNode& node);
// Index of the page shown first, among the pages present.
int FirstPageIndex(PropertyPage request, PageSet pages);

inline constexpr std::string_view kPropertiesCaptionFormat = "Properties for %s";
// The sheet's caption: `format` (string 61446, or empty when it cannot be
// loaded) with its one "%s" replaced by the node's hyperlink.
std::string PropertiesCaption(std::string_view format, const sitemodel::CNode& node);

// Size in thousands of bytes, as the page has always shown it: (s - 1) / 1000
// + 1 truncating toward zero, so 0 and 1..1000 bytes are "1".
std::string SizeText(int32_t bytes);
// The C library's ctime text in local time: 24 characters and a newline.
std::string ModifiedText(uint32_t secondsSince1970);

// The nine strings of the General page. Strings not filled stay empty.
struct GeneralTexts {
  std::string label, hyperlink, url, title, fileName, mimeType, size, modified;
  std::string reason;  // our line below the indicators: ReasonLine
};
GeneralTexts MakeGeneralTexts(const sitemodel::CNode& node);

// Why the node is Broken or Not Verified, as the General page and the row's
// tool tip say it ("Reason: 404 Not Found"); "" for a sound node.
std::string ReasonLine(const sitemodel::CNode& node);

// Control ids of dialog 134.
namespace general_ids {
inline constexpr int kTitle = 1000, kSize = 1003, kHyperlink = 1005, kLabel = 1007, kUrl = 1009, kModified = 1010,
                     kType = 1015, kFileName = 1016;
inline constexpr int kDocumentGroup = 1042, kLinkGroup = 1043;
inline constexpr int kTitleLabel = 1077, kSizeLabel = 1078, kFileNameLabel = 1079, kModifiedLabel = 1080,
                     kTypeLabel = 1081, kKBytesLabel = 1082;
inline constexpr int kKindIcon = 1075, kKindName = 1076;
inline constexpr int kBrokenIcon = 1057, kBrokenText = 1058, kNotVerifiedIcon = 1059, kNotVerifiedText = 1060;
inline constexpr int kInlinedIcon = 1071, kInlinedText = 1072, kMappedIcon = 1073, kMappedText = 1074;
inline constexpr int kExternalIcon = 1067, kExternalText = 1062, kVirtualIcon = 1063, kVirtualText = 1064;
inline constexpr int kReasonText = 1090;  // ours, below the indicators
}  // namespace general_ids

// What the General page enables and shows on its first exchange.
struct GeneralState {
  bool titleEnabled = false;     // "Title:" and its edit
  bool documentEnabled = false;  // the other labels, the group box, "K bytes"
  std::vector<int> shown;        // ids of the indicator icons and captions (and the reason) to show
};
GeneralState MakeGeneralState(const sitemodel::CNode& node);

// The diagnostics filter: the combo index last chosen on any Diagnostics
// page, for the whole run (0 at start).
int& DiagnosticsFilter();
// "I", "W", "E" for severities 0, 1, 2, "!" for any other.
char SeverityLetter(int severity);
// The rows "%d\t%c\t%s" of the chain from `head`, skipping records whose
// severity is below `filter`; each row at most 4095 characters.
std::vector<std::string> DiagnosticRows(const parser::CHTMLerr* head, int filter);

// After an access change: raises "RevNumber" of the server key by one, only
// when it is a 4-byte REG_BINARY value. Answers whether it wrote.
bool AdvanceRevNumber(const reg::RegKey& serverKey);

}  // namespace corvane::browser
