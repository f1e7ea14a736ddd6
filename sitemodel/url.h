// A URL as the site tree reads a link: split into scheme, host, port, path,
// file, query and fragment, resolved against the document the link was met
// in, and composed back into the URL text.
//
// Parts are 8-bit texts, absent (null) when the link does not give them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sitemodel/shared_text.h"

namespace corvane::sitemodel {

class Url {
 public:
  Url() = default;

  // The URL a link's text names in the document at `base` (may be null);
  // `interpretable` (may be null) is set to what ParseInto answers.
  static Url Parse(std::string_view text, const Url* base = nullptr, bool* interpretable = nullptr);

  // Fills the parts the text holds, leaving the others as they were (as a
  // BASE element or a redirection changes a URL), then takes what is still
  // missing from `base` (may be null). Answers whether the URL can be
  // interpreted: when a part it needs is missing it is filled in (path "/",
  // host "", port 80) and the answer is false.
  bool ParseInto(std::string_view text, const Url* base);
  // The text of a link as it is read: without the blanks around it, inner
  // blanks escaped (in `room` when that changes it).
  static std::string_view ReadPart(std::string_view text, std::string& room);

  // The URL text: scheme and host (in lower case), the port when it is not
  // the scheme's own, path, file and query; never the fragment.
  std::string Compose() const;
  // The same into `out`, replacing what it held.
  void ComposeInto(std::string& out) const;

  // Null when absent.
  const char* scheme() const { return scheme_.c_str(); }
  const char* host() const { return host_.c_str(); }
  int32_t port() const { return port_; }  // 0 when absent
  const char* path() const { return path_.c_str(); }
  const char* file() const { return file_.c_str(); }
  const char* query() const { return query_.c_str(); }
  const char* fragment() const { return fragment_.c_str(); }

  // As held, to hand on without looking the text up again.
  const SharedText& schemeText() const { return scheme_; }
  const SharedText& hostText() const { return host_; }
  const SharedText& pathText() const { return path_; }
  const SharedText& fileText() const { return file_; }
  const SharedText& queryText() const { return query_; }
  const SharedText& fragmentText() const { return fragment_; }

  void SetScheme(SharedText text) { scheme_ = std::move(text); }
  void SetHost(SharedText text) { host_ = std::move(text); }
  void SetPort(int32_t port) { port_ = port; }
  void SetPath(SharedText text) { path_ = std::move(text); }
  void SetFile(SharedText text) { file_ = std::move(text); }
  void SetQuery(SharedText text) { query_ = std::move(text); }
  void SetFragment(SharedText text) { fragment_ = std::move(text); }

  // Part for part, an absent part differing from an empty one.
  bool operator==(const Url& other) const;

 private:
  SharedText scheme_;
  SharedText host_;
  SharedText path_;
  SharedText file_;
  SharedText query_;
  SharedText fragment_;
  int32_t port_ = 0;
};

// The port a URL of the scheme means when it names none (443 for "https",
// else 80).
int32_t DefaultPortOf(std::string_view scheme);

}  // namespace corvane::sitemodel
