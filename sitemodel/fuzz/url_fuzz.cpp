// Any text as a link, resolved against a parent page: the URL is parsed and
// composed again, and the request built from it never holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sitemodel/http_fetch.h"
#include "sitemodel/node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CNode parent;
  parent.SetHyperlink("http://www.example.test:8080/docs/guide/index.html?x=1#top", nullptr);
  CNode node;
  node.SetHyperlink(text, &parent);
  node.ComposeUrl();
  CNode again;
  again.SetHyperlink(node.url(), nullptr);

  std::string request = BuildRequest(node);
  std::size_t end = request.find("\r\n");
  if (end == std::string::npos) std::abort();
  for (std::size_t i = 0; i < end; ++i) {
    auto c = static_cast<unsigned char>(request[i]);
    if (c < 0x20 || c == 0x7F) std::abort();
  }
  if (request.substr(end) != "\r\nUser-Agent: Quennell-Lumetra-Browser/1.0bb\r\n\r\n") std::abort();
  return 0;
}
