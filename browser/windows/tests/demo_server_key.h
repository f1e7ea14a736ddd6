// The server key the tree window tests run on: a copy of examples/site as
// the document root of "localhost", with the types its pages use.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "platform/registry.h"
#include "platform/testsupport/test_support.h"
#include "sitemodel/app_state.h"
#include "sitemodel/server_config.h"

namespace corvane::browser::testing {

// Copies the example site, writes the keys that describe it and opens them into App().registry.
// The folder must not hold the same files yet, since this copy throws on an existing one. A failed
// ASSERT just leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
inline void SetUpExampleSiteServer(const std::filesystem::path& site) {
  std::filesystem::copy(corvane::testing::SourceDir() / "examples" / "site", site,
                        std::filesystem::copy_options::recursive);
  reg::RegKey server, key;
  ASSERT_EQ(reg::RegCreateKey(reg::LocalMachine(), sitemodel::kServerKey, server), reg::kSuccess);
  reg::RegCreateKey(reg::LocalMachine(), sitemodel::kLumetraToolKey, key);
  reg::SetString(server, "ServerRoot", site.string());
  reg::SetString(server, "ServerName", "localhost");
  reg::SetDword(server, "TCP Port", 80);
  // key is used again for each subkey, so values must be set before the next RegCreateKey moves it
  // on.
  reg::RegCreateKey(server, "DocMap", key);
  reg::SetString(key, "/", site.string() + "/");
  reg::RegCreateKey(server, "DirIndex", key);
  reg::SetString(key, "IndexDoc", "index.html");
  reg::RegCreateKey(server, "TypeMap", key);
  // The element type is deduced from the first entry, the one that spells out std::pair.
  for (auto [ext, mime] : {std::pair{".html", "text/html"},
                           {".txt", "text/plain"},
                           {".css", "text/css"},
                           {".gif", "image/gif"},
                           {".png", "image/png"},
                           {".sh", "application/x-sh"}}) {
    reg::SetString(key, ext, mime);
  }
  // Comes last, so that the keys are complete when they are opened.
  ASSERT_EQ(sitemodel::OpenServerRegistry("", sitemodel::App().registry), sitemodel::OpenServerResult::Opened);
}

}  // namespace corvane::browser::testing
