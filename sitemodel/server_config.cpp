#include "sitemodel/server_config.h"

namespace corvane {

bool ConnectChosenMachine(std::string_view machine, reg::RegKey& root) {
  return reg::RegConnectRegistry(machine, root) == reg::kSuccess;
}

OpenServerResult OpenServerRegistry(std::string_view machine, ServerRegistry& out) {
  out = ServerRegistry{};
  if (!ConnectChosenMachine(machine, out.root)) return OpenServerResult::NoConnection;
  if (reg::RegOpenKey(out.root, kServerKey, reg::Access::Full, out.serverKey) != reg::kSuccess)
    return OpenServerResult::NotInstalled;
  // The tool key is always the local machine's, also when another machine is chosen.
  reg::RegKey local = reg::LocalMachine();
  if (reg::RegOpenKey(local, kLumetraToolKey, reg::Access::Full, out.toolKey) != reg::kSuccess)
    return OpenServerResult::NotInstalled;
  return OpenServerResult::Opened;
}

}  // namespace corvane
