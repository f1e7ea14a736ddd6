/*
 * Opens the store's keys in a fixed order, the chosen machine's root first because the server key
 * is reached through it, and reads the page limit so that callers get a nonzero number even when
 * the store gives none.
 */
#include "sitemodel/server_config.h"

namespace corvane::sitemodel {

bool ConnectChosenMachine(std::string_view machine, reg::RegKey& root) {
  return reg::RegConnectRegistry(machine, root) == reg::kSuccess;
}

OpenServerResult OpenServerRegistry(std::string_view machine, ServerRegistry& out) {
  // After a failure, out keeps the keys opened before it.
  out = ServerRegistry{};
  if (!ConnectChosenMachine(machine, out.root)) return OpenServerResult::NoConnection;
  // Any failed open counts as not installed, refused full access included.
  if (reg::RegOpenKey(out.root, kServerKey, reg::Access::Full, out.serverKey) != reg::kSuccess)
    return OpenServerResult::NotInstalled;
  // The tool key is always the local machine's, also when another machine is chosen.
  reg::RegKey local = reg::LocalMachine();
  if (reg::RegOpenKey(local, kLumetraToolKey, reg::Access::Full, out.toolKey) != reg::kSuccess)
    return OpenServerResult::NotInstalled;
  return OpenServerResult::Opened;
}

uint32_t ReadMaxDocumentSize(const reg::RegKey& lumetraKey) {
  uint32_t bytes = 0;
  // No upper bound is applied: a stored 1048576 comes back unchanged.
  if (reg::QueryDword(lumetraKey, kMaxDocumentSizeValue, bytes) != reg::kSuccess || bytes == 0) {
    return kDefaultMaxDocumentSize;
  }
  return bytes;
}

uint32_t ReadLocalMaxDocumentSize() {
  reg::RegKey key;
  if (reg::RegOpenKey(reg::LocalMachine(), kLumetraToolKey, reg::Access::Read, key) != reg::kSuccess) {
    return kDefaultMaxDocumentSize;
  }
  return ReadMaxDocumentSize(key);
}

}  // namespace corvane::sitemodel
