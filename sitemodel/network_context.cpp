/*
 * Installs a thread's network context together with its event loop and restores both earlier
 * values on destruction, so nested scopes must end in reverse order.
 */
#include "sitemodel/network_context.h"

namespace corvane::sitemodel {
namespace {
thread_local NetworkContext* t_context = nullptr;
}  // namespace

NetworkContext* CurrentNetworkContext() { return t_context; }

NetworkContextScope::NetworkContextScope(NetworkContext& context)
    : previous_(t_context), previousLoop_(SetThreadNetworkEventLoop(&context.loop())) {
  t_context = &context;
}

NetworkContextScope::~NetworkContextScope() {
  t_context = previous_;
  SetThreadNetworkEventLoop(previousLoop_);
}

}  // namespace corvane::sitemodel
