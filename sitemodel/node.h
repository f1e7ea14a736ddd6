// The site tree's node: one hyperlink met while walking a site and the
// document it leads to, with the URL split into parts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class CHTMLerr;  // the parser's diagnostic chain (parser/), owned by the node
class TreeRow;   // the display row showing a node; opaque here, set by the tree view
class TwinIndex; // per-tree index of examined nodes by URL text (twin_index.h)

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

// The two members of a file's status the tools use.
struct FileStatus {
  int32_t size = 0;       // bytes
  uint32_t modified = 0;  // seconds since 1970-01-01 00:00 UTC
  bool operator==(const FileStatus&) const = default;
};

class CNode {
 public:
  CNode();
  ~CNode();  // deletes children and following siblings without deep recursion
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  // --- reading ---------------------------------------------------------
  const std::optional<std::string>& localFile() const { return localFile_; }
  const std::optional<std::string>& label() const { return label_; }
  const std::string& url() const { return url_; }  // "" when uninterpretable
  const std::string& hyperlink() const { return hyperlink_; }
  const std::optional<std::string>& title() const { return title_; }
  NodeKind kind() const { return kind_; }
  uint32_t flags() const { return flags_; }
  bool HasFlag(uint32_t bit) const { return (flags_ & bit) != 0; }
  bool examined() const { return examined_; }
  const std::optional<std::string>& scheme() const { return scheme_; }
  int32_t port() const { return port_; }
  const std::optional<std::string>& host() const { return host_; }
  const std::optional<std::string>& path() const { return path_; }
  const std::optional<std::string>& file() const { return file_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  const std::optional<std::string>& mimeType() const { return mimeType_; }
  const std::optional<std::string>& method() const { return method_; }
  const FileStatus& fileStatus() const { return fileStatus_; }
  CNode* firstChild() const { return firstChild_.get(); }
  CNode* nextSibling() const { return nextSibling_.get(); }
  CNode* twin() const { return twin_; }
  CNode* parent() const { return parent_; }
  TreeRow* row() const { return row_; }
  CHTMLerr* errorList() const { return errors_.get(); }

  // --- writing from outside ------------------------------------------------
  void SetLabel(std::optional<std::string> text) { label_ = std::move(text); }
  void SetFlags(uint32_t mask) { flags_ = mask; }
  void SetRow(TreeRow* row) { row_ = row; }
  void SetErrorList(std::unique_ptr<CHTMLerr> list);  // replaces (and frees) the old chain

  // --- URL operations --------------------------------------------------------
  // Stores the link as written and parses it against `parent` (may be null).
  void SetHyperlink(std::string_view text, const CNode* parent);
  // Fills the URL parts the text contains; the others stay as they were.
  void ParseUrl(std::string_view text, const CNode* parent);
  // URL text from the parts ("" while Broken).
  void ComposeUrl();
  // The server's own home address (ServerName, TCP Port of the server key).
  void SetDefaultRoot();
  // A new, unlinked node with this node's own data (no title, kind, errors,
  // children, twin, parent or row; not examined).
  std::unique_ptr<CNode> CopyNode() const;

  // --- set by the engine's operations (mapping, locating, examining) --------
  void AddFlags(uint32_t bits) { flags_ |= bits; }
  void ClearFlags(uint32_t bits) { flags_ &= ~bits; }
  void SetKind(NodeKind kind) { kind_ = kind; }
  void SetExamined(bool on) { examined_ = on; }
  // Local file: keeps the reference count of temporary copies right, so the
  // last External node that refers to a copy deletes it.
  void SetLocalFile(std::optional<std::string> path);
  void SetTitle(std::optional<std::string> text) { title_ = std::move(text); }
  void SetMimeType(std::optional<std::string> text) { mimeType_ = std::move(text); }
  void SetMethod(std::optional<std::string> text) { method_ = std::move(text); }
  void SetFileStatus(const FileStatus& status) { fileStatus_ = status; }
  FileStatus& mutableFileStatus() { return fileStatus_; }
  void SetScheme(std::optional<std::string> text) { scheme_ = std::move(text); }
  void SetHost(std::optional<std::string> text) { host_ = std::move(text); }
  void SetPort(int32_t port) { port_ = port; }
  void SetPath(std::optional<std::string> text) { path_ = std::move(text); }
  void SetFile(std::optional<std::string> text) { file_ = std::move(text); }
  void SetQuery(std::optional<std::string> text) { query_ = std::move(text); }
  void SetFragment(std::optional<std::string> text) { fragment_ = std::move(text); }

  // Twin link: never dangles; the twin's deletion clears it.
  void SetTwin(CNode* twin);

  // Tree shape. A node owns its first child and its next sibling.
  void AppendChild(std::unique_ptr<CNode> child);  // at the end of the children
  void DeleteChildren();
  CNode* lastChild() const;
  CNode* Root();

  // The per-tree index of examined nodes by URL text; the root owns it.
  TwinIndex& Index();

 private:
  void ReleaseLocalFile();
  void DetachFromTwinLinks();
  void ForgetIndexEntry();

  std::optional<std::string> localFile_;
  std::optional<std::string> label_;
  std::string url_;
  std::string hyperlink_;
  std::optional<std::string> title_;
  NodeKind kind_ = NodeKind::Unknown;
  uint32_t flags_ = 0;
  bool examined_ = false;
  std::optional<std::string> scheme_;
  int32_t port_ = 0;
  std::optional<std::string> host_;
  std::optional<std::string> path_;
  std::optional<std::string> file_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::optional<std::string> mimeType_;
  std::optional<std::string> method_;
  FileStatus fileStatus_;
  std::unique_ptr<CNode> firstChild_;
  std::unique_ptr<CNode> nextSibling_;
  CNode* twin_ = nullptr;
  CNode* parent_ = nullptr;
  TreeRow* row_ = nullptr;
  struct ErrorDeleter {
    void operator()(CHTMLerr* list) const;
  };
  std::unique_ptr<CHTMLerr, ErrorDeleter> errors_;

  // Nodes whose twin link points here, so deleting this node clears them.
  std::vector<CNode*> twinOf_;
  // Set on a root once its tree has an index.
  std::unique_ptr<TwinIndex> index_;
  // True while this node is entered in its tree's index under url_.
  bool indexed_ = false;
  friend class TwinIndex;
};

}  // namespace corvane
