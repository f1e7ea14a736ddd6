/*
 * Turns a node's flags, kind and texts into what its property sheet displays, with no window
 * involved. PagesFor decides which optional pages exist, and FirstPageIndex needs that result to
 * turn a requested page into a position. The General page is filled from two separate passes over
 * the same flags, one for its strings and one for its control ids, so a change in how a flag is
 * treated usually concerns both. The diagnostics filter and the registry counter are the only
 * state that outlives a call.
 */
#include "browser/node_properties.h"

#include <cstdio>
#include <ctime>

#include "parser/html_parser.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::sitemodel;
using namespace corvane::parser;

PropertyPage PageForCommand(int commandId) {
  switch (commandId) {
    case 32770: return PropertyPage::Access;
    case 32769: return PropertyPage::Diagnostics;
    case 32787: return PropertyPage::Activity;
    default: return PropertyPage::General;  // 32768 General, 32771 Properties
  }
}

PageSet PagesFor(const CNode& node) { return {!node.HasFlag(kFlagExternal), node.kind() == NodeKind::Html}; }

// Positions count only the pages present, so a missing page moves the later ones forward. An
// external HTML node has no Access page: Diagnostics is then at 1 and Activity at 1 + 0 + 1 = 2.
int FirstPageIndex(PropertyPage request, PageSet pages) {
  switch (request) {
    case PropertyPage::General: return 0;
    case PropertyPage::Access: return 1;
    case PropertyPage::Diagnostics: return pages.access ? 2 : 1;
    case PropertyPage::Activity: return 1 + (pages.access ? 1 : 0) + (pages.diagnostics ? 1 : 0);
  }
  return 0;
}

std::string PropertiesCaption(std::string_view format, const CNode& node) {
  std::string text(format.empty() ? kPropertiesCaptionFormat : format);
  // Only the first "%s" is the hyperlink; any other '%' stays as written,
  // so a hyperlink or a translated format can never act as a format.
  if (std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, node.hyperlink());
  return text;
}

// Rounds up for positive sizes: 1000 gives 999 / 1000 + 1 = 1, and 1001 gives 1000 / 1000 + 1 = 2.
std::string SizeText(int32_t bytes) {
  // Widened so that the smallest size cannot overflow the subtraction.
  int64_t thousands = (int64_t{bytes} - 1) / 1000 + 1;
  return std::to_string(thousands);
}

std::string ModifiedText(uint32_t secondsSince1970) {
  std::time_t t = static_cast<std::time_t>(secondsSince1970);
  char buffer[64] = {};
  if (ctime_r(&t, buffer) == nullptr) return {};
  return buffer;
}

GeneralTexts MakeGeneralTexts(const CNode& node) {
  GeneralTexts texts;
  texts.label = node.label() != nullptr && node.label()[0] != '\0' ? node.label() : "(none)";
  texts.hyperlink = node.hyperlink();
  texts.url = node.url();
  texts.reason = ReasonLine(node);
  // A std::string must not be built from a null pointer, so an absent text becomes an empty one.
  auto text = [](const char* s) { return std::string(s != nullptr ? s : ""); };
  // Tested before Broken: a node with both flags gets no file details, not even its file name.
  if (node.HasFlag(kFlagNotVerified)) return texts;
  if (!node.HasFlag(kFlagBroken)) {
    texts.fileName = text(node.localFile());
    texts.mimeType = text(node.mimeType());
    texts.modified = ModifiedText(node.fileStatus().modified);
    texts.size = SizeText(node.fileStatus().size);
    texts.title = text(node.title());
  } else if (!node.HasFlag(kFlagExternal)) {
    // A broken local node still names the file it was mapped to; a broken external one leaves the
    // field empty.
    texts.fileName = text(node.localFile());
  }
  return texts;
}

GeneralState MakeGeneralState(const CNode& node) {
  using namespace general_ids;
  GeneralState state;
  bool ok = !node.HasFlag(kFlagBroken) && !node.HasFlag(kFlagNotVerified);
  state.titleEnabled = ok && node.kind() == NodeKind::Html;
  state.documentEnabled = ok;
  state.shown = {kKindIcon, kKindName};
  auto show = [&state](int icon, int caption) {
    state.shown.push_back(icon);
    state.shown.push_back(caption);
  };
  // Here Broken wins when both flags are set, so at most one of the two pairs is shown.
  if (node.HasFlag(kFlagBroken)) show(kBrokenIcon, kBrokenText);
  else if (node.HasFlag(kFlagNotVerified)) show(kNotVerifiedIcon, kNotVerifiedText);
  if (node.HasFlag(kFlagMapped)) show(kMappedIcon, kMappedText);
  if (node.HasFlag(kFlagInlined)) show(kInlinedIcon, kInlinedText);
  if (node.HasFlag(kFlagExternal)) show(kExternalIcon, kExternalText);
  else if (node.HasFlag(kFlagVirtual)) show(kVirtualIcon, kVirtualText);
  if (node.hasReason()) state.shown.push_back(kReasonText);
  return state;
}

std::string ReasonLine(const CNode& node) {
  if (!node.hasReason()) return {};
  return "Reason: " + OutcomeText(node.reason());
}

// Returns a reference so that a page can store its new choice through the same call that reads it.
int& DiagnosticsFilter() {
  static int filter = 0;
  return filter;
}

char SeverityLetter(int severity) {
  switch (severity) {
    case 0: return 'I';
    case 1: return 'W';
    case 2: return 'E';
    default: return '!';
  }
}

std::vector<std::string> DiagnosticRows(const CHTMLerr* head, int filter) {
  constexpr std::size_t kRowBuffer = 4096;
  std::vector<std::string> rows;
  for (const CHTMLerr* e = head; e != nullptr; e = e->GetNextError()) {
    // The filter is a minimum: 1 drops severity 0 and keeps 1, 2 and anything higher.
    if (e->GetSeverity() < filter) continue;
    char row[kRowBuffer];
    int n = std::snprintf(row, sizeof row, "%d\t%c\t%s", e->GetLine(), SeverityLetter(e->GetSeverity()), e->GetMsg());
    // Only a formatting error drops the record. A message too long for the buffer gives a large
    // positive n, and its cut, terminated row is kept.
    if (n < 0) continue;
    rows.emplace_back(row);
  }
  return rows;
}

bool AdvanceRevNumber(const reg::RegKey& serverKey) {
  constexpr std::string_view kRevNumber = "RevNumber";
  uint8_t data[4] = {};
  uint32_t type = reg::REG_NONE;
  uint32_t size = sizeof data;
  if (reg::RegQueryValue(serverKey, kRevNumber, &type, data, &size) != reg::kSuccess) return false;
  if (type != reg::REG_BINARY || size != sizeof data) return false;
  // The lowest byte comes first. Bytes FF 00 00 00 read as 255 and go back as 00 01 00 00, which
  // is 256. Widening to unsigned before the shift keeps a high top byte out of the sign bit, and
  // FF FF FF FF wraps to zero.
  uint32_t number = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
  ++number;
  for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(number >> (8 * i));
  return reg::RegSetValue(serverKey, kRevNumber, reg::REG_BINARY, data, sizeof data) == reg::kSuccess;
}

}  // namespace corvane::browser
