// Why a check left a node Broken or Not Verified: a kind, a detail and the
// HTTP status when there was one. Set where the state is set, as a value,
// and kept with the node's flags, so every face shows the same reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sitemodel/shared_text.h"

namespace corvane::sitemodel {

enum class ReasonKind : uint8_t {
  None = 0,
  HttpStatus,           // the server answered with an error status ("404 Not Found")
  NameLookup,           // the host's name could not be looked up (the resolver's answer)
  ConnectionRefused,    // nothing listens on the port
  ConnectionReset,      // the server ended the connection before its answer
  Unreachable,          // no route to the host or its network
  ConnectionFailed,     // another failure of the connection (its system message)
  ReadTimeout,          // no answer within the read limit
  Deadline,             // the RemoteTimeLimit ran out before the document arrived
  HeadTooLarge,         // a head over 64 KB
  Tls,                  // the certificate failed verification, or TLS failed
  TooManyRedirections,  // more redirections in a row than are followed
  NoLocalFile,          // a local URL whose file is missing (the file looked for)
  AboveRoot,            // a link that climbs out of its mapped folder
  BadUrl,               // a URL that cannot be interpreted
  NoImageMap,           // an image map the server's configuration does not hold
  NotChecked,           // a link of a kind that is not checked (its scheme)
  NoNetworkLibrary,     // the lookup library could not start
  MissingAnchor,        // the fragment names no anchor of its document
  Proxy,                // the proxy refused the request or failed
};

// The kind's name in the report's rows and summary ("http_status").
std::string_view ReasonKindName(ReasonKind kind);
// Every kind but None, in order.
inline constexpr int kReasonKindCount = static_cast<int>(ReasonKind::Proxy);

struct CheckOutcome {
  ReasonKind kind = ReasonKind::None;
  uint16_t status = 0;  // the HTTP status, 0 when HTTP gave none
  std::string detail;

  bool present() const { return kind != ReasonKind::None; }
  bool operator==(const CheckOutcome&) const = default;
};

CheckOutcome Outcome(ReasonKind kind, std::string detail = {}, uint16_t status = 0);
// A failed connection by its system error (ECONNREFUSED, ECONNRESET, ...).
CheckOutcome ConnectionOutcome(int systemError);

// A node keeps its reason as one pooled text (kind, status, detail packed),
// so a sound node pays a null pointer for it and equal reasons share one entry.
SharedText PackOutcome(const CheckOutcome& outcome);
CheckOutcome UnpackOutcome(const SharedText& packed);

// "404 Not Found"; "name lookup failed: ..."; one line for people.
std::string OutcomeText(const CheckOutcome& outcome);

}  // namespace corvane::sitemodel
