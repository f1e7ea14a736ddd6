/*
 * Resolves host names and IPv4 addresses with c-ares without blocking, driven by an EventLoop.
 * Start sets up a channel; a lookup then files a Request stamped with a generation number. Socket
 * events and a timer feed ares_process_fd, which ends in OnAddresses or OnHost, and these turn the
 * answer into a HostEntry for the completion. Only one completion is held at a time: a new lookup
 * or Cancel drops the earlier one without calling it.
 */
#include "sitemodel/name_lookup.h"

#include <ares.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/event_loop.h"

namespace corvane::sitemodel {
namespace {

// Read by Start without a lock, so it must be set before other threads start lookups.
std::string& NameServers() {
  static std::string servers;
  return servers;
}

// Host names longer than DNS allows are cut; nothing longer is kept.
constexpr std::size_t kMaxHostNameChars = 255;

// The library's own start and end count without a lock; lookups may start on
// several threads at once, each on a channel of its own.
std::mutex& LibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

bool InitialiseLibrary() {
  std::lock_guard<std::mutex> hold(LibraryMutex());
  return ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
}

void CleanUpLibrary() {
  std::lock_guard<std::mutex> hold(LibraryMutex());
  ares_library_cleanup();
}

}  // namespace

// Reaches only lookups started afterwards. While the list is empty, c-ares keeps the servers it
// finds in the system's configuration.
void SetNameServers(std::string servers) { NameServers() = std::move(servers); }

IpAddress IpAddress::V4(uint32_t networkOrder) {
  IpAddress address;
  address.family = AF_INET;
  std::memcpy(address.bytes.data(), &networkOrder, sizeof networkOrder);
  return address;
}

// c-ares, the timer and the socket watches all hold this object's address, so it must not move
// while they are active.
struct NameLookup::Channel {
  EventLoop& loop;
  ares_channel channel = nullptr;
  bool libraryInitialised = false;
  uintptr_t timer = 0;
  std::map<int, bool> watched;  // the channel's sockets we watch
  uint64_t generation = 0;      // of the lookup whose completion is wanted
  Completion done;
  bool closing = false;

  explicit Channel(EventLoop& eventLoop) : loop(eventLoop) {}

  ~Channel() {
    // Set first because ares_destroy calls back for every pending query; Finish then frees the
    // request and runs no completion.
    closing = true;
    if (timer != 0) loop.KillTimer(timer);
    if (channel != nullptr) ares_destroy(channel);
    // OnSocketState does nothing while closing, so sockets still watched are released here.
    for (const auto& [fd, unused] : watched) loop.UnwatchSocket(fd);
    if (libraryInitialised) CleanUpLibrary();
  }

  // c-ares keeps its own retry clock; a loop timer wakes it when that is due.
  void Reschedule() {
    if (closing) return;
    if (timer != 0) {
      loop.KillTimer(timer);
      timer = 0;
    }
    timeval wait{};
    // Null means no query is pending, so no timer is needed.
    if (ares_timeout(channel, nullptr, &wait) == nullptr) return;
    // The extra millisecond makes up for the division rounding down: 1 s and 999 us gives 1001 ms,
    // not 1000, so the timer does not fire before the query is due.
    auto delay = std::chrono::milliseconds(wait.tv_sec * 1000 + wait.tv_usec / 1000 + 1);
    timer = loop.StartTimer(delay, [this] {
      // Forgotten before processing, so that no Reschedule, here or from a completion that starts
      // another lookup, kills a timer that has already fired.
      timer = 0;
      // With no socket given, only timeouts are handled. Completions run inside this call and the
      // channel is used after it, so a completion must not destroy the NameLookup.
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      Reschedule();
    });
  }

  static void OnSocketState(void* data, ares_socket_t fd, int readable, int writable) {
    auto* self = static_cast<Channel*>(data);
    if (self->closing) return;
    // Neither direction wanted means c-ares has finished with the socket.
    if (!readable && !writable) {
      self->loop.UnwatchSocket(fd);
      self->watched.erase(fd);
      return;
    }
    self->watched[fd] = true;
    self->loop.WatchSocket(fd, readable != 0, writable != 0, [self](int ready, bool canRead, bool canWrite) {
      // Only the directions that are ready are passed on; ARES_SOCKET_BAD stands for the other.
      ares_process_fd(self->channel, canRead ? ready : ARES_SOCKET_BAD, canWrite ? ready : ARES_SOCKET_BAD);
      self->Reschedule();
    });
  }

  struct Request {
    Channel* channel;
    uint64_t generation;
  };

  // The completion wanted for the request, or null when it is no longer.
  static Completion Finish(void* arg) {
    auto* request = static_cast<Request*>(arg);
    Channel* self = request->channel;
    uint64_t generation = request->generation;
    // Each request gets one callback, so it is freed here even when its answer is no longer
    // wanted.
    delete request;
    // If lookup 2 starts while 1 is pending, the answer to 1 finds generation 2 and leaves the
    // completion of 2 in place.
    if (self->closing || generation != self->generation || !self->done) return nullptr;
    Completion done = std::move(self->done);
    // Emptied before the completion runs, so that it can start a new lookup and store its own
    // completion here.
    self->done = nullptr;
    return done;
  }

  static void OnHost(void* arg, int status, int /*timeouts*/, hostent* host) {
    Completion done = Finish(arg);
    if (!done) return;
    if (status != ARES_SUCCESS || host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4) {
      // A successful status without a usable IPv4 address becomes ARES_ENODATA, so a failure never
      // carries code 0.
      done(status != ARES_SUCCESS ? status : ARES_ENODATA, nullptr);
      return;
    }
    HostEntry entry;
    if (host->h_name != nullptr) entry.name.assign(host->h_name, strnlen(host->h_name, kMaxHostNameChars));
    for (char** address = host->h_addr_list; address != nullptr && *address != nullptr; ++address) {
      if (entry.addresses.size() == kMaxHostAddresses) break;
      uint32_t value;
      std::memcpy(&value, *address, sizeof value);
      entry.addresses.push_back(IpAddress::V4(value));
    }
    if (entry.addresses.empty()) {
      done(ARES_ENODATA, nullptr);
      return;
    }
    // The entry lives on this stack frame: the completion must copy what it wants to keep.
    done(0, &entry);
  }

  static void OnAddresses(void* arg, int status, int /*timeouts*/, ares_addrinfo* info) {
    Completion done = Finish(arg);
    HostEntry entry;
    if (done && status == ARES_SUCCESS && info != nullptr) {
      if (info->name != nullptr) entry.name.assign(info->name, strnlen(info->name, kMaxHostNameChars));
      for (const ares_addrinfo_node* node = info->nodes; node != nullptr; node = node->ai_next) {
        if (entry.addresses.size() == kMaxHostAddresses) break;
        IpAddress address;
        if (node->ai_family == AF_INET && node->ai_addrlen >= static_cast<int>(sizeof(sockaddr_in))) {
          const auto* in = reinterpret_cast<const sockaddr_in*>(node->ai_addr);
          address = IpAddress::V4(in->sin_addr.s_addr);
        } else if (node->ai_family == AF_INET6 && node->ai_addrlen >= static_cast<int>(sizeof(sockaddr_in6))) {
          const auto* in6 = reinterpret_cast<const sockaddr_in6*>(node->ai_addr);
          address.family = AF_INET6;
          std::memcpy(address.bytes.data(), &in6->sin6_addr, 16);
        } else {
          continue;
        }
        // The hosts file and the name server may give one address twice.
        if (std::find(entry.addresses.begin(), entry.addresses.end(), address) == entry.addresses.end()) {
          entry.addresses.push_back(address);
        }
      }
    }
    // Owned by this callback, so it is freed before the return for an unwanted answer. The entry
    // holds copies.
    if (info != nullptr) ares_freeaddrinfo(info);
    if (!done) return;
    if (status != ARES_SUCCESS || entry.addresses.empty()) {
      done(status != ARES_SUCCESS ? status : ARES_ENODATA, nullptr);
      return;
    }
    done(0, &entry);
  }

  Request* NewRequest(Completion completion) {
    done = std::move(completion);
    return new Request{this, ++generation};
  }
};

NameLookup::NameLookup(EventLoop& loop) : channel_(std::make_unique<Channel>(loop)) {}

// Defined here because unique_ptr needs the complete Channel to delete it.
NameLookup::~NameLookup() = default;

std::unique_ptr<NameLookup> NameLookup::Start(EventLoop& loop) {
  std::unique_ptr<NameLookup> lookup(new NameLookup(loop));
  Channel& state = *lookup->channel_;
  if (!InitialiseLibrary()) return nullptr;
  // From here on each early return destroys the lookup, and ~Channel gives the library back.
  state.libraryInitialised = true;
  ares_options options{};
  options.sock_state_cb = &Channel::OnSocketState;
  options.sock_state_cb_data = &state;
  char lookups[] = "fb";  // the hosts file first, then the name servers
  options.lookups = lookups;
  if (ares_init_options(&state.channel, &options, ARES_OPT_SOCK_STATE_CB | ARES_OPT_LOOKUPS) != ARES_SUCCESS) {
    // Keeps ~Channel from destroying a channel that was never made.
    state.channel = nullptr;
    return nullptr;
  }
  if (!NameServers().empty() && ares_set_servers_ports_csv(state.channel, NameServers().c_str()) != ARES_SUCCESS) {
    return nullptr;
  }
  return lookup;
}

bool NameLookup::LookupName(const std::string& name, Completion done) {
  Channel& state = *channel_;
  // A name with a NUL or a control character cannot be a host's.
  for (unsigned char c : name) {
    // Refuses the space (0x20) too; bytes from 0x80 up pass. A refused name leaves an earlier
    // lookup running, and its completion is not called.
    if (c < 0x21 || c == 0x7F) return false;
  }
  if (name.empty() || name.size() > kMaxHostNameChars) return false;
  // Both families, in the order the resolver sorts them (RFC 6724).
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = ARES_AI_ENVHOSTS;
  // NewRequest runs before the call itself, so the state is ready even if c-ares answers at once,
  // in which case the completion runs before LookupName returns.
  ares_getaddrinfo(state.channel, name.c_str(), nullptr, &hints, &Channel::OnAddresses,
                   state.NewRequest(std::move(done)));
  state.Reschedule();
  return true;
}

// Takes the IPv4 address in network byte order and reports failure only through the completion.
bool NameLookup::LookupAddress(uint32_t address, Completion done) {
  Channel& state = *channel_;
  ares_gethostbyaddr(state.channel, &address, sizeof address, AF_INET, &Channel::OnHost,
                     state.NewRequest(std::move(done)));
  state.Reschedule();
  return true;
}

void NameLookup::Cancel() {
  Channel& state = *channel_;
  // Dropped before ares_cancel, which calls back for the pending queries at once; those callbacks
  // then only free their requests.
  state.done = nullptr;
  ++state.generation;
  ares_cancel(state.channel);
  state.Reschedule();
}

std::string LookupErrorText(int errorCode) { return ares_strerror(errorCode); }

}  // namespace corvane::sitemodel
