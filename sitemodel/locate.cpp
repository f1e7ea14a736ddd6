/*
 * Sorts a node into local, excluded or external and sends it on to MapLocal, Classify or
 * LocateExternal, so that only a failed FetchRemote makes the answer false.
 */
#include "sitemodel/locate.h"

#include "platform/ascii_case.h"
#include "sitemodel/app_state.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/link_selection.h"
#include "sitemodel/mapping.h"
#include "sitemodel/node.h"
#include "sitemodel/session.h"

namespace corvane::sitemodel {

bool Locate(Session& session, CNode& node) {
  // An excluded link returns before any mapping, so a path from an earlier pass must go here.
  node.SetLocalFile(SharedText());
  const bool local = IsLocalUrl(node);
  if (local) {
    // Settled before Classify, which takes an http URL without a file for a directory only when
    // External is clear.
    node.ClearFlags(kFlagExternal);
  } else {
    node.AddFlags(kFlagExternal);
  }
  if (LinkExcluded(session, node.url())) {
    // Typed by its name alone: nothing is asked of the server or the disk.
    node.AddFlags(kFlagExcluded);
    Classify(node);
    return true;
  }
  return local ? MapLocal(node) : LocateExternal(session, node);
}

bool LocateExternal(Session& session, CNode& node) {
  const std::string_view scheme = node.scheme() ? node.scheme() : "";
  if (EqualsNoCase(scheme, "http") || (EqualsNoCase(scheme, "https") && SecureLinksChecked())) {
    if (!session.remoteChecking) return true;
    return FetchRemote(session, node);
  }
  // Also reached by https when secure links are not checked. Classify still gives a mailto link
  // its kind.
  node.AddProblem(kFlagNotVerified,
                  Outcome(ReasonKind::NotChecked,
                          scheme.empty() ? std::string("a link without a scheme is not checked")
                                         : "links with the scheme " + std::string(scheme) + " are not checked"));
  Classify(node);
  return true;
}

}  // namespace corvane::sitemodel
