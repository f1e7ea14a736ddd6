// The run's state for checking links on other servers, against servers the
// tests start on loopback: remote checking on, no stop asked, names the
// hosts file does not know sent to a closed port on loopback, and the run's
// server key, in a store of the test's own, on a port no test server has.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/message_box.h"
#include "platform/testsupport/server_store.h"
#include "platform/testsupport/store_values.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/name_lookup.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"

namespace corvane::sitemodel::testing {

class RemoteCheckRun : public ::testing::Test {
 protected:
  void SetUp() override {
    App().net = NetworkWaitState{};
    ClearStopRequest();
    SetNameServers("127.0.0.1:1");
    App().registry.serverKey = store_.Key("");
    store_.SetNumber("", "TCP Port", 1);
    store_.SetText("TypeMap", ".html", "text/html");
  }
  void TearDown() override {
    App().registry.serverKey.Close();
    App().registry.toolKey.Close();
    SetNameServers("");
  }
  // Lumetra's tool key, held for the run as the program holds it.
  void OpenToolKey() { App().registry.toolKey = corvane::testing::CreateStoreKey(kLumetraToolKey); }
  // A node for a link to another server, as a walk meets it.
  std::unique_ptr<CNode> NodeFor(const std::string& url) {
    auto node = std::make_unique<CNode>();
    node->SetHyperlink(url, nullptr);
    node->AddFlags(kFlagExternal);
    return node;
  }

  // The run's own: remote checking on.
  Session session_;
  corvane::testing::ServerStore store_{kServerKey};
  // The run's temporary copies go to a folder of the test's own; its boxes are recorded.
  corvane::testing::TempDir temp_;
  corvane::testing::ScopedEnv tmpdir_{"TMPDIR", temp_.path().string()};
  // The machine's proxies stay out of the tests' traffic.
  corvane::testing::ScopedEnv httpProxy_{"http_proxy", std::nullopt};
  corvane::testing::ScopedEnv httpProxyUpper_{"HTTP_PROXY", std::nullopt};
  corvane::testing::ScopedEnv httpsProxy_{"https_proxy", std::nullopt};
  corvane::testing::ScopedEnv httpsProxyUpper_{"HTTPS_PROXY", std::nullopt};
  RecordingMessageSink boxes_;
  ScopedMessageSink sink_{boxes_};
};

}  // namespace corvane::sitemodel::testing
