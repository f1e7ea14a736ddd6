// The whole subtree of a key as one text, to compare stores in tests.
#pragma once

#include <string>

#include "platform/registry.h"

namespace corvane::tools::testing {

// "[path]" lines, each followed by its values as "name|type|hex bytes";
// without `subtree` only the key's own line and values.
std::string DumpTree(const reg::RegKey& key, const std::string& path = "", bool subtree = true);

}  // namespace corvane::tools::testing
