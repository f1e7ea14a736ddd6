#include "sitemodel/locate.h"

#include "platform/ascii_case.h"
#include "sitemodel/app_state.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/mapping.h"
#include "sitemodel/node.h"

namespace corvane::sitemodel {

bool Locate(CNode& node) {
  node.SetLocalFile(SharedText());
  if (IsLocalUrl(node)) {
    node.ClearFlags(kFlagExternal);
    return MapLocal(node);
  }
  node.AddFlags(kFlagExternal);
  return LocateExternal(node);
}

bool LocateExternal(CNode& node) {
  const std::string_view scheme = node.scheme() ? node.scheme() : "";
  if (EqualsNoCase(scheme, "http") || (EqualsNoCase(scheme, "https") && SecureLinksChecked())) {
    if (!App().remoteChecking) return true;
    return FetchRemote(node);
  }
  node.AddProblem(kFlagNotVerified,
                  Outcome(ReasonKind::NotChecked,
                          scheme.empty() ? std::string("a link without a scheme is not checked")
                                         : "links with the scheme " + std::string(scheme) + " are not checked"));
  Classify(node);
  return true;
}

}  // namespace corvane::sitemodel
