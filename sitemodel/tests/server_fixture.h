// A private store holding a server key and Lumetra's tool key, handed to the
// engine as the keys held for the run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/server_config.h"

namespace corvane::sitemodel::testing {

class ServerFixture {
 public:
  ServerFixture() {
    corvane::testing::CreateStoreKey(kLumetraToolKey);
    OpenServerRegistry("", App().registry);
  }
  ~ServerFixture() { App().registry = ServerRegistry{}; }
  ServerFixture(const ServerFixture&) = delete;
  ServerFixture& operator=(const ServerFixture&) = delete;

  const reg::RegKey& serverKey() const { return App().registry.serverKey; }

  // A text value in the server key ("" subkey) or one of its subkeys.
  void Set(std::string_view subkey, std::string_view name, std::string_view text) const {
    store_.SetText(subkey, name, text);
  }
  void SetPort(uint32_t port) const { store_.SetNumber("", "TCP Port", port); }
  void Remove(std::string_view subkey, std::string_view name) const { store_.Remove(subkey, name); }

  const corvane::testing::TempDir& dir() const { return dir_; }
  // A file below the fixture's folder; its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    return dir_.Write(name, bytes).string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  corvane::testing::ServerStore store_{kServerKey};
  corvane::testing::TempDir dir_;
};

}  // namespace corvane::sitemodel::testing
