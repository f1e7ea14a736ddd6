#include "sitemodel/mapping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "sitemodel/app_state.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/text_util.h"

namespace corvane::sitemodel {

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr std::string_view kTextHtml = "text/html";
// ExeMapLookup accepts only a strictly longer prefix, so when two maps list the same prefix the
// one named earlier here wins.
constexpr std::array<std::string_view, 3> kProgramMaps = {"ConsExeMap", "ShellExeMap", "WinExeMap"};

struct SpecialAddress {
  std::string_view name;  // file name after its first character
  NodeKind kind;
};
constexpr std::array<SpecialAddress, 5> kSpecialAddresses = {{
    {"stats", NodeKind::Stats},
    {"zero-ctrs", NodeKind::ZeroStats},
    {"cycle-acc", NodeKind::CycleAccess},
    {"cycle-err", NodeKind::CycleErrors},
    {"cycle-both", NodeKind::CycleAll},
}};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsoluteDirectory(std::string_view dir) {
  // "C:/web" counts as absolute through its second character; "docs/" is relative, and the callers
  // put a root in front of it.
  return (!dir.empty() && IsSeparator(dir[0])) || (dir.size() >= 2 && dir[1] == ':');
}

// The values of a subkey of the server key, as the tools read them: names
// and data of up to 259 characters; a longer one does not fit the buffer
// and is passed over.
bool ReadMap(const reg::RegKey& serverKey, std::string_view subkey, std::vector<reg::ValueEntry>& values) {
  std::vector<reg::ValueEntry> all;
  if (reg::ListValues(serverKey, subkey, all) != reg::kSuccess) return false;
  values.clear();
  for (reg::ValueEntry& value : all) {
    if (value.name.size() >= kRegTextChars || value.text().size() >= kRegTextChars) continue;
    values.push_back(std::move(value));
  }
  return true;
}

// A value that cannot be read comes back as an empty string, the same as one that is empty.
std::string ReadText(const reg::RegKey& key, std::string_view name) {
  std::string text;
  if (reg::QueryString(key, name, text, kRegTextChars) != reg::kSuccess) return {};
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The URL path with its %XX escapes decoded, as the server decodes it before
// it maps the path to a file; an escape that is not one stays as written.
// False for an escape that would name a separator or end the name (%2F, %5C,
// %00): no file has such a name.
bool DecodePathEscapes(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '/' || decoded == '\\' || decoded == '\0') return false;
    out += decoded;
    i += 2;
  }
  return true;
}

// The length of the longest URL prefix matched so far, shared by every map
// lookup of one mapping.
struct PrefixMatch {
  std::size_t length = 0;
};

// The longest prefix wins across maps because match carries over between calls. After "/cgi-bin/"
// (9 characters) matched in one map, "/cgi-bin/sh/" (12) in the next replaces both directory and
// length for a path below it. True only when this map lengthened the match.
bool ExeMapLookup(const reg::RegKey& serverKey, std::string_view map, std::string_view path, PrefixMatch& match,
                  std::string& directory) {
  std::vector<reg::ValueEntry> values;
  if (!ReadMap(serverKey, map, values)) return false;
  bool grew = false;
  for (const reg::ValueEntry& value : values) {
    if (value.name.size() > match.length && StartsWithNoCase(path, value.name)) {
      directory = value.text();
      match.length = value.name.size();
      grew = true;
    }
  }
  return grew;
}

// With "/" mapped to "/srv/web/" and "/docs/" to "manual/", the path "/docs/a/" gives the
// directory "/srv/web/manual/" and a match length of 6, which leaves "a/" for MapLocal to append.
void DocMapLookup(const reg::RegKey& serverKey, std::string_view path, PrefixMatch& match, std::string& directory) {
  std::vector<reg::ValueEntry> values;
  // A failed read leaves the list empty, so the directory comes out empty and MapLocal falls back
  // on ServerRoot alone.
  ReadMap(serverKey, "DocMap", values);
  std::string root;
  for (const reg::ValueEntry& value : values) {
    if (value.name == "/") {
      root = value.text();
      break;
    }
  }
  if (path == "/") {
    directory = root;
    return;
  }
  std::string candidate;
  for (const reg::ValueEntry& value : values) {
    if (value.name.size() > match.length && StartsWithNoCase(path, value.name)) {
      // The "/" entry is already in root; an empty candidate keeps it from being joined to itself
      // below.
      candidate = value.name == "/" ? std::string() : value.text();
      match.length = value.name.size();
    }
  }
  // The join adds no separator, so root or candidate has to bring one.
  directory = IsAbsoluteDirectory(candidate) ? candidate : root + candidate;
}

// Directories fail the S_ISREG test, which is what lets FindProgramFile step past them.
bool IsReadableRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Walks back over the path's components to the program a URL with extra
// path information names.
std::optional<std::string> FindProgramFile(std::string path) {
  // Cuts before testing, so the full path is not tried again: "/srv/cgi/prog/a/b" leads to
  // "/srv/cgi/prog/a", then "/srv/cgi/prog". Each pass shortens the path, so the loop ends at the
  // latest when no separator is left.
  for (;;) {
    std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.find('\\');
    if (cut == std::string::npos) return std::nullopt;
    path.resize(cut);
    if (IsReadableRegularFile(path)) return path;
  }
}

// The path with every "." and ".." segment resolved, as the file system
// would read it; ".." segments that climb above its start stay in front.
std::string Resolved(std::string_view path) {
  const bool absolute = path.starts_with('/');
  const bool directory =
      path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..") || path == "." || path == "..";
  std::vector<std::string_view> segments;
  std::size_t climbs = 0;  // leading ".." segments kept
  for (std::size_t at = absolute ? 1 : 0; at <= path.size();) {
    std::size_t end = std::min(path.size(), path.find('/', at));
    std::string_view segment = path.substr(at, end - at);
    if (segment == "..") {
      if (segments.size() > climbs) {
        segments.pop_back();
      } else {
        segments.push_back(segment);
        ++climbs;
      }
    } else if (segment != "." && !(segment.empty() && end == path.size())) {
      segments.push_back(segment);
    }
    at = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  if (directory && !segments.empty()) out += '/';
  return out;
}

// True when `path` lies inside `directory` once both are resolved: a link
// such as "/a\..\..\x" must not reach files above the mapped directory,
// while "/a/b/.." stays inside it.
bool StaysInside(std::string directory, std::string path) {
  NormalizePath(directory);
  NormalizePath(path);
  directory = Resolved(directory);
  path = Resolved(path);
  // The closing slash stops "/srv/website/x" from counting as inside "/srv/web".
  if (!directory.empty() && directory.back() != '/') directory += '/';
  // The directory itself, written without its slash, counts as inside.
  if (path + "/" == directory) return true;
  if (!path.starts_with(directory)) return false;
  // Only leading ".." segments survive resolving: any below the directory climb out of it.
  std::string_view below = std::string_view(path).substr(directory.size());
  if (below.starts_with('/')) below.remove_prefix(1);
  // Tested as a whole segment, so a file named "..x" is not taken for a climb.
  return !(below == ".." || below.starts_with("../"));
}

// Rule 5 onwards: what the MIME type says.
NodeKind KindOfMimeType(bool fragment, bool isVirtual, std::string_view mime) {
  if (fragment) return NodeKind::Html;
  if (StartsWithNoCase(mime, "text/html")) return NodeKind::Html;
  if (StartsWithNoCase(mime, "text/plain")) return NodeKind::Text;
  if (StartsWithNoCase(mime, "video/")) return NodeKind::Video;
  if (StartsWithNoCase(mime, "audio/")) return NodeKind::Audio;
  if (StartsWithNoCase(mime, "application/postscript")) return NodeKind::Text;
  if (isVirtual) return NodeKind::Program;
  if (StartsWithNoCase(mime, "application/octet-stream")) return NodeKind::Unknown;
  if (StartsWithNoCase(mime, "application/")) return NodeKind::Program;
  return NodeKind::Unknown;
}

const reg::RegKey& HeldServerKey() { return App().registry.serverKey; }

}  // namespace

bool IsLocalUrl(const Url& url, const reg::RegKey& serverKey) {
  if (url.scheme() == nullptr || !EqualsNoCase(url.scheme(), "http")) return false;
  uint32_t port = 0;
  if (reg::QueryDword(serverKey, "TCP Port", port) != reg::kSuccess) return false;
  if (static_cast<int64_t>(port) != url.port()) return false;
  std::string_view host = url.host() != nullptr ? url.host() : "";
  if (host == "localhost" || host == "127.0.0.1") return true;
  std::string serverName;
  return reg::QueryString(serverKey, "ServerName", serverName, kServerNameChars) == reg::kSuccess &&
         EqualsNoCase(serverName, host);
}

bool IsLocalUrl(const CNode& node, const reg::RegKey& serverKey) { return IsLocalUrl(node.urlParts(), serverKey); }

LocalMapping MapLocal(const Url& url, std::string_view hyperlink, uint32_t flags, const reg::RegKey& serverKey) {
  LocalMapping mapped;
  std::string_view writtenPath = url.path() != nullptr ? url.path() : "";
  std::string_view path = writtenPath;

  // 1. The server's own addresses.
  if (hyperlink.starts_with("/~")) {
    if (path.size() >= 2 && EqualsNoCase(path.substr(2), "imagemap/")) {
      mapped.special = NodeKind::ImageMap;
      return mapped;
    }
    if (url.file() != nullptr) {
      std::string_view name = std::string_view(url.file()).substr(1);
      for (const SpecialAddress& special : kSpecialAddresses) {
        if (EqualsNoCase(name, special.name)) {
          mapped.special = special.kind;
          return mapped;
        }
      }
    }
  }

  // The server maps the path as it reads it, escapes decoded (not those of
  // the query, which is no part of a file's name).
  std::string decodedPath;
  std::string decodedFile;
  if (!DecodePathEscapes(writtenPath, decodedPath) ||
      (url.file() != nullptr && !DecodePathEscapes(url.file(), decodedFile))) {
    mapped.missing = Outcome(ReasonKind::BadUrl, "an escaped separator or NUL in the path " + std::string(writtenPath) +
                                                     (url.file() != nullptr ? url.file() : ""));
    return mapped;
  }
  path = decodedPath;

  // 2-3. Program maps, then the document map.
  PrefixMatch match;
  std::string directory;
  for (std::string_view map : kProgramMaps) {
    if (ExeMapLookup(serverKey, map, path, match, directory)) mapped.program = true;
  }
  if (directory.empty()) DocMapLookup(serverKey, path, match, directory);

  // 4. The directory on the disk.
  std::string local;
  if (IsAbsoluteDirectory(directory)) {
    local = directory;
  } else {
    local = ReadText(serverKey, "ServerRoot");
    if (!local.empty() && !IsSeparator(local.back())) local += '/';
    local += directory;
  }
  const std::string mappedDirectory = local;

  // 5. A directory URL stands for its index document.
  std::optional<std::string> file = url.file() != nullptr ? std::optional<std::string>(decodedFile) : std::nullopt;
  if (!file) {
    reg::RegKey dirIndex;
    std::string indexDoc;
    if (reg::RegOpenKey(serverKey, "DirIndex", reg::Access::Read, dirIndex) == reg::kSuccess &&
        reg::QueryString(dirIndex, "IndexDoc", indexDoc, kRegTextChars) == reg::kSuccess) {
      mapped.indexDoc = indexDoc;
      file = std::move(indexDoc);
    }
  }

  // 6. The rest of the URL path below the matched prefix, then the file name.
  std::string_view rest = path.substr(std::min(match.length, path.size()));
  if (!local.empty() && IsSeparator(local.back()) && !rest.empty() && IsSeparator(rest.front())) {
    rest.remove_prefix(1);
  } else if ((local.empty() || !IsSeparator(local.back())) && (rest.empty() || !IsSeparator(rest.front()))) {
    local += '/';
  }
  local += rest;
  if (local.empty() || !IsSeparator(local.back())) local += '/';
  const std::size_t fileNameLength = file ? file->size() : 0;
  if (file) local += *file;

  // Configuration written the Windows way uses "\"; here it separates too.
  NormalizePath(local);

  // 7. A program named with extra path information after it.
  if ((mapped.program || (flags & kFlagVirtual) != 0) && !IsReadableRegularFile(local)) {
    if (std::optional<std::string> program = FindProgramFile(local)) {
      local = *program;
      std::size_t slash = local.rfind('/');
      mapped.programFile = local.substr(slash == std::string::npos ? 0 : slash);
    }
  }

  // 8. Normalised; a link that climbs out of the mapped directory, or a path
  // longer than the tools' path buffer, names no file the server would send.
  NormalizePath(local);
  const bool inside = StaysInside(mappedDirectory, local);
  const bool mappable = local.size() < kLocalPathChars && inside;

  // 9. The file's status.
  struct stat status {};
  if (mappable && ::stat(local.c_str(), &status) == 0) {
    FileStatus fileStatus;
    fileStatus.size = status.st_size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                           : static_cast<int32_t>(status.st_size);
    fileStatus.modified = status.st_mtime < 0 ? 0 : static_cast<uint32_t>(status.st_mtime);
    fileStatus.modifiedNanos = status.st_mtime < 0 ? 0 : static_cast<uint32_t>(status.st_mtim.tv_nsec);
    mapped.found = fileStatus;
  } else if (mapped.indexDoc) {
    // No index document: the node stands for the directory itself, which
    // must exist (the server answers 404 for a folder that does not).
    mapped.directory = local;
    std::size_t nameAt = local.size() - std::min(local.size(), fileNameLength);
    mapped.directory->resize(nameAt > 0 ? nameAt - 1 : 0);
    struct stat folder {};
    if (!mappable || ::stat(mapped.directory->c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
      mapped.missing = Outcome(ReasonKind::NoLocalFile, "no such folder " + *mapped.directory);
    }
  } else {
    mapped.missing = !inside     ? Outcome(ReasonKind::AboveRoot, local + " is outside " + mappedDirectory)
                     : !mappable ? Outcome(ReasonKind::NoLocalFile, "the path is too long: " + local)
                                 : Outcome(ReasonKind::NoLocalFile, "no file " + local);
  }
  mapped.localFile = std::move(local);
  return mapped;
}

bool MapLocal(CNode& node, const reg::RegKey& serverKey) {
  const LocalMapping mapped = MapLocal(node.urlParts(), node.hyperlink(), node.flags(), serverKey);
  if (mapped.special) {
    node.SetKind(*mapped.special);
    node.AddFlags(kFlagVirtual);
    if (*mapped.special == NodeKind::ImageMap) node.SetMimeType("application/imagemap");
    return true;
  }
  if (mapped.program) node.AddFlags(kFlagVirtual);
  if (mapped.indexDoc) node.SetFile(*mapped.indexDoc);
  if (mapped.programFile) node.SetFile(*mapped.programFile);
  node.SetLocalFile(mapped.localFile.empty() ? SharedText() : SharedText(mapped.localFile));
  if (mapped.found) {
    node.ClearFlags(kFlagBroken);
    node.SetFileStatus(*mapped.found);
    Classify(node, serverKey);
    return true;
  }
  if (mapped.directory) {
    node.SetLocalFile(*mapped.directory);
    node.SetFile(nullptr);
  }
  if (mapped.missing) node.AddProblem(kFlagBroken, *mapped.missing);
  Classify(node, serverKey);
  return true;
}

NodeKind LocalMapping::Kind(const Url& url, uint32_t flags, const reg::RegKey& serverKey) const {
  if (special) return *special;
  if (!found && directory) return NodeKind::HtmlDir;
  if (program) flags |= kFlagVirtual;
  const bool hasFile = url.file() != nullptr || indexDoc || programFile;
  return KindOf(url.scheme() != nullptr ? url.scheme() : "", hasFile, url.fragment() != nullptr, flags,
                LookupMimeType(localFile.empty() ? std::nullopt : std::optional<std::string>(localFile), serverKey));
}

void LocalMapping::SettleFile(Url& url) const {
  if (special) return;
  if (indexDoc) url.SetFile(*indexDoc);
  if (programFile) url.SetFile(*programFile);
  if (!found && directory) url.SetFile(nullptr);
}

NodeKind KindOf(std::string_view scheme, bool hasFile, bool hasFragment, uint32_t flags, std::string_view mime) {
  if (EqualsNoCase(scheme, "mailto")) return NodeKind::MailTo;
  if (EqualsNoCase(scheme, "telnet")) return NodeKind::Telnet;
  if ((flags & kFlagExternal) == 0 && EqualsNoCase(scheme, "http") && !hasFile) return NodeKind::HtmlDir;
  if (mime.find("image") != std::string_view::npos) return NodeKind::Image;
  return KindOfMimeType(hasFragment, (flags & kFlagVirtual) != 0, mime);
}

void Classify(CNode& node, const reg::RegKey& serverKey) {
  std::string_view scheme = node.scheme() != nullptr ? node.scheme() : "";
  const bool hasFile = node.file() != nullptr;
  const bool hasFragment = node.fragment() != nullptr;
  // Mail, telnet and a directory of this server are known without a type.
  if (EqualsNoCase(scheme, "mailto") || EqualsNoCase(scheme, "telnet") ||
      (!node.HasFlag(kFlagExternal) && EqualsNoCase(scheme, "http") && !hasFile)) {
    const NodeKind kind = KindOf(scheme, hasFile, hasFragment, node.flags(), "");
    node.SetKind(kind);
    if (kind == NodeKind::HtmlDir) node.SetMimeType(kTextHtml);
    return;
  }
  if (node.mimeType() == nullptr) {
    node.SetMimeType(LookupMimeType(
        node.localFile() != nullptr ? std::optional<std::string>(node.localFile()) : std::nullopt, serverKey));
  }
  const NodeKind kind = KindOf(scheme, hasFile, hasFragment, node.flags(), node.mimeType());
  node.SetKind(kind);
  if (kind == NodeKind::Html && hasFragment) node.SetMimeType(kTextHtml);  // a place in a page
}

// The extension is compared with its dot, so TypeMap names look like ".html". No local file means
// HTML, while an unlisted extension or an unreadable map means octet-stream.
std::string LookupMimeType(const std::optional<std::string>& localFile, const reg::RegKey& serverKey) {
  if (!localFile) return std::string(kTextHtml);
  std::size_t dot = localFile->rfind('.');
  std::string_view extension = dot == std::string::npos ? std::string_view() : std::string_view(*localFile).substr(dot);
  std::vector<reg::ValueEntry> types;
  if (!ReadMap(serverKey, "TypeMap", types)) return std::string(kOctetStream);
  for (const reg::ValueEntry& type : types) {
    if (EqualsNoCase(type.name, extension)) return type.text();
  }
  return std::string(kOctetStream);
}

// The TypeMap read backwards: when several extensions share a type, the first one listed is
// returned, and an empty string when none has it.
std::string LookupExtension(std::string_view mimeType, const reg::RegKey& serverKey) {
  std::vector<reg::ValueEntry> types;
  if (!ReadMap(serverKey, "TypeMap", types)) return {};
  for (const reg::ValueEntry& type : types) {
    if (EqualsNoCase(type.text(), mimeType)) return type.name;
  }
  return {};
}

// Backslashes are turned first, so that FoldDotSegments gets a path with "/" as its one separator.
void NormalizePath(std::string& path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  FoldDotSegments(path);
}

bool IsLocalUrl(const CNode& node) { return IsLocalUrl(node, HeldServerKey()); }
bool IsLocalUrl(const Url& url) { return IsLocalUrl(url, HeldServerKey()); }
LocalMapping MapLocal(const Url& url, std::string_view hyperlink, uint32_t flags) {
  return MapLocal(url, hyperlink, flags, HeldServerKey());
}
bool MapLocal(CNode& node) { return MapLocal(node, HeldServerKey()); }
void Classify(CNode& node) { Classify(node, HeldServerKey()); }
std::string LookupMimeType(const std::optional<std::string>& localFile) {
  return LookupMimeType(localFile, HeldServerKey());
}
std::string LookupExtension(std::string_view mimeType) { return LookupExtension(mimeType, HeldServerKey()); }
NodeKind LocalMapping::Kind(const Url& url, uint32_t flags) const { return Kind(url, flags, HeldServerKey()); }

}  // namespace corvane::sitemodel
