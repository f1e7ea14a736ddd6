// Which file the server would send for a local URL, whether a URL is the
// configured server's at all, and what kind of document a node stands for.
// Every lookup reads the server key afresh (App().registry.serverKey).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace corvane::sitemodel {

class CNode;

// Local paths are built in a buffer of this many characters, NUL included.
inline constexpr std::size_t kLocalPathChars = 260;

// True when the node's URL is served by the configured server.
bool IsLocalUrl(const CNode& node);

// Sets the node's local file, file status, MIME type, kind and the Broken and
// Virtual flags from the server's maps. Always answers true.
bool MapLocal(CNode& node);

// Sets the kind (and sometimes the MIME type).
void Classify(CNode& node);

// MIME type for a local file by its extension through TypeMap ("text/html"
// for none).
std::string LookupMimeType(const std::optional<std::string>& localFile);

// The first TypeMap extension (".html") for a MIME type, or "".
std::string LookupExtension(std::string_view mimeType);

// "\" becomes "/", then "/../" steps are folded away, in place.
void NormalizePath(std::string& path);

// The same operations against an explicit server key (tests, tools).
bool IsLocalUrl(const CNode& node, const reg::RegKey& serverKey);
bool MapLocal(CNode& node, const reg::RegKey& serverKey);
void Classify(CNode& node, const reg::RegKey& serverKey);
std::string LookupMimeType(const std::optional<std::string>& localFile, const reg::RegKey& serverKey);
std::string LookupExtension(std::string_view mimeType, const reg::RegKey& serverKey);

}  // namespace corvane::sitemodel
