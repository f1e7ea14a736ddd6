// Deleting a key with everything below it, which the store's own delete
// refuses while subkeys remain.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/registry.h"

namespace corvane::tools {

// Deletes `sub` below `parent` and its whole subtree. Answers kFileNotFound
// when `sub` does not exist. Run it inside reg::WithTransaction to make it all
// or nothing.
uint32_t DeleteKeyTree(const reg::RegKey& parent, std::string_view sub);

}  // namespace corvane::tools
