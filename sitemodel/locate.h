// Where a node's document is and what it is: the configured server's URLs
// map to local files, other servers' http URLs are checked over the network.
#pragma once

namespace corvane::sitemodel {

class CNode;
struct Session;  // sitemodel/session.h

// Sets External, the local file, file status, MIME type, kind and the Broken,
// Not Verified and Virtual flags. True when done; false when the work was
// ended (the user stopped it, or no network library).
bool Locate(Session& session, CNode& node);

// A URL of another server. False only when FetchRemote answers false.
bool LocateExternal(Session& session, CNode& node);

}  // namespace corvane::sitemodel
