// Sockets on 127.0.0.1 for the servers and clients the tests start: test
// traffic never leaves the machine.
#pragma once

#include <cstdint>

namespace corvane::testing {

// A socket of `type` (SOCK_STREAM, then listening, or SOCK_DGRAM) bound to a
// free port of 127.0.0.1, closed with the programs the test starts; its port
// in `port`. Throws std::runtime_error when it cannot be made.
int BindLoopback(int type, uint16_t& port);

// The same on another loopback address ("127.0.0.2", "::1"), on `port`
// (0: a free one), listening with `backlog` (0 takes one connection that
// is never accepted and lets the next ones wait, unanswered).
int BindLoopbackAt(const char* address, int type, uint16_t& port, int backlog = 8);

// A port of 127.0.0.1 that was free a moment ago, for a server that binds it itself.
uint16_t FreeLoopbackPort();

// A stream socket connected to `port` of 127.0.0.1; -1 when nobody listens there.
int ConnectLoopback(uint16_t port);

}  // namespace corvane::testing
