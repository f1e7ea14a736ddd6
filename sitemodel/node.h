// The site tree's node: one hyperlink met while walking a site and the
// document it leads to, with the URL split into parts.
//
// Texts are 8-bit and NUL-terminated. Getters answer null for an absent text
// (the URL text and the hyperlink are never absent, "" when empty). Setters
// take a SharedText: a const char* (null: absent), a std::string or a view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sitemodel/check_outcome.h"
#include "sitemodel/shared_text.h"
#include "sitemodel/url.h"

namespace corvane::parser {
class CHTMLerr;  // the parser's diagnostic chain (parser/html_parser.h)
}  // namespace corvane::parser

namespace corvane::sitemodel {

class TwinIndex;  // a tree's examined nodes by URL text (twin_index.h)

enum class NodeKind : int32_t {
  Html = 0,
  Image = 1,
  Program = 2,
  Audio = 3,
  Video = 4,
  Postscript = 5,
  Text = 6,
  MailTo = 7,
  Telnet = 8,
  Special = 9,
  ImageMap = 10,
  Stats = 11,
  ZeroStats = 12,
  CycleAccess = 13,
  CycleErrors = 14,
  CycleAll = 15,
  HtmlDir = 16,
  Unknown = 17,
};

// The display name of a kind; anything outside 0..16 is "Unknown".
const char* NodeKindName(NodeKind kind);

// Node flag bits; no other bits are used.
inline constexpr uint32_t kFlagMapped = 0x04;
inline constexpr uint32_t kFlagBroken = 0x10;
inline constexpr uint32_t kFlagExternal = 0x20;
inline constexpr uint32_t kFlagNotVerified = 0x40;
inline constexpr uint32_t kFlagVirtual = 0x80;
inline constexpr uint32_t kFlagInlined = 0x100;
// Left unchecked by the link selection (link_selection.h): neither fetched nor walked.
inline constexpr uint32_t kFlagExcluded = 0x200;

// The two members of a file's status the tools use.
struct FileStatus {
  int32_t size = 0;            // bytes
  uint32_t modified = 0;       // seconds since 1970-01-01 00:00 UTC
  uint32_t modifiedNanos = 0;  // within that second: a save in the second a page was read is a change too
  bool operator==(const FileStatus&) const = default;
};

class CNode {
 public:
  CNode();
  ~CNode();  // deletes children and following siblings without deep recursion
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  // --- reading ---------------------------------------------------------
  const char* localFile() const { return own_.localFile.c_str(); }
  const char* label() const { return own_.label.c_str(); }
  // The hyperlink (absent when never set) and the label as held, to keep or
  // hand on without looking the text up again.
  const SharedText& hyperlinkText() const { return own_.hyperlink; }
  const SharedText& labelText() const { return own_.label; }
  const char* url() const { return own_.url.present() ? own_.url.c_str() : ""; }  // "" when uninterpretable
  const char* hyperlink() const { return own_.hyperlink.present() ? own_.hyperlink.c_str() : ""; }
  const char* title() const { return title_.c_str(); }
  NodeKind kind() const { return kind_; }
  uint32_t flags() const { return own_.flags; }
  bool HasFlag(uint32_t bit) const { return (own_.flags & bit) != 0; }
  bool examined() const { return examined_; }
  const char* scheme() const { return own_.parts.scheme(); }
  int32_t port() const { return own_.parts.port(); }
  const char* host() const { return own_.parts.host(); }
  const char* path() const { return own_.parts.path(); }
  const char* file() const { return own_.parts.file(); }
  const char* query() const { return own_.parts.query(); }
  const char* fragment() const { return own_.parts.fragment(); }
  const char* mimeType() const { return own_.mimeType.c_str(); }
  const char* method() const { return own_.method.c_str(); }
  const FileStatus& fileStatus() const { return own_.fileStatus; }
  // The URL parts, as parsed and resolved.
  const Url& urlParts() const { return own_.parts; }
  CNode* firstChild() const {
    if (copiesOf_ != nullptr) MakePendingCopies();
    return firstChild_.get();
  }
  // Whether firstChild() would answer a child, without making the copies a
  // node still waits to make (a twin's children, made on first look).
  bool HasChildren() const { return copiesOf_ == nullptr ? firstChild_ != nullptr : HasPendingCopies(); }
  // The children made so far: none while copies still wait. For walks that
  // look only for nodes something already points at (rows), which a copy
  // not yet made cannot be.
  CNode* firstChildMade() const { return firstChild_.get(); }
  CNode* nextSibling() const { return nextSibling_.get(); }
  CNode* twin() const { return twin_; }
  CNode* parent() const { return parent_; }
  const parser::CHTMLerr* errorList() const { return errors_.get(); }
  // Why the node is Broken or Not Verified; none for a sound node.
  CheckOutcome reason() const { return UnpackOutcome(own_.reason); }
  bool hasReason() const { return own_.reason.present(); }
  // Where the link stands in the document it was found in (1-based; 0 when
  // unknown, as for a root), and that document's URL (null for a root). A
  // node the twin index keeps after its tree let it go still answers both.
  uint32_t line() const { return own_.line; }
  uint32_t column() const { return own_.column; }
  const char* foundIn() const;

  // --- writing from outside ------------------------------------------------
  void SetLabel(SharedText text) {
    BeforeLinkChange();
    own_.label = std::move(text);
  }
  // Without Broken and Not Verified the node keeps no reason.
  void SetFlags(uint32_t mask) {
    BeforeLocationChange();
    own_.flags = mask;
    DropReasonWhenSound();
  }
  // Takes the chain (null: none); the previous one is freed.
  void SetErrorList(parser::CHTMLerr* list);
  // Appends one record at the end of the error list.
  void AppendError(int line, int severity, const char* message);

  // --- URL operations --------------------------------------------------------
  // Stores the link as written and parses it against `parent` (may be null).
  void SetHyperlink(std::string_view text, const CNode* parent);
  void SetHyperlinkText(SharedText text, const CNode* parent);
  // Children from this place in sibling order on were made after the node's
  // own URL parts last changed (as a BASE element changes them), so each of
  // them resolved its link against the parts the node has now.
  uint32_t childrenMadeWithTheseParts() const { return partsSettledFrom_; }
  // Fills the URL parts the text contains; the others stay as they were.
  // `parent` may be the node itself (a BASE resolves against its page).
  void ParseUrl(std::string_view text, const CNode* parent);
  // URL text from the parts ("" while Broken).
  void ComposeUrl();
  // A BASE element of the node's own document: the parts take the BASE's,
  // so that later links resolve against them and the URL text shows it. The
  // address the document was read from is kept (by the first BASE), to check
  // the document again by it; a BASE that cannot be interpreted changes nothing.
  void ApplyBase(std::string_view href);
  bool HasBase() const { return extras_ && extras_->located; }
  // Swaps the parts and the URL text with the address ApplyBase kept: the
  // node stands at the address it was read from, or back at its BASE's.
  void SwapAddressWithLocated();
  // Drops the kept address; the node stays at the one it stands at now.
  void ForgetBase();
  // The server's own home address (ServerName, TCP Port of the server key).
  void SetDefaultRoot();
  // A new, unlinked node with this node's own data (no title, kind, errors,
  // children, twin, parent or row; not examined).
  std::unique_ptr<CNode> CopyNode() const;

  // --- set by the engine's operations (mapping, locating, examining) --------
  void AddFlags(uint32_t bits) {
    BeforeLocationChange();
    own_.flags |= bits;
  }
  void ClearFlags(uint32_t bits) {
    BeforeLocationChange();
    own_.flags &= ~bits;
    DropReasonWhenSound();
  }
  // Broken or Not Verified (`bits`) and why; the reason replaces an earlier
  // one, but for a link that cannot be interpreted, which stays the reason.
  void AddProblem(uint32_t bits, const CheckOutcome& why) {
    BeforeLocationChange();
    own_.flags |= bits;
    if (!KeepsOwnReason()) own_.reason = PackOutcome(why);
  }
  void SetPosition(uint32_t line, uint32_t column) {
    own_.line = line;
    own_.column = column;
  }
  void SetKind(NodeKind kind) { kind_ = kind; }
  // Marking a node examined enters it in its tree's twin index.
  void SetExamined(bool on);
  // Local file. The last External node that lets go of a temporary copy
  // (replacing it or being deleted) deletes the file.
  void SetLocalFile(SharedText path);
  void SetTitle(SharedText text) { title_ = std::move(text); }
  void SetMimeType(SharedText text) {
    BeforeLocationChange();
    own_.mimeType = std::move(text);
  }
  void SetMethod(SharedText text) {
    BeforeLinkChange();
    own_.method = std::move(text);
  }
  void SetFileStatus(const FileStatus& status) {
    BeforeLocationChange();
    own_.fileStatus = status;
  }
  void SetScheme(SharedText text) {
    BeforeLinkChange();
    own_.parts.SetScheme(std::move(text));
  }
  void SetHost(SharedText text) {
    BeforeLinkChange();
    own_.parts.SetHost(std::move(text));
  }
  void SetPort(int32_t port) {
    BeforeLinkChange();
    own_.parts.SetPort(port);
  }
  // Every part at once, as a redirection replaces them.
  void SetUrlParts(Url parts) {
    BeforeLinkChange();
    own_.parts = std::move(parts);
  }
  void SetPath(SharedText text) {
    BeforeLinkChange();
    own_.parts.SetPath(std::move(text));
  }
  void SetFile(SharedText text) {
    BeforeLinkChange();
    own_.parts.SetFile(std::move(text));
  }
  void SetQuery(SharedText text) {
    BeforeLinkChange();
    own_.parts.SetQuery(std::move(text));
  }
  void SetFragment(SharedText text) {
    BeforeLinkChange();
    own_.parts.SetFragment(std::move(text));
  }
  // Takes the twin's results: flags and reason, kind, MIME type, title, file
  // status, local file and (shared, copied on change) error list.
  void TakeResultsOf(const CNode& twin);
  // True when this node holds exactly what TakeResultsOf(other) would give
  // it (an error list counts as the same only when it is the same chain, as
  // between twins).
  bool HasResultsOf(const CNode& other) const;

  // Twin link: never dangles; deleting the twin clears it.
  void SetTwin(CNode* twin);

  // Deletes the children and gives the node a CopyNode of each of the
  // source's children, in order. The copies are made when the children are
  // first looked at: a source child about to change keeps a copy of how it
  // was for the nodes still waiting, and deleting the source's children makes
  // the waiting copies first, so they are always what copying right away
  // would have made.
  void CopyChildrenOf(const CNode& source);

  // Tree shape. A node owns its first child and its next sibling.
  CNode& AppendChild(std::unique_ptr<CNode> child);  // after the last child
  void DeleteChildren();
  // Deletes the first child and its branch; the next child becomes the first.
  void DeleteFirstChild();
  CNode* lastChild() const {
    if (copiesOf_ != nullptr) MakePendingCopies();
    return lastChild_;
  }
  // Depth below the root (root 0) and position among the siblings (grows in
  // append order); the twin index ranks candidates by them.
  uint32_t depth() const { return depth_; }
  uint32_t siblingOrder() const { return siblingOrder_; }
  // An ancestor further up (the node itself for a root), spaced so that any
  // ancestor is reached in a logarithmic number of steps.
  const CNode* jump() const { return jump_ != nullptr ? jump_ : this; }

  // The tree's index of examined nodes by URL text; the root owns it.
  TwinIndex& Index();

 private:
  friend class TwinIndex;
  void ReleaseLocalFile();
  void Unlink();  // from twin links, the index and the temporary-copy count
  void Unindex();
  void Reindex();
  CNode& AppendOne(std::unique_ptr<CNode> child);
  void MakePendingCopies() const;
  bool HasPendingCopies() const;
  void ForgetPendingCopies() const;
  // Our own data is about to change: nodes still waiting to copy us as we
  // are keep the part that changes (where the document is and what it is,
  // or the link itself).
  void BeforeLocationChange();
  void BeforeLinkChange();
  // Our children are about to change: nodes still to copy them do it now.
  void MakeCopiersCopy(bool skipDying) const;
  void TearDown();
  // Links that cannot be interpreted are twins by their empty URL text; each
  // keeps the reason its own text gave.
  bool KeepsOwnReason() const { return own_.url.view().empty() && own_.reason.present(); }
  void DropReasonWhenSound() {
    if ((own_.flags & (kFlagBroken | kFlagNotVerified)) == 0) own_.reason = SharedText();
  }

  // The node's own data: what CopyNode copies.
  // The results a twin takes come last, next to the node's own results
  // (title_, kind_, errors_...): a twin reads them from a node met long ago,
  // out of the caches, and reads fewer lines when they lie together.
  struct OwnData {
    SharedText label;
    SharedText url;
    SharedText hyperlink;
    SharedText method;
    // The flags go in the parts' padding, so a node is no larger for them.
    [[no_unique_address]] Url parts;
    uint32_t flags = 0;
    SharedText mimeType;
    SharedText localFile;
    SharedText reason;  // PackOutcome's, with the flags it explains
    FileStatus fileStatus;
    uint32_t line = 0;  // the link's place in its document
    uint32_t column = 0;
  };
  static std::unique_ptr<CNode> FromData(const OwnData& data);
  // An unlinked, examined copy holding what a twin takes from this node
  // (TakeResultsOf); the twin index keeps it once this node is deleted.
  std::unique_ptr<CNode> CopyForTwins() const;

  // What only some nodes need: kept apart so the many plain nodes stay small.
  struct Address {
    Url parts;
    SharedText url;
  };
  struct Extras {
    parser::CHTMLerr* errorsTail = nullptr;  // last record of errors_ while unshared, else null
    std::unique_ptr<Address> located;        // where the document is, once a BASE moved the parts
    std::vector<CNode*> twinOf;              // nodes whose twin link points here
    std::vector<const CNode*> copiers;       // nodes waiting to copy our children
    uint64_t latestCopierEpoch = 0;          // the latest registration among copiers
    std::unique_ptr<TwinIndex> ownIndex;     // a root's index
  };
  Extras& extras() const;
  bool HasCopiers() const { return extras_ && !extras_->copiers.empty(); }

  // How this node was before a change that waiting copiers must not see: a
  // copier registered before `epoch` copies `before` (the location part or
  // the link part of it, as `location` says). Counts as a holder of the
  // local file, as the copies it stands for would.
  struct Earlier {
    uint64_t epoch = 0;
    bool location = false;
    OwnData before;
    Earlier(uint64_t when, bool isLocation, OwnData data);
    Earlier(Earlier&&) = default;
    Earlier& operator=(Earlier&&) = default;
    ~Earlier();
  };
  // The first location change kept, held in the node itself: nearly every
  // node that is copied from changes once, when it is examined.
  struct FirstLocation {
    uint64_t epoch = 0;  // 0: none kept
    SharedText localFile;
    SharedText mimeType;
    SharedText reason;
    uint32_t flags = 0;
    FileStatus fileStatus;
  };
  void DropFirstLocation();
  void DropEarlier();

  OwnData own_;
  SharedText title_;
  NodeKind kind_ = NodeKind::Unknown;
  bool examined_ = false;
  bool indexed_ = false;                      // entered in tree_ under own_.url
  bool dying_ = false;                        // marked while a deletion that includes it runs
  bool keptForTwins_ = false;                 // made by CopyForTwins: own_.hyperlink is where it was found
  std::shared_ptr<parser::CHTMLerr> errors_;  // shared with twins until one of them changes
  mutable std::unique_ptr<Extras> extras_;
  // The first node whose twin link points here, kept in the node itself
  // (the others in extras_->twinOf): a node a walk met long before then
  // takes a twin without a visit to its extras, or having any.
  CNode* firstDependent_ = nullptr;
  // Copies still to make: copiesOf_ is the node whose children this node's
  // children are to copy, as they were at copyEpoch_. Made on demand, so
  // they change the children the getters answer.
  mutable const CNode* copiesOf_ = nullptr;
  mutable std::unique_ptr<CNode> firstChild_;
  uint32_t depth_ = 0;
  uint32_t siblingOrder_ = 0;
  uint64_t walkNumber_ = 0;  // given by the twin index while nodes are examined in walk order
  uint32_t runSlot_ = 0;     // 1 + the twin index's run this node is the first of; 0: none
  uint32_t twinSlot_ = 0;    // position in twin_->twinOf, or kFirstDependent
  mutable uint32_t copierSlot_ = 0;
  uint32_t partsSettledFrom_ = 0;  // see childrenMadeWithTheseParts
  std::unique_ptr<CNode> nextSibling_;
  mutable CNode* lastChild_ = nullptr;
  CNode* twin_ = nullptr;
  CNode* parent_ = nullptr;
  const CNode* jump_ = nullptr;  // null for a root
  TwinIndex* tree_ = nullptr;    // the index of the tree this node is in
  mutable uint64_t copyEpoch_ = 0;
  mutable uint64_t appendEpoch_ = 0;  // when this node was (logically) appended
  FirstLocation firstLocation_;
  std::unique_ptr<std::vector<Earlier>> earlier_;
};

}  // namespace corvane::sitemodel
