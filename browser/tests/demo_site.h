// The example site and its server configuration, as `make demo` sets them up:
// a private copy of examples/site at `site`, examples/demo.reg imported into
// the test's own store with the copy's path in place of @SITE@, and the
// server key opened for the program.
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
#include "tools/reg_file.h"

namespace corvane::browser::testing {

inline void SetUpDemoSite(const std::filesystem::path& site) {
  std::filesystem::copy(corvane::testing::SourceDir() / "examples" / "site", site,
                        std::filesystem::copy_options::recursive);
  std::string reg = corvane::testing::ReadFile(corvane::testing::SourceDir() / "examples" / "demo.reg");
  for (size_t at; (at = reg.find("@SITE@")) != std::string::npos;) reg.replace(at, 6, site.string());
  tools::RegScript script;
  tools::RegFileError error;
  ASSERT_TRUE(tools::ParseRegFile(reg, script, error));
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
    sitemodel::App().remoteChecking = false;
    previousDispatcher_ = sitemodel::SetEventDispatcher({});
    root_ = sitemodel::CreateRoot(std::nullopt);
  }
  void TearDown() override {
    root_.reset();
    sitemodel::App().registry = sitemodel::ServerRegistry{};
    sitemodel::App().remoteChecking = true;
    sitemodel::SetEventDispatcher(previousDispatcher_);
  }

  corvane::testing::PrivateStore store_;
  corvane::testing::TempDir dir_;
  const std::filesystem::path site_ = dir_ / "site";
  sitemodel::EventDispatcher previousDispatcher_;
  std::unique_ptr<sitemodel::CNode> root_;
};

}  // namespace corvane::browser::testing
