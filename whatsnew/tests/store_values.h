// Writing text values into the test's private store.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "platform/registry.h"

namespace corvane::whatsnew::testing {

// Sets a text value on the local machine, creating the key as needed.
inline void SetStoreText(std::string_view key, std::string_view name, std::string_view text) {
  reg::RegKey opened;
  ASSERT_EQ(reg::RegCreateKey(reg::LocalMachine(), key, opened), reg::kSuccess);
  ASSERT_EQ(reg::SetString(opened, name, text), reg::kSuccess);
}

}  // namespace corvane::whatsnew::testing
