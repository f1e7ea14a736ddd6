/*
 * Turns the proxy variables of the environment into settings and picks from them the proxy for one
 * request. ProxiesFromEnvironment hands each proxy text to ParseProxy and cuts the no_proxy list
 * into trimmed entries; ProxySettings::For later tries those entries through NoProxyMatches before
 * it gives a proxy back. A setting that cannot be used is not dropped: it comes back as a
 * ProxyServer with its problem set, so a caller has to look at that before connecting.
 */
#include "sitemodel/proxy.h"

#include <charconv>
#include <cstdlib>

#include "platform/ascii_case.h"

namespace corvane::sitemodel {
namespace {

// curl's default port for a proxy without one.
constexpr int32_t kDefaultProxyPort = 1080;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// An empty variable counts as unset, so an empty lower-case one still lets the upper-case one be
// used.
std::optional<std::string> Environment(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The name part of "host" or "host:port" ("[::1]:80" keeps its brackets).
std::pair<std::string_view, std::optional<int32_t>> SplitPort(std::string_view text) {
  std::size_t colon = text.rfind(':');
  // "::1" has its first colon at 0 and its last at 1, so it is all name; in "[::1]:80" the bracket
  // closes before the last colon, which gives "[::1]" and 80.
  if (colon == std::string_view::npos || (text.front() == '[' && text.find(']') > colon) ||
      (text.front() != '[' && text.find(':') != colon)) {
    return {text, std::nullopt};  // no port, or a bare IPv6 address
  }
  int32_t port = 0;
  std::string_view digits = text.substr(colon + 1);
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size()) return {text, std::nullopt};
  return {text.substr(0, colon), port};
}

bool NoProxyMatches(std::string_view entry, std::string_view host, int32_t port) {
  entry = Trimmed(entry);
  if (entry.empty()) return false;
  if (entry == "*") return true;
  auto [name, entryPort] = SplitPort(entry);
  if (entryPort && *entryPort != port) return false;
  if (name.starts_with("*.")) name.remove_prefix(1);
  std::string wanted = Lower(name);
  std::string given = Lower(host);
  // Brackets come off both sides, so an entry "[::1]:80" matches a host given as "::1" or "[::1]".
  if (wanted.starts_with("[") && wanted.ends_with("]")) wanted = wanted.substr(1, wanted.size() - 2);
  if (given.starts_with("[") && given.ends_with("]")) given = given.substr(1, given.size() - 2);
  if (wanted.starts_with(".")) {
    wanted.erase(0, 1);
    if (given == wanted) return true;
    return given.size() > wanted.size() && given.ends_with("." + wanted);
  }
  return given == wanted || (given.size() > wanted.size() && given.ends_with("." + wanted));
}

}  // namespace

ProxyServer ParseProxy(std::string_view text) {
  ProxyServer proxy;
  text = Trimmed(text);
  if (std::size_t sep = text.find("://"); sep != std::string_view::npos) {
    if (!EqualsNoCase(text.substr(0, sep), "http")) {
      proxy.problem = "the proxy " + std::string(text) + " is not an http:// proxy";
      return proxy;
    }
    text.remove_prefix(sep + 3);
  }
  text = text.substr(0, std::min(text.find('/'), text.size()));
  if (text.find('@') != std::string_view::npos) {
    proxy.problem =
        "the proxy " + std::string(text.substr(text.find('@') + 1)) + " asks for a login, which is not sent";
    return proxy;
  }
  auto [host, port] = SplitPort(text);
  proxy.host = std::string(host);
  proxy.port = port.value_or(kDefaultProxyPort);
  if (proxy.host.empty() || proxy.port <= 0 || proxy.port > 65535) {
    proxy.problem = "the proxy \"" + std::string(text) + "\" names no host and port";
  }
  return proxy;
}

std::optional<ProxyServer> ProxySettings::For(std::string_view scheme, std::string_view host, int32_t port) const {
  // Every scheme but "https" takes the http proxy.
  const std::optional<ProxyServer>& proxy = EqualsNoCase(scheme, "https") ? https : http;
  if (!proxy) return std::nullopt;
  for (const std::string& entry : noProxy) {
    if (NoProxyMatches(entry, host, port)) return std::nullopt;
  }
  return proxy;
}

ProxySettings ProxiesFromEnvironment() {
  ProxySettings settings;
  if (std::optional<std::string> http = Environment("http_proxy", "HTTP_PROXY")) settings.http = ParseProxy(*http);
  if (std::optional<std::string> https = Environment("https_proxy", "HTTPS_PROXY")) settings.https = ParseProxy(*https);
  if (std::optional<std::string> none = Environment("no_proxy", "NO_PROXY")) {
    std::string_view rest = *none;
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      if (std::string_view entry = Trimmed(rest.substr(0, comma)); !entry.empty()) settings.noProxy.emplace_back(entry);
      // The last entry has no comma, so comma equals the length left; the minimum keeps the
      // removal inside the view.
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  return settings;
}

}  // namespace corvane::sitemodel
