// The server end of the store protocol, for `corvane-reg serve`.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry_protocol.h"

namespace corvane::reg {

// Answers requests read from `inFd` with responses on `outFd` for the store
// file at `storePath`, until the client closes its end. Returns 0 then, or 1
// when a request is malformed or the client cannot be written to (an open
// transaction is rolled back either way). `newest` is the newest protocol
// version offered; a server standing in for an older one offers less.
int ServeStore(const std::string& storePath, int inFd, int outFd, std::string_view newest = protocol::kHelloSnapshots);

}  // namespace corvane::reg
