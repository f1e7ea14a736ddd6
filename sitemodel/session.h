// What one user of the engine works in, handed to the engine's operations
// instead of held program-wide: the report walk has its own, and the windows
// one for the program, given to each tree document; a test makes its own.
// Two trees of two sessions in one process never disturb each other.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sitemodel/fetch_chain.h"
#include "sitemodel/link_selection.h"
#include "sitemodel/remote_cache.h"
#include "sitemodel/remote_settings.h"

namespace corvane::sitemodel {

class CNode;

// Told of every HTML document parsed that gave a tree, once its links are
// taken (the node's URL is then final, after any BASE), with the anchors of
// the tree (CollectAnchorNames). Null: nobody.
using ParsedAnchorsObserver = std::function<void(const CNode& node, const std::vector<std::string>& anchors)>;
// Where status texts go (ShowStatus).
using StatusSink = std::function<void(std::string_view)>;

struct Session {
  // On at start; Yes to a "give up" question about the network turns it off
  // for the rest of the session.
  bool remoteChecking = true;
  // Shows what the session works on: the window face's status bar, the
  // report face's progress line; none by default.
  StatusSink statusSink;
  // Told of the anchors of each document this session parses (an AnchorIndex).
  ParsedAnchorsObserver anchorsObserver;
  // What the report's options put in place of the Lumetra key's settings
  // for its walk: how other servers are asked, and which links are checked.
  RemoteSettingsOverride remoteOverride;
  LinkSelectionOverride linkOverride;
  RemoteCacheOverride remoteCacheOverride;
  // The chain of redirections of the fetch in place under way.
  FetchChain fetchChain;
  // Where the redirections of each URL asked led (URL as written to URL
  // reached): a link to it again is a twin of the node reached.
  std::unordered_map<std::string, std::string> redirected;
  // The URL that a link with this URL text reaches: the one its redirections
  // led to when it was asked before, else its own.
  std::string_view Reached(std::string_view url) const {
    if (redirected.empty()) return url;
    auto found = redirected.find(std::string(url));
    return found != redirected.end() ? std::string_view(found->second) : url;
  }
};

}  // namespace corvane::sitemodel
