// Proxies for links to other servers, as curl and wget take them from the
// environment: http_proxy for "http" links, https_proxy for "https" ones
// (the lower-case name first, then the upper-case one), none for a host
// that no_proxy names. Plain http goes to the proxy with the absolute URL
// in its request line; https through a CONNECT tunnel, the TLS and its
// certificate check end to end with the server itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::sitemodel {

struct ProxyServer {
  std::string host;  // as written, brackets of an IPv6 address included
  int32_t port = 0;
  std::string problem;  // set when the setting names no proxy this program can use
  bool operator==(const ProxyServer&) const = default;
  // "host:port", as messages name it.
  std::string Name() const { return host + ":" + std::to_string(port); }
};

// "http://host:port/", "host:port" or "host" (port 1080, as curl has it);
// other schemes, user names and bad ports give a server with a problem.
ProxyServer ParseProxy(std::string_view text);

struct ProxySettings {
  std::optional<ProxyServer> http;
  std::optional<ProxyServer> https;
  // no_proxy: "*" for every host, else host names (a leading "." or "*."
  // allowed) that match themselves and every name below them, and addresses,
  // each with ":port" when only that port is meant.
  std::vector<std::string> noProxy;
  bool operator==(const ProxySettings&) const = default;

  // The proxy for a request to the host (as written) and port; none: direct.
  std::optional<ProxyServer> For(std::string_view scheme, std::string_view host, int32_t port) const;
};

// From the environment of the program.
ProxySettings ProxiesFromEnvironment();

}  // namespace corvane::sitemodel
