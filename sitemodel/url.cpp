#include "sitemodel/url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "platform/ascii_case.h"
#include "sitemodel/text_util.h"

namespace corvane::sitemodel {

namespace {

// A set of bytes looked up by table: a link is scanned once, where
// find_first_of would search the set again for every byte of it.
class ByteSet {
 public:
  constexpr explicit ByteSet(std::string_view members) {
    for (char c : members) in_[static_cast<unsigned char>(c)] = true;
  }
  // The first position from `from` on holding a member, or npos.
  constexpr std::size_t FindIn(std::string_view text, std::size_t from = 0) const {
    for (std::size_t i = from; i < text.size(); ++i) {
      if (in_[static_cast<unsigned char>(text[i])]) return i;
    }
    return std::string_view::npos;
  }

 private:
  std::array<bool, 256> in_{};
};

constexpr ByteSet kUrlEnd(std::string_view(" \t\n\v\f\r\0", 7));
constexpr ByteSet kHostEnd(":/");
constexpr ByteSet kQueryOrFragment("#?");
constexpr int32_t kDefaultHttpPort = 80;
constexpr int32_t kDefaultHttpsPort = 443;

// Decimal digits at the start of `text`, saturating instead of overflowing.
int32_t LeadingNumber(std::string_view text) {
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

// Schemes whose URL is the scheme and one text, with no "//".
bool IsOpaqueScheme(std::string_view scheme) {
  return EqualsNoCase(scheme, "mailto") || EqualsNoCase(scheme, "news") || EqualsNoCase(scheme, "nntp") ||
         EqualsNoCase(scheme, "telnet");
}

bool SameText(const SharedText& a, const SharedText& b) { return a.present() == b.present() && a.view() == b.view(); }

}  // namespace

int32_t DefaultPortOf(std::string_view scheme) {
  return EqualsNoCase(scheme, "https") ? kDefaultHttpsPort : kDefaultHttpPort;
}

std::string_view LinkAsParsed(std::string_view hyperlink) {
  // A lone blank or "./" has always meant the directory above.
  if (hyperlink == " " || hyperlink == "./") return "../";
  return hyperlink;
}

Url Url::Parse(std::string_view text, const Url* base, bool* interpretable) {
  Url url;
  const bool complete = url.ParseInto(text, base);
  if (interpretable != nullptr) *interpretable = complete;
  return url;
}

std::string_view Url::ReadPart(std::string_view text) {
  return text.substr(0, std::min(text.size(), kUrlEnd.FindIn(text)));
}

bool Url::ParseInto(std::string_view text, const Url* base) {
  text = ReadPart(text);

  struct Special {
    std::string_view prefix;
    const char* scheme;
  };
  static constexpr std::array<Special, 3> kPlain = {Special{"mailto:", "mailto"}, Special{"news:", "news"},
                                                    Special{"nntp:", "nntp"}};
  for (const Special& special : kPlain) {
    if (StartsWithNoCase(text, special.prefix)) {
      scheme_ = special.scheme;
      host_ = text.substr(special.prefix.size());
      return true;
    }
  }
  if (StartsWithNoCase(text, "telnet:")) {
    scheme_ = "telnet";
    std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
      host_ = text.substr(at + 1);
    } else {
      // No user part: the host is what follows the scheme, without "//".
      std::string_view rest = text.substr(7);
      if (rest.starts_with("//")) rest.remove_prefix(2);
      if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
      host_ = rest;
    }
    return true;
  }

  std::string_view rest = text;
  if (std::size_t sep = text.find("://"); sep != std::string_view::npos) {
    if (sep > 0) scheme_ = text.substr(0, sep);
    std::size_t hostStart = sep + 3;
    std::size_t hostEnd = kHostEnd.FindIn(text, hostStart);
    if (hostEnd == std::string_view::npos) hostEnd = text.size();
    if (hostEnd > hostStart) host_ = text.substr(hostStart, hostEnd - hostStart);
    if (hostEnd < text.size() && text[hostEnd] == ':') {
      port_ = LeadingNumber(text.substr(hostEnd + 1));
      std::size_t slash = text.find('/', hostEnd + 1);
      rest = slash == std::string_view::npos ? std::string_view("/") : text.substr(slash);
    } else {
      port_ = DefaultPortOf(text.substr(0, sep));
      rest = hostEnd < text.size() ? text.substr(hostEnd) : std::string_view("/");
    }
  }
  if (rest.starts_with("http:")) rest.remove_prefix(5);

  // Only the text before the query or fragment holds the path: a "/" after
  // "?" or "#" is part of them. The path is worked out whole before it is
  // stored, so that the pool of texts sees only the final one.
  // Reused between calls: a link's parse then allocates nothing of its own.
  thread_local std::string path;
  path.clear();
  bool complete = true;
  bool pathGiven = false;  // `path` replaces path_
  const std::size_t queryAt = kQueryOrFragment.FindIn(rest);
  const std::string_view beforeQuery = rest.substr(0, std::min(rest.size(), queryAt));
  std::size_t stop = queryAt;  // in `rest`, which loses its path below
  if (std::size_t lastSlash = beforeQuery.rfind('/'); lastSlash != std::string_view::npos) {
    path.assign(rest.substr(0, lastSlash + 1));
    pathGiven = true;
    rest.remove_prefix(lastSlash + 1);
    if (stop != std::string_view::npos) stop -= lastSlash + 1;
  }
  if (std::string_view name = rest.substr(0, std::min(stop, rest.size())); !name.empty()) file_ = name;
  if (stop != std::string_view::npos) {
    if (rest[stop] == '#') {
      fragment_ = rest.substr(stop + 1);
    } else {
      query_ = rest.substr(stop + 1);
    }
  }

  if (base != nullptr && !scheme_.present()) {
    scheme_ = base->scheme_;
    if (!host_.present()) host_ = base->host_;
    if (port_ == 0) port_ = base->port_;
    if (!pathGiven && !path_.present()) {
      path_ = base->path_;
      if (!file_.present() && base->file_.present()) file_ = base->file_;
    } else if (!(pathGiven ? std::string_view(path) : path_.view()).starts_with('/')) {
      if (!pathGiven) path.assign(path_.view());
      path.insert(0, base->path_.view());
      pathGiven = true;
    }
  }

  if ((!pathGiven && !path_.present()) || port_ == 0 || !host_.present()) {
    if (!pathGiven && !path_.present()) path_ = "/";
    if (!host_.present()) host_ = "";
    if (port_ == 0) port_ = kDefaultHttpPort;
    complete = false;
  }

  // "." segments go before the "/../" steps, so "./" links name the same URL
  // text (and find the same twin) as the plain link, and "./.." climbs once.
  if (file_.view() == ".") file_ = SharedText();
  const std::string_view current = pathGiven ? std::string_view(path) : path_.view();
  if (current.find("/./") != std::string_view::npos || current.find("/../") != std::string_view::npos) {
    if (!pathGiven) path.assign(current);
    RemoveDotSegments(path);
    FoldDotSegments(path);
    pathGiven = true;
  }
  if (pathGiven) path_ = path;
  return complete;
}

std::string Url::Compose() const {
  std::string text;
  ComposeInto(text);
  return text;
}

void Url::ComposeInto(std::string& out) const {
  out.clear();
  std::string_view scheme = scheme_.view();
  if (IsOpaqueScheme(scheme)) {
    for (char c : scheme) out += AsciiLowerChar(c);
    out += ':';
    out += host_.view();
    return;
  }
  out.append(scheme).append("://").append(host_.view());
  if (port_ != DefaultPortOf(scheme)) {
    std::array<char, 16> digits{};
    char* end = std::to_chars(digits.data(), digits.data() + digits.size(), port_).ptr;
    out.append(":").append(digits.data(), static_cast<std::size_t>(end - digits.data()));
  }
  out.append(path_.view()).append(file_.view());
  if (query_.present()) out.append("?").append(query_.view());
}

bool Url::operator==(const Url& other) const {
  return port_ == other.port_ && SameText(scheme_, other.scheme_) && SameText(host_, other.host_) &&
         SameText(path_, other.path_) && SameText(file_, other.file_) && SameText(query_, other.query_) &&
         SameText(fragment_, other.fragment_);
}

}  // namespace corvane::sitemodel
