// For benchmarks over real documentation: a store of its own in which the
// server's document root is a folder of documents, opened for the engine.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/server_config.h"

namespace corvane::browser::bench {

// Writes a server key into the store file with its port, a map from "/" to the documents folder,
// an index document and a table of file types, then opens that store as the application's
// registry. The opening call is not given `store`, so callers first set CORVANE_REGISTRY to the
// same path. True comes back only when the result is Opened.
inline bool ConfigureDocsServer(const std::filesystem::path& store, const std::filesystem::path& docs) {
  reg::RegKey root = reg::OpenStoreFile(store.string());
  reg::RegKey server, tool, docMap, types, dirIndex;
  if (reg::RegCreateKey(root, sitemodel::kServerKey, server) != reg::kSuccess) return false;
  reg::RegCreateKey(root, sitemodel::kLumetraToolKey, tool);
  reg::SetDword(server, "TCP Port", 80);
  reg::RegCreateKey(server, "DocMap", docMap);
  // The added slash ends the folder name: "/tmp/x/html" is stored as "/tmp/x/html/".
  reg::SetString(docMap, "/", docs.string() + "/");
  reg::RegCreateKey(server, "DirIndex", dirIndex);
  reg::SetString(dirIndex, "IndexDoc", "index.html");
  reg::RegCreateKey(server, "TypeMap", types);
  for (auto [ext, mime] : {std::pair{".html", "text/html"},
                           {".css", "text/css"},
                           {".js", "application/javascript"},
                           {".png", "image/png"},
                           {".svg", "image/svg+xml"},
                           {".txt", "text/plain"}}) {
    reg::SetString(types, ext, mime);
  }
  // A fresh value first, so that nothing of an earlier opening stays in it.
  sitemodel::App().registry = sitemodel::ServerRegistry{};
  return sitemodel::OpenServerRegistry("", sitemodel::App().registry) == sitemodel::OpenServerResult::Opened;
}

}  // namespace corvane::browser::bench
