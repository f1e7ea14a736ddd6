// Any text as a link, resolved against a parent page: the URL is parsed and
// composed again, and the request built from it never holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sitemodel/http_fetch.h"
#include "sitemodel/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::sitemodel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const Url base = Url::Parse("http://www.example.test:8080/docs/guide/index.html?x=1#top");
  bool interpretable = false;
  const Url url = Url::Parse(text, &base, &interpretable);
  // A URL text read again names the same URL.
  if (interpretable) {
    const std::string composed = url.Compose();
    if (Url::Parse(composed).Compose() != composed) std::abort();
  }

  // Request line, User-Agent, Host, then the blank line: no other line
  // break, and no control character inside a line.
  std::string request = BuildRequest(url);
  std::vector<std::string_view> lines;
  for (std::string_view rest = request;;) {
    std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos) {
      if (!rest.empty()) std::abort();
      break;
    }
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  if (lines.size() != 4 || !lines[3].empty()) std::abort();
  for (std::size_t l = 0; l < 3; ++l) {
    for (char ch : lines[l]) {
      auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F) std::abort();
    }
  }
  if (lines[1] != "User-Agent: Quennell-Lumetra-Browser/1.0bb" || !lines[2].starts_with("Host: ")) std::abort();
  return 0;
}
