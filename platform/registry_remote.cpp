#include "platform/registry_remote.h"

namespace corvane::reg {

// The transport to other machines comes next; until then they cannot be reached.
uint32_t ConnectRemoteStore(std::string_view, std::shared_ptr<Store>&) { return kBadNetPath; }

}  // namespace corvane::reg
