/*
 * Turns the Lumetra key's values and a session's overrides into one RemoteSettings, and decides
 * with it which status codes are sound. ReadRemoteSettings settles each value by itself: the
 * override if there is one, else the stored value, else the default. Texts from the key pass
 * through the parse and check functions here first, and one that fails is passed over without a
 * report, since the problem text is dropped.
 */
#include "sitemodel/remote_settings.h"

#include <algorithm>
#include <charconv>

#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/session.h"

namespace corvane::sitemodel {
namespace {

constexpr int32_t kLowestStatus = 100;
constexpr int32_t kHighestStatus = 999;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The whole trimmed text must be the number: from_chars stops at the first byte that is no digit,
// so "200x" leaves the end short and is refused. The code may be written even when the answer is
// false.
bool ReadStatus(std::string_view text, int32_t& code) {
  text = Trimmed(text);
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  return error == std::errc() && end == text.data() + text.size() && code >= kLowestStatus && code <= kHighestStatus;
}

bool IsTokenByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character without this cast.
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

uint32_t DwordOr(const char* name, uint32_t fallback) {
  uint32_t value = fallback;
  if (reg::QueryDword(App().registry.toolKey, name, value) != reg::kSuccess) return fallback;
  return value;
}

}  // namespace

// The result is built aside, so a bad part anywhere leaves `out` as it was.
bool ParseStatusSet(std::string_view text, StatusSet& out, std::string& problem) {
  StatusSet set;
  const std::string usage = "codes from 100 to 999 and ranges such as 200..=299, separated by commas";
  for (;;) {
    // Without a further comma this is the text's end, which marks the last part.
    const std::size_t comma = std::min(text.find(','), text.size());
    std::string_view part = Trimmed(text.substr(0, comma));
    StatusRange range;
    bool good = false;
    if (std::size_t dots = part.find(".."); dots != std::string_view::npos) {
      std::string_view last = part.substr(dots + 2);
      const bool inclusive = last.starts_with("=");
      if (inclusive) last.remove_prefix(1);
      good = ReadStatus(part.substr(0, dots), range.first) && ReadStatus(last, range.last);
      // Ranges are kept with both ends included: "200..300" becomes 200 to 299, while "200..200"
      // becomes 200 to 199 and is refused as empty by the next line.
      if (good && !inclusive) --range.last;
      good = good && range.first <= range.last;
    } else {
      good = ReadStatus(part, range.first);
      range.last = range.first;
    }
    if (!good) {
      problem = "\"" + std::string(part) + "\" is not a status code or range (" + usage + ")";
      return false;
    }
    set.push_back(range);
    // A trailing comma does not end the loop here: "200," leaves an empty part for another turn,
    // which is refused, as an empty text is.
    if (comma == text.size()) break;
    text.remove_prefix(comma + 1);
  }
  out = std::move(set);
  return true;
}

bool CheckHeaderLine(std::string_view line, std::string& problem) {
  const std::size_t colon = line.find(':');
  std::string_view name = colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
  // Also covers a line without a colon, whose name is empty, so the colon's position below is a
  // real one. The name is not trimmed: "Name : x" fails on its blank.
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenByte)) {
    problem = "a header is \"Name: value\", the name letters, digits and !#$%&'*+-.^_`|~ only";
    return false;
  }
  if (HasControl(line.substr(colon + 1))) {
    problem = "a header's value cannot hold line ends or other control characters";
    return false;
  }
  return true;
}

bool CheckUserAgent(std::string_view text, std::string& problem) {
  if (Trimmed(text).empty() || HasControl(text)) {
    problem = "the user agent is a text of one line";
    return false;
  }
  return true;
}

// A set of accepted codes replaces the 2xx rule instead of adding to it: with "403" alone, 200 is
// not sound.
bool RemoteSettings::Sound(int32_t code) const {
  if (!accept) return code >= 200 && code <= 299;
  return std::any_of(accept->begin(), accept->end(),
                     [code](const StatusRange& range) { return code >= range.first && code <= range.last; });
}

RemoteSettings ReadRemoteSettings(const Session& session) {
  const reg::RegKey& key = App().registry.toolKey;
  const RemoteSettingsOverride& overrides = session.remoteOverride;
  RemoteSettings settings;
  std::string problem;
  if (overrides.accept) {
    settings.accept = overrides.accept;
  } else if (std::string text; reg::QueryString(key, kAcceptCodesValue, text, 4096) == reg::kSuccess) {
    // A value that cannot be read as codes is no setting: the default holds.
    if (StatusSet set; !Trimmed(text).empty() && ParseStatusSet(text, set, problem)) settings.accept = std::move(set);
  }
  if (overrides.headers) {
    settings.headers = *overrides.headers;
  } else if (std::vector<std::string> lines; reg::QueryMultiString(key, kRequestHeadersValue, lines) == reg::kSuccess) {
    // A line that would change the request's shape is left out.
    for (std::string& line : lines) {
      // Lines are judged one by one, so a bad one costs only itself, unlike the codes above, where
      // one bad part voids the whole value.
      if (CheckHeaderLine(line, problem)) settings.headers.push_back(std::move(line));
    }
  }
  settings.userAgent = kUserAgent;
  if (overrides.userAgent) {
    settings.userAgent = *overrides.userAgent;
  } else if (std::string text;
             reg::QueryString(key, kUserAgentValue, text, 1024) == reg::kSuccess && CheckUserAgent(text, problem)) {
    settings.userAgent = std::move(text);
  }
  // The limit holds for overrides and stored values alike: 50 retries become 10.
  settings.retries =
      std::min(overrides.retries.value_or(DwordOr(kRemoteRetriesValue, kDefaultRemoteRetries)), kMaxRemoteRetries);
  settings.hostIntervalMs =
      std::min(overrides.hostIntervalMs.value_or(DwordOr(kHostIntervalValue, 0)), kMaxHostIntervalMs);
  settings.proxies = ProxiesFromEnvironment();
  settings.certificateWarnDays =
      overrides.certificateWarnDays.value_or(DwordOr(kCertificateWarnDaysValue, kDefaultCertificateWarnDays));
  return settings;
}

}  // namespace corvane::sitemodel
