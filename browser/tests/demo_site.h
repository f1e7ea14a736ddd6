// The example site and its server configuration, as `make demo` sets them up:
// a private copy of examples/site at `site` (and of examples/server beside
// it), examples/demo.reg imported into the test's own store with the copies'
// folder in place of @EXAMPLE@, and the server key opened for the program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "tools/reg_file.h"

namespace corvane::browser::testing {

inline void SetUpDemoSite(const std::filesystem::path& site) {
  const std::filesystem::path examples = corvane::testing::SourceDir() / "examples";
  std::filesystem::copy(examples / "site", site, std::filesystem::copy_options::recursive);
  std::filesystem::copy(examples / "server", site.parent_path() / "server", std::filesystem::copy_options::recursive);
  tools::RegScript script;
  tools::RegFileError error;
  ASSERT_TRUE(tools::ParseRegFile(corvane::testing::ReadFile(examples / "demo.reg"), script, error));
  for (tools::RegChange& change : script.changes)
    tools::FillPlaceholder(change, {"EXAMPLE", site.parent_path().string()});
  int failedLine = 0;
  tools::ApplyRegScript(reg::LocalMachine(), script, failedLine);
  ASSERT_EQ(failedLine, 0);
  ASSERT_EQ(sitemodel::OpenServerRegistry("", sitemodel::App().registry), sitemodel::OpenServerResult::Opened);
}

// The example site's tree, for tests that walk it: the site set up, its
// external link never fetched, the main loop's work done at once, and the
// root made from the configuration.
class DemoSiteTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpDemoSite(site_));
    session_.remoteChecking = false;
    previousDispatcher_ = sitemodel::SetEventDispatcher({});
    root_ = sitemodel::CreateRoot(session_, std::nullopt);
  }
  void TearDown() override {
    root_.reset();
    sitemodel::App().registry = sitemodel::ServerRegistry{};
    sitemodel::SetEventDispatcher(previousDispatcher_);
  }

  corvane::testing::PrivateStore store_;
  corvane::testing::TempDir dir_;
  const std::filesystem::path site_ = dir_ / "site";
  sitemodel::EventDispatcher previousDispatcher_;
  sitemodel::Session session_;
  std::unique_ptr<sitemodel::CNode> root_;
};

}  // namespace corvane::browser::testing
