#include "sitemodel/node.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>

#include "parser/html_parser.h"
#include "platform/ascii_case.h"
#include "platform/registry.h"
#include "sitemodel/app_state.h"
#include "sitemodel/server_config.h"
#include "sitemodel/temp_file.h"
#include "sitemodel/text_util.h"
#include "sitemodel/tree_order.h"
#include "sitemodel/twin_index.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

constexpr std::array<const char*, 17> kKindNames = {
    "HTML",    "Image",    "Program", "Audio",      "Video",        "Postscript",   "Text",      "MailTo",  "Telnet",
    "Special", "ImageMap", "Stats",   "Zero Stats", "Cycle Access", "Cycle Errors", "Cycle All", "HTML Dir"};

// twinSlot_ of the dependent kept in its twin's firstDependent_.
constexpr uint32_t kFirstDependent = std::numeric_limits<uint32_t>::max();

// Orders registrations of nodes waiting to copy children against appends
// and changes of the children they copy.
uint64_t gCopyClock = 1;

// How many nodes refer to each local file, so a temporary copy that a twin
// took over is deleted only by the last External node that lets go of it.
// Texts are shared, so a file's text is one address for all its holders,
// and a holder keeps it alive. Only names a copy can have are counted: a
// site's own documents are never deleted, and counting them would cost a
// lookup in a map as large as the site for every link.
std::unordered_map<const char*, uint32_t>& LocalFileHolders() {
  static auto* holders = new std::unordered_map<const char*, uint32_t>();
  return *holders;
}

void HoldLocalFile(const SharedText& path) {
  if (path.present() && MayNameTempCopy(path.view())) ++LocalFileHolders()[path.c_str()];
}

// Answers true when `path` lost its last holder (never for a name no copy
// can have).
bool DropLocalFile(const SharedText& path) {
  if (!path.present() || !MayNameTempCopy(path.view())) return false;
  auto& holders = LocalFileHolders();
  auto it = holders.find(path.c_str());
  if (it == holders.end()) return false;
  if (--it->second != 0) return false;
  holders.erase(it);
  return true;
}

std::shared_ptr<CHTMLerr> OwnErrorChain(CHTMLerr* head) {
  if (head == nullptr) return nullptr;
  return std::shared_ptr<CHTMLerr>(head);  // a record frees the rest of its chain
}

}  // namespace

const char* NodeKindName(NodeKind kind) {
  auto value = static_cast<int32_t>(kind);
  if (value < 0 || value >= static_cast<int32_t>(kKindNames.size())) return "Unknown";
  return kKindNames[static_cast<std::size_t>(value)];
}

CNode::CNode() = default;

CNode::~CNode() { TearDown(); }

void CNode::TearDown() {
  // Everything this node owns dies with it: mark it all first, so that nodes
  // outside still waiting to copy children from inside copy them now, while
  // they exist, and nodes inside waiting to copy are not made to. A node
  // alone, as most nodes of a walk die, needs no list of them.
  CNode* self = this;
  std::vector<CNode*> marked;
  if (firstChild_ || nextSibling_) {
    std::vector<CNode*> pending{this};
    while (!pending.empty()) {
      CNode* node = pending.back();
      pending.pop_back();
      marked.push_back(node);
      if (node->firstChild_) pending.push_back(node->firstChild_.get());
      if (node->nextSibling_) pending.push_back(node->nextSibling_.get());
    }
  }
  const std::span<CNode* const> owned =
      marked.empty() ? std::span<CNode* const>(&self, 1) : std::span<CNode* const>(marked);
  for (CNode* node : owned) node->dying_ = true;
  for (CNode* node : owned) {
    if (node->HasCopiers()) node->MakeCopiersCopy(/*skipDying=*/true);
  }
  // Out of the index while the tree above them is still whole: the index
  // keeps them in walk order, which it reads from their ancestors. A root
  // going with its whole tree takes its index along instead.
  if (parent_ == nullptr && extras_ && extras_->ownIndex && tree_ == extras_->ownIndex.get()) {
    for (CNode* node : owned) node->indexed_ = false;
  } else {
    for (CNode* node : owned) node->Unindex();
  }

  Unlink();
  // Children and following siblings are taken apart one at a time: a long
  // sibling chain or a deep tree must not recurse once per node.
  std::vector<std::unique_ptr<CNode>> doomed;
  if (firstChild_) doomed.push_back(std::move(firstChild_));
  if (nextSibling_) doomed.push_back(std::move(nextSibling_));
  while (!doomed.empty()) {
    std::unique_ptr<CNode> node = std::move(doomed.back());
    doomed.pop_back();
    if (node->firstChild_) doomed.push_back(std::move(node->firstChild_));
    if (node->nextSibling_) doomed.push_back(std::move(node->nextSibling_));
  }
  lastChild_ = nullptr;
}

void CNode::Unlink() {
  ForgetPendingCopies();
  if (extras_) {
    for (const CNode* copier : extras_->copiers) copier->copiesOf_ = nullptr;
    extras_->copiers.clear();
    for (CNode* dependent : extras_->twinOf) dependent->twin_ = nullptr;
    extras_->twinOf.clear();
  }
  if (firstDependent_ != nullptr) {
    firstDependent_->twin_ = nullptr;
    firstDependent_ = nullptr;
  }
  Unindex();
  SetTwin(nullptr);
  DropEarlier();
  ReleaseLocalFile();
}

void CNode::ReleaseLocalFile() {
  if (DropLocalFile(own_.localFile) && HasFlag(kFlagExternal)) RemoveTempFile(own_.localFile.view());
  own_.localFile = SharedText();
}

void CNode::SetLocalFile(SharedText path) {
  BeforeLocationChange();
  if (path.view() == own_.localFile.view() && path.present() == own_.localFile.present()) return;
  HoldLocalFile(path);
  ReleaseLocalFile();
  own_.localFile = std::move(path);
}

void CNode::SetErrorList(CHTMLerr* list) {
  errors_ = OwnErrorChain(list);
  if (extras_) extras_->errorsTail = nullptr;
}

void CNode::AppendError(int line, int severity, const char* message) {
  auto* record = new CHTMLerr();
  record->SetLine(line);
  record->SetSeverity(severity);
  record->SetMessage(message != nullptr ? message : "");
  CHTMLerr*& tail = extras().errorsTail;
  if (!errors_) {
    errors_ = OwnErrorChain(record);
    tail = record;
    return;
  }
  if (errors_.use_count() > 1) {  // shared with a twin: this node gets its own copy first
    errors_ = OwnErrorChain(errors_->Dup());
    tail = nullptr;
  }
  if (tail == nullptr) {
    tail = errors_.get();
    while (tail->GetNextError() != nullptr) tail = tail->GetNextError();
  }
  tail->SetNextError(record);
  tail = record;
}

void CNode::SetHyperlink(std::string_view text, const CNode* parent) { SetHyperlinkText(SharedText(text), parent); }

void CNode::SetHyperlinkText(SharedText text, const CNode* parent) {
  BeforeLinkChange();
  BeforeLocationChange();
  own_.hyperlink = std::move(text);
  ParseUrl(own_.hyperlink.view(), parent);
  ComposeUrl();
}

void CNode::ParseUrl(std::string_view text, const CNode* parent) {
  BeforeLinkChange();
  BeforeLocationChange();
  // Against its own URL (a BASE): resolved against the parts as they were.
  const Url before = parent == this ? own_.parts : Url();
  const Url* base = parent == this ? &before : parent != nullptr ? &parent->own_.parts : nullptr;
  if (!own_.parts.ParseInto(text, base)) {
    std::string room;
    own_.flags |= kFlagBroken;
    own_.reason =
        PackOutcome(Outcome(ReasonKind::BadUrl, "cannot interpret " + std::string(Url::ReadPart(text, room))));
  }
}

void CNode::ComposeUrl() {
  BeforeLinkChange();
  thread_local std::string text;  // reused: most URLs fit the last one's room
  text.clear();
  if (!HasFlag(kFlagBroken)) own_.parts.ComposeInto(text);
  if (text == own_.url.view() && own_.url.present()) return;
  Unindex();
  own_.url = SharedText(text);
  Reindex();
}

void CNode::ApplyBase(std::string_view href) {
  Url based = own_.parts;
  if (!based.ParseInto(href, &own_.parts)) return;
  if (!HasBase()) extras().located = std::make_unique<Address>(Address{own_.parts, own_.url});
  BeforeLinkChange();
  BeforeLocationChange();
  own_.parts = std::move(based);
  ComposeUrl();
}

void CNode::SwapAddressWithLocated() {
  if (!HasBase()) return;
  // Done and undone around a check, which makes no children: those made so
  // far keep the parts they were made with.
  const uint32_t settled = partsSettledFrom_;
  BeforeLinkChange();
  partsSettledFrom_ = settled;
  std::swap(own_.parts, extras_->located->parts);
  Unindex();
  std::swap(own_.url, extras_->located->url);
  Reindex();
}

void CNode::ForgetBase() {
  if (extras_) extras_->located.reset();
}

void CNode::SetDefaultRoot() {
  BeforeLinkChange();
  BeforeLocationChange();
  const reg::RegKey& serverKey = App().registry.serverKey;
  own_.parts.SetScheme("http");
  std::string serverName;
  if (reg::QueryString(serverKey, "ServerName", serverName, kServerNameChars) == reg::kSuccess && !serverName.empty()) {
    own_.parts.SetHost(serverName);
  } else {
    own_.parts.SetHost("localhost");
  }
  uint32_t port = 0;
  own_.parts.SetPort(reg::QueryDword(serverKey, "TCP Port", port) == reg::kSuccess ? static_cast<int32_t>(port) : 0);
  own_.parts.SetPath("/");
  ComposeUrl();
  own_.hyperlink = own_.url;
}

std::unique_ptr<CNode> CNode::CopyNode() const {
  if (!HasBase()) return FromData(own_);
  // The copy is read afresh: from where the document is, not where its BASE points.
  OwnData data = own_;
  data.parts = extras_->located->parts;
  data.url = extras_->located->url;
  return FromData(data);
}

const char* CNode::foundIn() const {
  if (keptForTwins_) return own_.hyperlink.c_str();
  return parent_ != nullptr ? parent_->url() : nullptr;
}

std::unique_ptr<CNode> CNode::FromData(const OwnData& data) {
  auto copy = std::make_unique<CNode>();
  copy->own_ = data;
  HoldLocalFile(copy->own_.localFile);
  return copy;
}

CNode::Earlier::Earlier(uint64_t when, bool isLocation, OwnData data)
    : epoch(when), location(isLocation), before(std::move(data)) {
  HoldLocalFile(before.localFile);
}

CNode::Earlier::~Earlier() {
  if (DropLocalFile(before.localFile) && (before.flags & kFlagExternal) != 0) RemoveTempFile(before.localFile.view());
}

CNode::Extras& CNode::extras() const {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

void CNode::TakeResultsOf(const CNode& twin) {
  BeforeLocationChange();
  own_.flags = twin.own_.flags;
  if (!KeepsOwnReason()) own_.reason = twin.own_.reason;
  kind_ = twin.kind_;
  own_.mimeType = twin.own_.mimeType;
  title_ = twin.title_;
  own_.fileStatus = twin.own_.fileStatus;
  SetLocalFile(twin.own_.localFile);
  errors_ = twin.errors_;
  if (extras_) extras_->errorsTail = nullptr;
}

bool CNode::HasResultsOf(const CNode& other) const {
  // Texts are pooled: equal texts are one entry, so comparing addresses is
  // comparing contents.
  return own_.flags == other.own_.flags && (KeepsOwnReason() || own_.reason.c_str() == other.own_.reason.c_str()) &&
         kind_ == other.kind_ && own_.mimeType.c_str() == other.own_.mimeType.c_str() &&
         title_.c_str() == other.title_.c_str() && own_.fileStatus == other.own_.fileStatus &&
         own_.localFile.c_str() == other.own_.localFile.c_str() && errors_ == other.errors_;
}

void CNode::SetExamined(bool on) {
  if (examined_ == on) return;
  Unindex();
  examined_ = on;
  Reindex();
}

void CNode::Unindex() {
  if (indexed_ && tree_ != nullptr) tree_->Remove(*this);
  indexed_ = false;
}

void CNode::Reindex() {
  if (!examined_ || indexed_) return;
  Index().Add(*this);
  indexed_ = true;
}

TwinIndex& CNode::Index() {
  if (tree_ == nullptr) {
    if (parent_ != nullptr) {
      tree_ = &parent_->Index();
    } else {
      extras().ownIndex = std::make_unique<TwinIndex>(*this);
      tree_ = extras_->ownIndex.get();
    }
  }
  return *tree_;
}

void CNode::SetTwin(CNode* twin) {
  if (twin_ == twin) return;
  if (twin_ != nullptr) {
    if (twinSlot_ == kFirstDependent) {
      twin_->firstDependent_ = nullptr;
    } else {
      std::vector<CNode*>& list = twin_->extras_->twinOf;
      list[twinSlot_] = list.back();
      list[twinSlot_]->twinSlot_ = twinSlot_;
      list.pop_back();
    }
  }
  twin_ = twin;
  if (twin_ != nullptr) {
    if (twin_->firstDependent_ == nullptr) {
      twin_->firstDependent_ = this;
      twinSlot_ = kFirstDependent;
      return;
    }
    std::vector<CNode*>& list = twin_->extras().twinOf;
    twinSlot_ = static_cast<uint32_t>(list.size());
    list.push_back(this);
  }
}

CNode& CNode::AppendChild(std::unique_ptr<CNode> child) {
  if (copiesOf_ != nullptr) MakePendingCopies();
  // Siblings that came with the child are appended after it, one by one.
  CNode& first = AppendOne(std::move(child));
  for (CNode* last = &first; last->nextSibling_;) last = &AppendOne(std::move(last->nextSibling_));
  return first;
}

CNode& CNode::AppendOne(std::unique_ptr<CNode> child) {
  CNode* added = child.get();
  // The branch leaves any index while its old place still holds: the index
  // orders nodes by their place in the tree.
  // (A new leaf, the usual case, needs no list.)
  CNode* single[1] = {added};
  std::vector<CNode*> branch;
  if (added->firstChild_ != nullptr) {
    branch.push_back(added);
    for (std::size_t i = 0; i < branch.size(); ++i) {
      for (CNode* c = branch[i]->firstChild_.get(); c != nullptr; c = c->nextSibling_.get()) branch.push_back(c);
    }
  }
  std::span<CNode*> nodes = branch.empty() ? std::span<CNode*>(single) : std::span<CNode*>(branch);
  for (CNode* node : nodes) node->Unindex();
  if (added->extras_) added->extras_->ownIndex.reset();

  added->parent_ = this;
  added->appendEpoch_ = gCopyClock;  // copiers already waiting do not see it
  if (lastChild_ != nullptr) {
    added->siblingOrder_ = lastChild_->siblingOrder_ + 1;
    lastChild_->nextSibling_ = std::move(child);
  } else {
    added->siblingOrder_ = 0;
    firstChild_ = std::move(child);
  }
  lastChild_ = added;

  // Depths and jumps follow the new place (parents come before their
  // children in `branch`); examined nodes join this tree's index.
  TwinIndex& tree = Index();
  for (CNode* node : nodes) {
    node->tree_ = &tree;
    const CNode* parent = node->parent_;
    node->depth_ = parent->depth_ + 1;
    // Skew-binary jumps: two equal jumps above the parent make one twice as long.
    const CNode* up = parent->jump();
    const CNode* upUp = up->jump();
    node->jump_ = (up != parent && parent->depth_ - up->depth_ == up->depth_ - upUp->depth_) ? upUp : parent;
  }
  for (CNode* node : nodes) node->Reindex();
  return *added;
}

void CNode::DeleteChildren() {
  // Nodes waiting to copy our children copy them (as they are, pending
  // copies of our own included) before they go.
  MakeCopiersCopy(/*skipDying=*/false);
  ForgetPendingCopies();
  firstChild_.reset();
  lastChild_ = nullptr;
}

void CNode::DeleteFirstChild() {
  if (copiesOf_ != nullptr) MakePendingCopies();
  if (!firstChild_) return;
  // The branch stays linked below us while it goes, so that it leaves the
  // index from its place; only its following siblings move up first.
  CNode* first = firstChild_.get();
  std::unique_ptr<CNode> rest = std::move(first->nextSibling_);
  if (!rest) {
    firstChild_.reset();
    lastChild_ = nullptr;
    return;
  }
  std::unique_ptr<CNode> doomed = std::move(firstChild_);
  firstChild_ = std::move(rest);
  doomed.reset();
}

std::unique_ptr<CNode> CNode::CopyForTwins() const {
  // Only what TakeResultsOf and HasResultsOf read, and the URL: the link's
  // own texts (hyperlink, label, parts) would stay in the text pool for the
  // rest of the walk with nothing left to read them.
  OwnData results;
  results.url = own_.url;
  results.flags = own_.flags;
  results.mimeType = own_.mimeType;
  results.fileStatus = own_.fileStatus;
  results.localFile = own_.localFile;
  results.reason = own_.reason;
  // Where the node was found, for the twins that repeat it: its page's URL
  // in the link's place, which a kept copy has no other use for.
  results.line = own_.line;
  results.column = own_.column;
  if (const char* page = foundIn()) results.hyperlink = page;
  std::unique_ptr<CNode> copy = FromData(results);
  copy->keptForTwins_ = true;
  copy->title_ = title_;
  copy->kind_ = kind_;
  copy->errors_ = errors_;
  copy->examined_ = true;
  return copy;
}

void CNode::CopyChildrenOf(const CNode& source) {
  if (&source == this) {
    DeleteChildren();  // copying our own children after deleting them leaves none
    return;
  }
  if (source.depth_ > depth_ && InSubtree(&source, this)) {
    // The source dies with our children: copy its children before that.
    std::vector<std::unique_ptr<CNode>> copies;
    for (const CNode* c = source.firstChild(); c != nullptr; c = c->nextSibling()) copies.push_back(c->CopyNode());
    DeleteChildren();
    for (auto& copy : copies) AppendChild(std::move(copy));
    return;
  }
  DeleteChildren();
  if (source.firstChild_ == nullptr && source.copiesOf_ == nullptr) return;
  copiesOf_ = &source;
  copyEpoch_ = gCopyClock++;
  Extras& sourceExtras = source.extras();
  copierSlot_ = static_cast<uint32_t>(sourceExtras.copiers.size());
  sourceExtras.copiers.push_back(this);
  sourceExtras.latestCopierEpoch = copyEpoch_;
}

void CNode::MakePendingCopies() const {
  const CNode* source = copiesOf_;
  if (source == nullptr) return;
  const uint64_t asOf = copyEpoch_;
  // Copied before this node stops waiting: the last one to stop lets the
  // children drop their earlier states.
  std::vector<std::unique_ptr<CNode>> copies;
  for (const CNode* c = source->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (c->appendEpoch_ > asOf) continue;  // appended after this node began to wait
    // Each part as it was before its first change after this node began
    // to wait, or as it is.
    const OwnData* link = &c->own_;
    const OwnData* place = &c->own_;
    const FirstLocation* firstPlace = nullptr;
    if (c->firstLocation_.epoch > asOf) firstPlace = &c->firstLocation_;
    if (c->earlier_) {
      bool linkFound = false;
      for (const Earlier& e : *c->earlier_) {
        if (e.epoch <= asOf) continue;
        if (!e.location && !linkFound) {
          link = &e.before;
          linkFound = true;
        } else if (e.location && firstPlace == nullptr && place == &c->own_) {
          place = &e.before;
        }
      }
    }
    OwnData then = *link;
    if (firstPlace != nullptr) {
      then.localFile = firstPlace->localFile;
      then.mimeType = firstPlace->mimeType;
      then.flags = firstPlace->flags;
      then.reason = firstPlace->reason;
      then.fileStatus = firstPlace->fileStatus;
    } else {
      then.localFile = place->localFile;
      then.mimeType = place->mimeType;
      then.flags = place->flags;
      then.reason = place->reason;
      then.fileStatus = place->fileStatus;
    }
    copies.push_back(FromData(then));
  }
  ForgetPendingCopies();
  auto* self = const_cast<CNode*>(this);
  for (auto& copy : copies) {
    CNode& added = self->AppendOne(std::move(copy));
    added.appendEpoch_ = asOf;  // the copies existed, as far as anyone can tell, since then
  }
}

bool CNode::HasPendingCopies() const {
  // The children MakePendingCopies would copy: those appended by then. A
  // source that still waits itself began to wait earlier, and its copies
  // count as appended then, so it answers for us; asked without making them.
  const CNode* waiting = this;
  while (waiting->copiesOf_->copiesOf_ != nullptr) waiting = waiting->copiesOf_;
  for (const CNode* c = waiting->copiesOf_->firstChild_.get(); c != nullptr; c = c->nextSibling())
    if (c->appendEpoch_ <= waiting->copyEpoch_) return true;
  return false;
}

void CNode::ForgetPendingCopies() const {
  if (copiesOf_ == nullptr) return;
  std::vector<const CNode*>& list = copiesOf_->extras_->copiers;
  list[copierSlot_] = list.back();
  list[copierSlot_]->copierSlot_ = copierSlot_;
  list.pop_back();
  if (list.empty()) {
    // Nobody waits any more: the children's earlier states can go.
    copiesOf_->extras_->latestCopierEpoch = 0;
    for (CNode* c = copiesOf_->firstChild_.get(); c != nullptr; c = c->nextSibling_.get()) c->DropEarlier();
  }
  copiesOf_ = nullptr;
}

void CNode::MakeCopiersCopy(bool skipDying) const {
  if (!HasCopiers()) return;
  const std::vector<const CNode*> waiting = extras_->copiers;
  for (const CNode* copier : waiting) {
    if (skipDying && copier->dying_) continue;
    copier->MakePendingCopies();
  }
}

void CNode::BeforeLocationChange() {
  if (parent_ == nullptr || !parent_->HasCopiers()) return;
  // Someone registered since the last location state kept (or since this
  // node was added) must still copy it as it is now.
  uint64_t lastKept = std::max(appendEpoch_, firstLocation_.epoch);
  if (earlier_) {
    for (const Earlier& e : *earlier_) {
      if (e.location) lastKept = std::max(lastKept, e.epoch);
    }
  }
  if (parent_->extras_->latestCopierEpoch < lastKept) return;
  if (firstLocation_.epoch == 0) {
    firstLocation_ = {gCopyClock++, own_.localFile, own_.mimeType, own_.reason, own_.flags, own_.fileStatus};
    HoldLocalFile(firstLocation_.localFile);
    return;
  }
  if (!earlier_) earlier_ = std::make_unique<std::vector<Earlier>>();
  earlier_->emplace_back(gCopyClock++, true, own_);
}

void CNode::BeforeLinkChange() {
  // Any change of our own link data may move the parts later links resolve
  // against: only children made from now on are sure to have the new ones.
  // (Children still to be copied are not counted: none is sure.)
  partsSettledFrom_ = copiesOf_ != nullptr    ? std::numeric_limits<uint32_t>::max()
                      : lastChild_ != nullptr ? lastChild_->siblingOrder_ + 1
                                              : 0;
  if (parent_ == nullptr || !parent_->HasCopiers()) return;
  uint64_t lastKept = appendEpoch_;
  if (earlier_) {
    for (const Earlier& e : *earlier_) {
      if (!e.location) lastKept = std::max(lastKept, e.epoch);
    }
  }
  if (parent_->extras_->latestCopierEpoch < lastKept) return;
  if (!earlier_) earlier_ = std::make_unique<std::vector<Earlier>>();
  earlier_->emplace_back(gCopyClock++, false, own_);
}

void CNode::DropFirstLocation() {
  if (firstLocation_.epoch == 0) return;
  if (DropLocalFile(firstLocation_.localFile) && (firstLocation_.flags & kFlagExternal) != 0) {
    RemoveTempFile(firstLocation_.localFile.view());
  }
  firstLocation_ = FirstLocation{};
}

void CNode::DropEarlier() {
  DropFirstLocation();
  earlier_.reset();
}

}  // namespace corvane::sitemodel
