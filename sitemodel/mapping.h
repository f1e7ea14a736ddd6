// Which file the server would send for a local URL, whether a URL is the
// configured server's at all, and what kind of document a node stands for.
// Every lookup reads the server key afresh (App().registry.serverKey).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "sitemodel/check_outcome.h"
#include "sitemodel/node.h"
#include "sitemodel/url.h"

namespace corvane::sitemodel {

// Local paths are built in a buffer of this many characters, NUL included.
inline constexpr std::size_t kLocalPathChars = 260;

// True when the URL is served by the configured server.
bool IsLocalUrl(const CNode& node);
bool IsLocalUrl(const Url& url);

// What the server's maps make of a local URL.
struct LocalMapping {
  std::optional<NodeKind> special;         // one of the server's own addresses: nothing else is set
  bool program = false;                    // a program map matched (Virtual)
  std::optional<std::string> indexDoc;     // the directory URL's index document, looked for
  std::optional<std::string> programFile;  // the program's name ("/prog") before extra path
  std::string localFile;                   // the file the server would send ("" when none can be named)
  std::optional<FileStatus> found;         // its status, when it exists
  std::optional<std::string> directory;    // no index document: the directory the URL stands for
  std::optional<CheckOutcome> missing;     // why the URL is Broken (a folder too may be missing)
  // The kind Classify gives a node of this URL with these flags that has no
  // MIME type yet.
  NodeKind Kind(const Url& url, uint32_t flags, const reg::RegKey& serverKey) const;
  NodeKind Kind(const Url& url, uint32_t flags) const;
  // The URL's file name as MapLocal leaves a node's.
  void SettleFile(Url& url) const;
};

// Maps a URL met as `hyperlink` by a node with `flags` (a Virtual node may
// name a program with extra path).
LocalMapping MapLocal(const Url& url, std::string_view hyperlink, uint32_t flags);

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

// The kind of a document by its scheme, whether its URL names a file and a
// fragment, its flags (External, Virtual) and its MIME type.
NodeKind KindOf(std::string_view scheme, bool hasFile, bool hasFragment, uint32_t flags, std::string_view mime);

// The same operations against an explicit server key (tests, tools).
bool IsLocalUrl(const CNode& node, const reg::RegKey& serverKey);
bool IsLocalUrl(const Url& url, const reg::RegKey& serverKey);
LocalMapping MapLocal(const Url& url, std::string_view hyperlink, uint32_t flags, const reg::RegKey& serverKey);
bool MapLocal(CNode& node, const reg::RegKey& serverKey);
void Classify(CNode& node, const reg::RegKey& serverKey);
std::string LookupMimeType(const std::optional<std::string>& localFile, const reg::RegKey& serverKey);
std::string LookupExtension(std::string_view mimeType, const reg::RegKey& serverKey);

}  // namespace corvane::sitemodel
