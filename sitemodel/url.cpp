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
  constexpr bool Contains(char c) const { return in_[static_cast<unsigned char>(c)]; }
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

// A letter, digit, "+", "-" or ".": what a scheme's name is made of after its first letter.
constexpr ByteSet kSchemeChars("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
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

bool IsHttpScheme(std::string_view scheme) { return EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https"); }

// The four schemes whose URL is the scheme and one text, with no "//".
bool IsPlainScheme(std::string_view scheme) {
  return EqualsNoCase(scheme, "mailto") || EqualsNoCase(scheme, "news") || EqualsNoCase(scheme, "nntp") ||
         EqualsNoCase(scheme, "telnet");
}

// The ":" after a scheme name that opens the text (a letter, then letters,
// digits, "+", "-" or "."), or npos.
std::size_t SchemeColon(std::string_view text) {
  if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
    return std::string_view::npos;
  }
  std::size_t i = 1;
  while (i < text.size() && kSchemeChars.Contains(text[i])) ++i;
  return i < text.size() && text[i] == ':' ? i : std::string_view::npos;
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool SameText(const SharedText& a, const SharedText& b) { return a.present() == b.present() && a.view() == b.view(); }

}  // namespace

int32_t DefaultPortOf(std::string_view scheme) {
  return EqualsNoCase(scheme, "https") ? kDefaultHttpsPort : kDefaultHttpPort;
}

Url Url::Parse(std::string_view text, const Url* base, bool* interpretable) {
  Url url;
  const bool complete = url.ParseInto(text, base);
  if (interpretable != nullptr) *interpretable = complete;
  return url;
}

std::string_view Url::ReadPart(std::string_view text, std::string& room) {
  // As a browser reads an attribute's URL: blanks and control bytes around it
  // go, tabs and line ends inside it are dropped, and any other blank or
  // control byte inside it is sent escaped ("a b.html" asks for "a%20b.html").
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  if (std::find_if(text.begin(), text.end(), IsBlankOrControl) == text.end()) return text;
  static constexpr char kHex[] = "0123456789ABCDEF";
  room.clear();
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (IsBlankOrControl(c)) {
      const auto byte = static_cast<unsigned char>(c);
      room += '%';
      room += kHex[byte >> 4];
      room += kHex[byte & 0x0F];
    } else {
      room += c;
    }
  }
  return room;
}

bool Url::ParseInto(std::string_view text, const Url* base) {
  thread_local std::string read;  // reused: a link with blanks allocates once per thread
  text = ReadPart(text, read);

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

  // Where the server's name starts: after "scheme://", after "://" (the
  // scheme of the page), or after "//" (a link to another server by the
  // page's scheme).
  std::string_view rest = text;
  bool schemeGiven = false;
  bool hostGiven = false;
  bool portGiven = false;
  const std::size_t colon = SchemeColon(text);
  std::size_t hostStart = std::string_view::npos;
  std::string_view portScheme;  // whose default port a host without one has
  if (colon != std::string_view::npos && text.substr(colon + 1).starts_with("//")) {
    scheme_ = text.substr(0, colon);
    schemeGiven = true;
    hostStart = colon + 3;
    portScheme = text.substr(0, colon);
  } else if (text.starts_with("://")) {
    hostStart = 3;
  } else if (text.starts_with("//")) {
    hostStart = 2;
    portScheme = scheme_.present() || base == nullptr ? scheme_.view() : base->scheme_.view();
  } else if (colon != std::string_view::npos && !IsHttpScheme(text.substr(0, colon))) {
    // A scheme without a server (javascript:, tel:, data:): never a file of
    // this server; the rest of the link is all it holds.
    scheme_ = AsciiLower(text.substr(0, colon));
    host_ = text.substr(colon + 1);
    return true;
  }
  if (hostStart != std::string_view::npos) {
    // An IPv6 address is written in brackets, its colons part of the host.
    const std::size_t closing = text.find(']', hostStart);
    std::size_t hostEnd = hostStart < text.size() && text[hostStart] == '[' && closing != std::string_view::npos
                              ? closing + 1
                              : kHostEnd.FindIn(text, hostStart);
    if (hostEnd == std::string_view::npos) hostEnd = text.size();
    if (hostEnd > hostStart) {
      host_ = text.substr(hostStart, hostEnd - hostStart);
      hostGiven = true;
    }
    portGiven = true;
    if (hostEnd < text.size() && text[hostEnd] == ':') {
      port_ = LeadingNumber(text.substr(hostEnd + 1));
      std::size_t slash = text.find('/', hostEnd + 1);
      rest = slash == std::string_view::npos ? std::string_view("/") : text.substr(slash);
    } else {
      port_ = DefaultPortOf(portScheme);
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
  bool fileGiven = false;
  if (std::string_view name = rest.substr(0, std::min(stop, rest.size())); !name.empty()) {
    file_ = name;
    fileGiven = true;
  }
  if (stop != std::string_view::npos) {
    if (rest[stop] == '#') {
      fragment_ = rest.substr(stop + 1);
    } else {
      // The fragment is never part of the query: it is not sent.
      const std::string_view after = rest.substr(stop + 1);
      const std::size_t hash = after.find('#');
      query_ = after.substr(0, hash);
      if (hash != std::string_view::npos) fragment_ = after.substr(hash + 1);
    }
  }

  // What the text does not give comes from the base: the parts already held
  // are no part of the link (a BASE is resolved against its page as it was).
  if (base != nullptr && !schemeGiven) {
    scheme_ = base->scheme_;
    if (!hostGiven) host_ = base->host_;
    if (!portGiven) port_ = base->port_;
    if (!pathGiven) {
      path_ = base->path_;
      if (!fileGiven && base->file_.present()) file_ = base->file_;
    } else if (!std::string_view(path).starts_with('/')) {
      path.insert(0, base->path_.view());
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
  // Any other scheme without a server (javascript:, tel:, data:) was read
  // as one text too: such a URL has no path.
  if (IsPlainScheme(scheme) || (!scheme.empty() && !IsHttpScheme(scheme) && !path_.present())) {
    for (char c : scheme) out += AsciiLowerChar(c);
    out += ':';
    out += host_.view();
    return;
  }
  // Scheme and host name the same server in any letter case: the URL text,
  // which twins and every cache compare, has them in lower case.
  for (char c : scheme) out += AsciiLowerChar(c);
  out.append("://");
  for (char c : host_.view()) out += AsciiLowerChar(c);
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
