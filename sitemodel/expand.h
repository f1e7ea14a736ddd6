// Growing a site tree: checking whether a node must be examined, examining
// it (locate, parse, one child per link), twins, image maps and roots.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sitemodel/shared_text.h"

namespace corvane::parser {
struct block;
struct error;
}  // namespace corvane::parser

namespace corvane::sitemodel {

class CNode;
struct Session;  // sitemodel/session.h

enum class Freshness : int { Stale = 0, Current = 1, Unavailable = 2 };

Freshness CheckFreshness(Session& session, CNode& node);
// False when a stop was requested before it began (nothing changed).
bool Examine(Session& session, CNode& node);

// What became of a node that is about to be shown or searched.
enum class Readiness : int { Current = 0, Stopped = 1, Unavailable = 2 };
// The step every caller takes before it shows or searches a node: check it,
// and examine it when stale. Stopped: the examination reported a stop.
// Unavailable: the check itself was stopped; the caller decides what that means.
Readiness MakeCurrent(Session& session, CNode& node);
// The same, running `beforeExamine` between a Stale answer and the
// examination: a caller that shows the node's children lets go of them there.
Readiness MakeCurrent(Session& session, CNode& node, const std::function<void()>& beforeExamine);
// A new root for the URL text, or the server's home address when none; it is
// checked and examined unless its URL cannot be interpreted.
std::unique_ptr<CNode> CreateRoot(Session& session, const std::optional<std::string>& url);

// Steps of the above, reachable for tests.
void ParseDocument(Session& session, CNode& node);
// Before a parse: the node's earlier diagnostics go, but for those its fetch
// gave a copy of another server's page (the parse is of that answer).
void ClearParserDiagnostics(CNode& node);
// ApplyLinkActions(node, CollectLinkActions(root)) (link_actions.h).
void ExtractLinks(CNode& node, const parser::block* root);
void ReadImageMap(CNode& node);
CNode& AddChild(CNode& node, std::string_view hyperlink, SharedText label);
// An examined node with this URL text near `start`, searching outward from
// it and skipping the branch `from` already covered; null when none.
CNode* FindExpandedTwin(CNode& start, std::string_view url, const CNode* from);
void CopyFromTwin(CNode& node, const CNode& twin);
// Appends the record to the error list of the node the calling thread is
// parsing (ParseDocument sets it for the parse); returns 1.
int OnParseError(parser::error* record);

}  // namespace corvane::sitemodel
