/*
 * Makes the IPv4 and IPv6 loopback sockets the tests use. The two bind functions create a socket,
 * bind it, listen if it is a stream, and then ask the kernel which port it got. FreeLoopbackPort
 * borrows BindLoopback just to learn a port number. Binding failures throw, while a failed
 * connection is an ordinary result.
 */
#include "platform/testsupport/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace corvane::testing {

namespace {

constexpr int kListenBacklog = 8;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

int BindLoopback(int type, uint16_t& port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel choose.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  // The order matters: getsockname comes last and overwrites the zero port with the real one. A
  // datagram socket skips listen, which it does not support.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, kListenBacklog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot bind a socket on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

int BindLoopbackAt(const char* address, int type, uint16_t& port, int backlog) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* in = reinterpret_cast<sockaddr_in*>(&storage);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address, &in->sin_addr) == 1 && (ntohl(in->sin_addr.s_addr) >> 24) == 127) {
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    length = sizeof *in;
  } else if (inet_pton(AF_INET6, address, &in6->sin6_addr) == 1 && IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) {
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    length = sizeof *in6;
  } else {
    throw std::runtime_error(std::string(address) + " is not a loopback address");
  }
  const int fd = ::socket(storage.ss_family, type | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Has to be set before bind to take effect.
  if (fd >= 0 && storage.ss_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, backlog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error(std::string("cannot bind a socket on ") + address);
  }
  port = ntohs(storage.ss_family == AF_INET6 ? in6->sin6_port : in->sin_port);
  return fd;
}

uint16_t FreeLoopbackPort() {
  // The socket never took a connection, so closing it leaves nothing behind that would hold the
  // port.
  uint16_t port = 0;
  ::close(BindLoopback(SOCK_STREAM, port));
  return port;
}

int ConnectLoopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace corvane::testing
