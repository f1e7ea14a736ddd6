// Another machine's store, reached through a server program on that machine
// that speaks the store protocol over its standard input and output.
#pragma once

#include <memory>
#include <string_view>

#include "platform/registry_store.h"

namespace corvane::reg {

// Starts the server for `machine` (never empty) and checks that it answers.
// kBadNetPath when it cannot be started or does not answer in time.
uint32_t ConnectRemoteStore(std::string_view machine, std::shared_ptr<Store>& store);

}  // namespace corvane::reg
