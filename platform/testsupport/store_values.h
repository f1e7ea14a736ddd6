// Writing values into the test's private store (see PrivateStore).
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "platform/registry.h"

namespace corvane::testing {

// The key at `path` below the local machine, created as needed.
inline reg::RegKey CreateStoreKey(std::string_view path) {
  reg::RegKey key;
  EXPECT_EQ(reg::RegCreateKey(reg::LocalMachine(), path, key), reg::kSuccess) << path;
  return key;
}

// Sets a text value on the local machine, creating the key as needed.
inline void SetStoreText(std::string_view key, std::string_view name, std::string_view text) {
  ASSERT_EQ(reg::SetString(CreateStoreKey(key), name, text), reg::kSuccess) << key << " " << name;
}

}  // namespace corvane::testing
