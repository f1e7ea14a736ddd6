// A private store holding a server's key, for the tests of every program that
// reads the server's configuration.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/registry.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"

namespace corvane::testing {

// A new store (see PrivateStore) for the scope, with `serverKey` created below
// the local machine and held open. Keys elsewhere in it: CreateStoreKey.
class ServerStore {
 public:
  explicit ServerStore(std::string_view serverKey) : server_(CreateStoreKey(serverKey)) {}
  ServerStore(const ServerStore&) = delete;
  ServerStore& operator=(const ServerStore&) = delete;

  // The store's file, for CORVANE_REGISTRY of a program the test runs.
  const std::filesystem::path& file() const { return store_.file(); }
  const reg::RegKey& server() const { return server_; }

  // A subkey of the server key, created as needed; "" is the server key itself.
  reg::RegKey Key(std::string_view subkey) const {
    reg::RegKey key;
    EXPECT_EQ(reg::RegCreateKey(server_, subkey, key), reg::kSuccess) << subkey;
    return key;
  }
  void SetText(std::string_view subkey, std::string_view name, std::string_view text) const {
    ASSERT_EQ(reg::SetString(Key(subkey), name, text), reg::kSuccess) << subkey << " " << name;
  }
  void SetNumber(std::string_view subkey, std::string_view name, uint32_t value) const {
    ASSERT_EQ(reg::SetDword(Key(subkey), name, value), reg::kSuccess) << subkey << " " << name;
  }
  // Deletes a value where its key exists; nothing is created.
  void Remove(std::string_view subkey, std::string_view name) const {
    reg::RegKey key;
    if (reg::RegOpenKey(server_, subkey, reg::Access::Full, key) == reg::kSuccess) reg::RegDeleteValue(key, name);
  }

 private:
  PrivateStore store_;  // first: the key below is made in it
  reg::RegKey server_;
};

}  // namespace corvane::testing
