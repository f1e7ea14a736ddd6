// Asynchronous host name lookups (forward, and reverse for numeric hosts)
// over c-ares, driven by the network event loop. One NameLookup is the
// network library for one exchange: made when the exchange starts, released
// on every way out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvane {
class EventLoop;
}  // namespace corvane

namespace corvane::sitemodel {

// An address of either family, its bytes in network order (4 of them used
// for IPv4).
struct IpAddress {
  int family = 0;  // AF_INET or AF_INET6
  std::array<uint8_t, 16> bytes{};
  static IpAddress V4(uint32_t networkOrder);
  bool operator==(const IpAddress&) const = default;
};

// What a lookup answers: the host's official name and its addresses of both
// families in the resolver's order, at most kMaxHostAddresses of them.
struct HostEntry {
  std::string name;
  std::vector<IpAddress> addresses;
};

inline constexpr std::size_t kMaxHostAddresses = 32;

// Name servers for lookups, as "host[:port],..." ("" for the system's own).
// A program setting; tests point it at a server of their own on loopback.
void SetNameServers(std::string servers);

// The lookup library's words for a lookup's error code ("Domain name not found").
std::string LookupErrorText(int errorCode);

class NameLookup {
 public:
  // errorCode 0: entry is the answer; otherwise entry is null.
  using Completion = std::function<void(int errorCode, const HostEntry* entry)>;

  // Null when the lookup library cannot be initialised.
  static std::unique_ptr<NameLookup> Start(EventLoop& loop);
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // One lookup at a time. False when it cannot be started. The completion
  // may run before these return (answers from the hosts file, which is the
  // one $CARES_HOSTS names when it is set).
  bool LookupName(const std::string& name, Completion done);
  bool LookupAddress(uint32_t address, Completion done);
  // Abandons the lookup in progress; its completion is not called.
  void Cancel();

 private:
  struct Channel;
  explicit NameLookup(EventLoop& loop);
  std::unique_ptr<Channel> channel_;
};

}  // namespace corvane::sitemodel
