// A private store holding a server configuration, and a folder for its files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/server_config.h"

namespace corvane::indexer::testing {

class SiteFixture : public ::testing::Test {
 protected:
  // ServerRoot and ServerName of the server key.
  void SetServer(const std::string& serverRoot, const std::string& serverName = "www.example.com") {
    corvane::testing::SetStoreText(sitemodel::kServerKey, "ServerRoot", serverRoot);
    corvane::testing::SetStoreText(sitemodel::kServerKey, "ServerName", serverName);
  }
  void AddDocMap(const std::string& urlPrefix, const std::string& folder) {
    corvane::testing::SetStoreText(sitemodel::kServerDocMapKey, urlPrefix, folder);
  }
  // The Sorvik key with IndexedDirs holding `paths` (the keys are never made by the program).
  void SaveChoice(const std::vector<std::string>& paths) {
    reg::RegKey dirs = CreateKey(std::string(sitemodel::kSorvikToolKey) + "\\IndexedDirs");
    for (const std::string& path : paths) ASSERT_EQ(reg::SetString(dirs, path, "i"), reg::kSuccess);
  }
  std::vector<std::string> SavedChoiceNames() {
    reg::RegKey dirs;
    std::vector<reg::ValueEntry> values;
    std::vector<std::string> names;
    if (reg::RegOpenKey(root_, std::string(sitemodel::kSorvikToolKey) + "\\IndexedDirs", reg::Access::Read, dirs) ==
            reg::kSuccess &&
        reg::ListValues(dirs, values) == reg::kSuccess)
      for (const auto& v : values) names.push_back(v.name);
    return names;
  }
  reg::RegKey CreateKey(const std::string& path) { return corvane::testing::CreateStoreKey(path); }
  std::string Path(const std::string& name) const { return (files_.path() / name).string(); }

  corvane::testing::PrivateStore store_;
  corvane::testing::TempDir files_;
  reg::RegKey root_ = reg::LocalMachine();
};

}  // namespace corvane::indexer::testing
