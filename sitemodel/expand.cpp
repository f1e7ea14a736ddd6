#include "sitemodel/expand.h"

#include <cstdio>
#include <string>
#include <vector>

#include "parser/html_parser.h"
#include "platform/registry.h"
#include "sitemodel/anchors.h"
#include "sitemodel/app_state.h"
#include "sitemodel/link_actions.h"
#include "sitemodel/locate.h"
#include "sitemodel/node.h"
#include "sitemodel/prepared.h"
#include "sitemodel/remote_cache.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"
#include "sitemodel/twin_index.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

bool ReadValueText(const reg::RegKey& key, std::string_view name, std::string& text) {
  return reg::QueryString(key, name, text, kRegTextChars) == reg::kSuccess;
}

// The second word of an image map entry ("rect 0,0 10,10" style data starts
// with the shape); empty when there is none.
std::string_view SecondWord(std::string_view data) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  std::size_t first = data.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // For "rect /a.html 0,0" the gap is at 4, the second word starts at 5 and ends at 12, which
  // gives "/a.html".
  std::size_t gap = data.find_first_of(kBlanks, first);
  if (gap == std::string_view::npos) return {};
  std::size_t second = data.find_first_not_of(kBlanks, gap);
  if (second == std::string_view::npos) return {};
  std::size_t end = data.find_first_of(kBlanks, second);
  return data.substr(second, end == std::string_view::npos ? std::string_view::npos : end - second);
}

}  // namespace

namespace {

// CheckFreshness by the address the node stands at.
Freshness CheckByAddress(Session& session, CNode& node) {
  if (!node.examined()) {
    if (CNode* parent = node.parent()) {
      if (CNode* twin = FindExpandedTwin(*parent, node.url(), &node)) {
        node.SetTwin(twin);
        return Freshness::Stale;
      }
      // A URL asked before whose redirections led elsewhere: the node
      // reached there answers for it, and the link takes its address as the
      // redirections would have given it.
      if (const std::string_view reached = session.Reached(node.url()); reached != node.url()) {
        if (CNode* twin = FindExpandedTwin(*parent, reached, &node)) {
          // From the URL text: a node kept for its twins holds no parts.
          Url parts = Url::Parse(reached);
          parts.SetFragment(node.urlParts().fragmentText());
          node.SetUrlParts(std::move(parts));
          node.ComposeUrl();
          node.SetTwin(twin);
          return Freshness::Stale;
        }
      }
    }
    return Locate(session, node) ? Freshness::Stale : Freshness::Unavailable;
  }
  if (node.HasFlag(kFlagNotVerified) || node.HasFlag(kFlagExternal) || node.HasFlag(kFlagExcluded)) {
    return Freshness::Current;
  }
  if (node.HasFlag(kFlagBroken) || node.kind() == NodeKind::HtmlDir) {
    return Locate(session, node) ? Freshness::Stale : Freshness::Unavailable;
  }
  if (node.localFile() == nullptr) return Freshness::Current;
  const std::string previousFile = node.localFile();
  const FileStatus previous = node.fileStatus();
  if (!Locate(session, node)) return Freshness::Unavailable;
  if (node.localFile() != nullptr && !node.HasFlag(kFlagNotVerified) && !node.HasFlag(kFlagBroken) &&
      previousFile != node.localFile()) {
    return Freshness::Stale;
  }
  const FileStatus& now = node.fileStatus();
  if (now.modified > previous.modified ||
      (now.modified == previous.modified && now.modifiedNanos > previous.modifiedNanos)) {
    return Freshness::Stale;
  }
  return Freshness::Current;
}

}  // namespace

Freshness CheckFreshness(Session& session, CNode& node) {
  if (!node.HasBase()) return CheckByAddress(session, node);
  // A BASE element changed how the page's links resolve and the URL text it
  // shows, not where the page is: it is checked by the address it was read
  // from. Read again (Stale), it applies its BASE anew.
  node.SwapAddressWithLocated();
  const Freshness answer = CheckByAddress(session, node);
  if (answer == Freshness::Stale) {
    node.ForgetBase();
  } else {
    node.SwapAddressWithLocated();
  }
  return answer;
}

bool Examine(Session& session, CNode& node) {
  if (PollStopRequest()) return false;
  if (CNode* twin = node.twin()) {
    CopyFromTwin(node, *twin);
  } else if (!node.HasFlag(kFlagNotVerified) && !node.HasFlag(kFlagBroken)) {
    ShowStatus(session, "Parsing " + std::string(node.url()) + "...");
    ParseDocument(session, node);
  }
  node.SetExamined(true);
  KeepExaminedResult(node);
  return true;
}

Readiness MakeCurrent(Session& session, CNode& node) { return MakeCurrent(session, node, {}); }

Readiness MakeCurrent(Session& session, CNode& node, const std::function<void()>& beforeExamine) {
  switch (CheckFreshness(session, node)) {
    case Freshness::Stale:
      if (beforeExamine) beforeExamine();
      return Examine(session, node) ? Readiness::Current : Readiness::Stopped;
    case Freshness::Unavailable: return Readiness::Unavailable;
    case Freshness::Current: break;
  }
  return Readiness::Current;
}

std::unique_ptr<CNode> CreateRoot(Session& session, const std::optional<std::string>& url) {
  auto root = std::make_unique<CNode>();
  if (url) {
    root->SetHyperlink(*url, nullptr);
    if (root->HasFlag(kFlagBroken)) return root;
  } else {
    root->SetDefaultRoot();
  }
  MakeCurrent(session, *root);
  return root;
}

namespace {

// The node whose document this thread's parser is reading, for OnParseError.
CNode*& NodeBeingParsed() {
  // OnParseError receives only the error record, so the node is found through this. One per thread
  // keeps parallel parses from mixing their errors.
  thread_local CNode* node = nullptr;
  return node;
}

// The outward walk for an inner step of a search (`from` is not a child of
// `start`), which the index does not answer.
CNode* WalkOutwardForTwin(CNode& start, std::string_view url, const CNode* from) {
  if (start.examined() && url == start.url()) return &start;
  for (CNode* child = start.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child == from) continue;
    if (CNode* found = WalkOutwardForTwin(*child, url, &start)) return found;
  }
  if (start.parent() != nullptr && start.parent() != from) return WalkOutwardForTwin(*start.parent(), url, &start);
  return nullptr;
}

}  // namespace

void ClearParserDiagnostics(CNode& node) {
  if (!node.HasFlag(kFlagExternal)) node.SetErrorList(nullptr);
}

void ParseDocument(Session& session, CNode& node) {
  if (node.kind() == NodeKind::ImageMap) {
    ReadImageMap(node);
    return;
  }
  if (node.kind() != NodeKind::Html || node.localFile() == nullptr) return;
  // A document read ahead by the report's workers, when it is this node's.
  if (sitemodel::UsePreparedDocument(session, node)) return;
  std::FILE* file = sitemodel::OpenDocumentFile(node.localFile());
  if (file == nullptr) return;
  NodeBeingParsed() = &node;
  HTMLErrorHandler previous = HTMLSetErrorHand(OnParseError);
  ClearParserDiagnostics(node);
  HTMLSetMaxDocumentBytes(ReadMaxDocumentSize(App().registry.toolKey));
  block* root = sitemodel::ParseDocumentFile(file);
  HTMLSetErrorHand(previous);
  NodeBeingParsed() = nullptr;
  node.DeleteChildren();
  ExtractLinks(node, root);
  if (session.anchorsObserver && root != nullptr) session.anchorsObserver(node, CollectAnchorNames(root));
  std::fclose(file);
  HTMLFreeTree(root);
}

void ExtractLinks(CNode& node, const block* root) {
  sitemodel::ApplyLinkActions(node, sitemodel::CollectLinkActions(root));
}

void ReadImageMap(CNode& node) {
  const reg::RegKey& serverKey = App().registry.serverKey;
  std::string_view map = node.file() != nullptr ? node.file() : "";
  // The map's defaults and regions as the map editor last stored them.
  reg::ConsistentRead oneState(serverKey);
  reg::RegKey maps;
  reg::RegKey entry;
  // The map's name comes from a link: it names one subkey, never a path of them.
  if (map.empty() || map.find('\\') != std::string_view::npos ||
      reg::RegOpenKey(serverKey, "ImageMaps", reg::Access::Full, maps) != reg::kSuccess ||
      reg::RegOpenKey(maps, map, reg::Access::Full, entry) != reg::kSuccess) {
    node.AddProblem(kFlagBroken,
                    Outcome(ReasonKind::NoImageMap, "no image map \"" + std::string(map) + "\" in ImageMaps"));
    return;
  }
  node.ClearFlags(kFlagBroken);
  std::string defaultTarget;
  std::string defaultLabel;
  if (ReadValueText(entry, "Default", defaultTarget) && ReadValueText(entry, "DefaultDesc", defaultLabel)) {
    AddChild(node, defaultTarget, defaultLabel);
  }
  std::vector<reg::ValueEntry> values;
  reg::ListValues(entry, values);
  for (const reg::ValueEntry& value : values) {
    if (value.name.empty() || value.name[0] < '0' || value.name[0] > '9') continue;
    if (value.name.size() >= kRegTextChars) continue;
    const std::string data = value.text();
    if (data.size() >= kRegTextChars) continue;
    std::string_view target = SecondWord(data);
    if (target.empty()) continue;
    std::string label;
    bool hasLabel = ReadValueText(entry, "D" + value.name, label);
    AddChild(node, target, hasLabel ? SharedText(label) : SharedText());
  }
  std::string image;
  if (ReadValueText(entry, "Image", image)) node.SetLocalFile(image);
}

CNode& AddChild(CNode& node, std::string_view hyperlink, SharedText label) {
  CNode& child = node.AppendChild(std::make_unique<CNode>());
  child.SetHyperlink(hyperlink, &node);
  if (label.present()) child.SetLabel(std::move(label));
  return child;
}

CNode* FindExpandedTwin(CNode& start, std::string_view url, const CNode* from) {
  // The index answers the search's first form (from a node's parent, or from
  // a node alone); inner steps of the walk keep the walk.
  if (from != nullptr && from->parent() != &start) return WalkOutwardForTwin(start, url, from);
  return start.Index().FirstMet(start, url, from);
}

void CopyFromTwin(CNode& node, const CNode& twin) {
  node.TakeResultsOf(twin);
  node.CopyChildrenOf(twin);
}

int OnParseError(error* record) {
  // An error that arrives while this thread has no node being parsed is dropped.
  CNode* node = NodeBeingParsed();
  if (node != nullptr && record != nullptr) node->AppendError(record->line, record->severity, record->message);
  return 1;
}

}  // namespace corvane::sitemodel
