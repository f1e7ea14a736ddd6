// Checking a link to another server: one HTTP/1.0 exchange per attempt, on
// the main thread, with every wait dispatching events (network_wait.h). A
// worker thread may fetch ahead of the walk (remote_fetch.h); FetchRemote
// then applies its answer instead of asking the server again.
#pragma once

#include <cstdint>
#include <string>

#include "parser/nesting_guard.h"
#include "sitemodel/check_outcome.h"
#include "sitemodel/remote_settings.h"

namespace corvane::sitemodel {

class CNode;
struct Session;  // sitemodel/session.h
class Url;

inline constexpr const char* kUserAgent = "Quennell-Lumetra-Browser/1.0bb";
// Redirections followed in a row before the node is given up as Broken.
inline constexpr int kMaxRedirections = 10;
CheckOutcome TooManyRedirectionsOutcome();
// A head longer than this is not an answer worth reading: Not Verified.
inline constexpr int64_t kMaxHeadBytes = 64 * 1024;
// The Lumetra key's value giving every remote document a deadline in seconds
// (REG_DWORD; 0 for none): a head or body still arriving then is cut there.
inline constexpr const char* kRemoteTimeLimitValue = "RemoteTimeLimit";
inline constexpr uint32_t kDefaultRemoteTimeLimitSeconds = 60;
// The Lumetra key's switch for links with the scheme "https" (REG_DWORD;
// missing means 1): 0 leaves them unchecked, Not Verified.
inline constexpr const char* kCheckSecureLinksValue = "CheckSecureLinks";
bool SecureLinksChecked();
// The RemoteTimeLimit setting in seconds (its default when missing).
uint32_t RemoteTimeLimitSeconds();

// A temporary copy holds at most one byte more than the largest document
// (the MaxDocumentSize setting), so a page beyond it is still refused as too
// large, while an answer that never ends (a stream) no longer keeps the walk
// reading, and filling the disk, for ever.
int64_t StoredBodyLimit();
// For tests: a smaller limit; 0 goes back to the setting's.
void SetStoredBodyLimitForTesting(int64_t bytes);

// Asks the node's server for its document, over TLS for "https". False when the user stopped the
// work or no network library is available; true otherwise, the outcome being
// in the node's flags and data (Broken, Not Verified, MIME type, kind, size,
// last-modified time, temporary local copy).
bool FetchRemote(Session& session, CNode& node);

// The request for a URL: request line, the agent and the host, built only
// from the URL's parts. Bytes that could end the line or start another
// (controls, blanks, anything outside ASCII) are percent-encoded; a method
// that is absent or not a plain token becomes "GET".
std::string BuildRequest(const Url& url, const char* method = nullptr);
// The settings' User-Agent text stands in for the agent's name, and their
// header lines follow the request's own.
// `absoluteForm`: for a proxy, the request line names scheme and server too.
std::string BuildRequest(const Url& url, const char* method, const RemoteSettings& settings, bool absoluteForm = false);

// For tests: forgets when each server was last asked (the host interval).
void ForgetServerPacingForTesting();

}  // namespace corvane::sitemodel
