// Sockets on 127.0.0.1 for the servers and clients the tests start: test
// traffic never leaves the machine.
#pragma once

#include <cstdint>

namespace corvane::testing {

// A socket of `type` (SOCK_STREAM, then listening, or SOCK_DGRAM) bound to a
// free port of 127.0.0.1, closed with the programs the test starts; its port
// in `port`. Throws std::runtime_error when it cannot be made.
int BindLoopback(int type, uint16_t& port);

// A port of 127.0.0.1 that was free a moment ago, for a server that binds it itself.
uint16_t FreeLoopbackPort();

// A stream socket connected to `port` of 127.0.0.1; -1 when nobody listens there.
int ConnectLoopback(uint16_t port);

}  // namespace corvane::testing
