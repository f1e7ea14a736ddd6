// How links to other servers are checked beyond the exchange itself: which
// answers count as sound, what the request carries besides its own lines,
// how often a failing answer is asked again, how far apart two requests to
// one server go, and when a certificate close to its end is worth a warning.
// The settings live in the Lumetra key, so the windows use them too; the
// report's options override them for one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sitemodel/proxy.h"

namespace corvane::sitemodel {

// The Lumetra key's values (all optional; a missing or unreadable one has
// its default).
inline constexpr const char* kAcceptCodesValue = "AcceptCodes";                  // REG_SZ, "200..=299,403"
inline constexpr const char* kRequestHeadersValue = "RequestHeaders";            // REG_MULTI_SZ, "Name: value"
inline constexpr const char* kUserAgentValue = "UserAgent";                      // REG_SZ
inline constexpr const char* kRemoteRetriesValue = "RemoteRetries";              // REG_DWORD
inline constexpr const char* kHostIntervalValue = "HostInterval";                // REG_DWORD, milliseconds
inline constexpr const char* kCertificateWarnDaysValue = "CertificateWarnDays";  // REG_DWORD, 0: no warning

inline constexpr uint32_t kDefaultRemoteRetries = 2;
inline constexpr uint32_t kDefaultCertificateWarnDays = 14;
// Larger values are taken as these: a retry count or a pause that would keep
// one link for hours is not what anyone means.
inline constexpr uint32_t kMaxRemoteRetries = 10;
inline constexpr uint32_t kMaxHostIntervalMs = 600000;

// Status codes, as ranges with both ends included.
struct StatusRange {
  int32_t first = 0;
  int32_t last = 0;
  bool operator==(const StatusRange&) const = default;
};
using StatusSet = std::vector<StatusRange>;

// "200..=299,403,429": single codes, "A..=B" (B included) and "A..B" (B not
// included), separated by commas, blanks allowed around them; codes from 100
// to 999. False with `problem` set for anything else.
bool ParseStatusSet(std::string_view text, StatusSet& out, std::string& problem);

// A header line a request may carry: "Name: value", the name a token, the
// value without line ends or other control characters. False with `problem`.
bool CheckHeaderLine(std::string_view line, std::string& problem);
// A User-Agent text: not empty, no control characters.
bool CheckUserAgent(std::string_view text, std::string& problem);

struct RemoteSettings {
  std::optional<StatusSet> accept;   // none: every 2xx answer is sound
  std::vector<std::string> headers;  // sent after the request's own lines
  std::string userAgent;             // the User-Agent line's text
  uint32_t retries = kDefaultRemoteRetries;
  uint32_t hostIntervalMs = 0;
  uint32_t certificateWarnDays = kDefaultCertificateWarnDays;
  ProxySettings proxies;  // from the environment

  // Whether a final answer (after redirections) with this code is sound.
  bool Sound(int32_t code) const;
  bool operator==(const RemoteSettings&) const = default;
};

// What the report's options put in place of the settings for its run.
struct RemoteSettingsOverride {
  std::optional<StatusSet> accept;
  std::optional<std::vector<std::string>> headers;
  std::optional<std::string> userAgent;
  std::optional<uint32_t> retries;
  std::optional<uint32_t> hostIntervalMs;
  std::optional<uint32_t> certificateWarnDays;
};
struct Session;  // sitemodel/session.h

// Main thread: the Lumetra key's values (read afresh), with the session's
// overrides in their place.
RemoteSettings ReadRemoteSettings(const Session& session);

}  // namespace corvane::sitemodel
