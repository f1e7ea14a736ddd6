/*
 * Builds the outcomes of link checks, puts them into words, and packs them into a compact shared
 * text and back. The kind's number runs through all of it: it indexes kKinds for the name and
 * default wording, and it is the first byte of the packed form. An outcome that is not present
 * packs to an empty text, which unpacks to a default outcome.
 */
#include "sitemodel/check_outcome.h"

#include <cerrno>
#include <cstring>

namespace corvane::sitemodel {
namespace {

struct KindWords {
  std::string_view name;
  std::string_view text;  // said when the outcome has no detail of its own
};

// Indexed by ReasonKind's value, so the order must follow that enum. The assertion below checks
// only the number of entries; a new kind needs its row at the matching place.
constexpr KindWords kKinds[] = {
    {"none", ""},
    {"http_status", "the server answered with an error status"},
    {"name_lookup", "the host name could not be looked up"},
    {"connection_refused", "connection refused"},
    {"connection_reset", "connection reset by the server"},
    {"unreachable", "host unreachable"},
    {"connection_failed", "the connection failed"},
    {"read_timeout", "no answer within the read limit"},
    {"deadline", "the document's time limit ran out"},
    {"head_too_large", "the answer's head is over 64 KB"},
    {"tls", "the TLS connection failed"},
    {"too_many_redirections", "too many redirections"},
    {"no_local_file", "no file for the local URL"},
    {"above_root", "the link climbs above its folder's root"},
    {"bad_url", "the URL cannot be interpreted"},
    {"no_image_map", "no such image map"},
    {"not_checked", "links of this kind are not checked"},
    {"no_network_library", "the network library could not start"},
    {"missing_anchor", "the fragment names no anchor"},
    {"proxy", "the proxy refused or failed"},
};
static_assert(std::size(kKinds) == kReasonKindCount + 1);

// Packed as: the kind's byte, the status as three digits, the detail.
constexpr std::size_t kPackedHead = 4;

}  // namespace

std::string_view ReasonKindName(ReasonKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A value outside the table is named like the first entry, "none".
  return index < std::size(kKinds) ? kKinds[index].name : kKinds[0].name;
}

CheckOutcome Outcome(ReasonKind kind, std::string detail, uint16_t status) {
  CheckOutcome outcome;
  outcome.kind = kind;
  outcome.status = status;
  outcome.detail = std::move(detail);
  return outcome;
}

CheckOutcome ConnectionOutcome(int systemError) {
  // Stays in force for every error the switch does not list.
  ReasonKind kind = ReasonKind::ConnectionFailed;
  switch (systemError) {
    case ECONNREFUSED: kind = ReasonKind::ConnectionRefused; break;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: kind = ReasonKind::ConnectionReset; break;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: kind = ReasonKind::Unreachable; break;
    default: break;
  }
  // With no error number the system's text would say nothing about the failure, so the kind's own
  // words are used.
  std::string detail = systemError != 0 ? std::strerror(systemError) : std::string(kKinds[int(kind)].text);
  return Outcome(kind, std::move(detail));
}

SharedText PackOutcome(const CheckOutcome& outcome) {
  if (!outcome.present()) return SharedText();
  // Only three digits fit the packed head, so a status of 1000 or more would lose its higher ones.
  // A 404 gives 404 / 100 = 4, 404 / 10 % 10 = 0 and 404 % 10 = 4.
  const unsigned status = outcome.status % 1000;
  std::string packed;
  packed.reserve(kPackedHead + outcome.detail.size());
  packed += static_cast<char>(outcome.kind);
  packed += static_cast<char>('0' + status / 100);
  packed += static_cast<char>('0' + status / 10 % 10);
  packed += static_cast<char>('0' + status % 10);
  // A NUL would end the pooled text early.
  for (char c : outcome.detail) packed += c == '\0' ? ' ' : c;
  return SharedText(packed);
}

CheckOutcome UnpackOutcome(const SharedText& packed) {
  const std::string_view text = packed.view();
  // Too short to hold the kind and the three digits, as the empty text of an absent outcome is.
  if (text.size() < kPackedHead) return {};
  // Read as unsigned so that a byte above 127 does not turn negative and slip past the range
  // check.
  const auto kind = static_cast<unsigned char>(text[0]);
  if (kind == 0 || kind > kReasonKindCount) return {};
  CheckOutcome outcome;
  outcome.kind = static_cast<ReasonKind>(kind);
  outcome.status = static_cast<uint16_t>((text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0'));
  outcome.detail = text.substr(kPackedHead);
  return outcome;
}

std::string OutcomeText(const CheckOutcome& outcome) {
  // The most specific wording wins: the detail, then the HTTP status, then the kind's general
  // text. Status 404 without a detail gives "HTTP 404".
  if (!outcome.detail.empty()) return outcome.detail;
  if (outcome.kind == ReasonKind::HttpStatus && outcome.status != 0) return "HTTP " + std::to_string(outcome.status);
  // The remainder keeps the index inside the table for any value of kind.
  return std::string(kKinds[static_cast<std::size_t>(outcome.kind) % std::size(kKinds)].text);
}

}  // namespace corvane::sitemodel
