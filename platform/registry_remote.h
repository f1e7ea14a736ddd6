// Another machine's store, reached through a server program on that machine
// that speaks the store protocol over its standard input and output.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

namespace corvane::reg {

// How long one request may wait for its answer unless
// CORVANE_REMOTE_TIMEOUT_MS says otherwise.
inline constexpr int kDefaultRemoteTimeoutMs = 10000;

// The server command for `machine`: $CORVANE_REMOTE_REGISTRY (or the ssh
// default) cut into words at white space, double quotes grouping, with
// every "%s" replaced by the machine name. The name stays inside its word.
std::vector<std::string> RemoteCommand(std::string_view machine);

// Starts the server for `machine` and checks that it answers. kBadNetPath
// when it cannot be started or does not answer in time; kInvalidParameter
// for a name that could be read as an option.
uint32_t ConnectRemoteStore(std::string_view machine, std::shared_ptr<Store>& store);

}  // namespace corvane::reg
