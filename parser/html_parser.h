// The HTML parser component that Lumetra and Kestrin load: it turns an open
// file into a tree of `block` records and reports each problem it meets to one
// error handler. The markup work is done by libtidy; this layer only copies
// tidy's tree into the records the callers walk and maps tidy's tag ids and
// report levels onto the component's numbers.
//
// One parse at a time on each thread: the error handler, the largest document
// and the parse in progress belong to the calling thread, so threads parse
// side by side, each seeing only its own settings and diagnostics. A tree may
// be freed on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace corvane::parser {

// Block classes.
inline constexpr int32_t kBlockElement = 1;
inline constexpr int32_t kBlockText = 2;

// Type numbers of elements. The numbers callers rely on are fixed (anchor 0,
// BASE 3, BODY 5, DD 9, DL 11, DT 12, FORM 14, H3 17, HTML 23, IMG 25, INPUT 26,
// STRONG 40, TITLE 42, text 47); the rest of the classic tag set fills the gaps,
// and every element outside it is kTypeOther.
enum BlockType : int32_t {
  kTypeA = 0,
  kTypeAddress = 1,
  kTypeB = 2,
  kTypeBase = 3,
  kTypeBlockquote = 4,
  kTypeBody = 5,
  kTypeBr = 6,
  kTypeCite = 7,
  kTypeCode = 8,
  kTypeDd = 9,
  kTypeDir = 10,
  kTypeDl = 11,
  kTypeDt = 12,
  kTypeEm = 13,
  kTypeForm = 14,
  kTypeH1 = 15,
  kTypeH2 = 16,
  kTypeH3 = 17,
  kTypeH4 = 18,
  kTypeH5 = 19,
  kTypeH6 = 20,
  kTypeHead = 21,
  kTypeHr = 22,
  kTypeHtml = 23,
  kTypeI = 24,
  kTypeImg = 25,
  kTypeInput = 26,
  kTypeIsindex = 27,
  kTypeKbd = 28,
  // Every other element that embeds a resource through "src" (embed, iframe,
  // frame, video, audio, source, track, script): its resource is checked like
  // an image's.
  kTypeEmbedded = 29,
  kTypeLi = 30,
  kTypeLink = 31,
  kTypeMenu = 32,
  kTypeMeta = 33,
  kTypeOl = 34,
  kTypeOption = 35,
  kTypeP = 36,
  kTypePre = 37,
  kTypeSamp = 38,
  kTypeSelect = 39,
  kTypeStrong = 40,
  kTypeTextarea = 41,
  kTypeTitle = 42,
  kTypeTt = 43,
  kTypeUl = 44,
  kTypeVar = 45,
  kTypeOther = 46,
  kTypeText = 47,
};

// Attribute numbers. Kestrin relies on kAttrHref being 8; the others are the
// component's own, and an attribute outside the table is kAttrOther.
enum AttrNumber : int32_t {
  kAttrAction = 0,
  kAttrAlign = 1,
  kAttrAlt = 2,
  kAttrChecked = 3,
  kAttrClass = 4,
  kAttrCompact = 5,
  kAttrContent = 6,
  kAttrEnctype = 7,
  kAttrHref = 8,
  kAttrHttpEquiv = 9,
  kAttrId = 10,
  kAttrIsmap = 11,
  kAttrLang = 12,
  kAttrMaxlength = 13,
  kAttrMethod = 14,
  kAttrMultiple = 15,
  kAttrName = 16,
  kAttrRel = 17,
  kAttrRev = 18,
  kAttrRole = 19,
  kAttrSelected = 20,
  kAttrSize = 21,
  kAttrSrc = 22,
  kAttrTitle = 23,
  kAttrType = 24,
  kAttrUsemap = 25,
  kAttrValue = 26,
  kAttrOther = 27,
};

// One attribute of an element. Texts are owned by the tree.
struct attribute {
  int32_t number = kAttrOther;
  char* name = nullptr;   // lower case; never null ("" for a nameless one)
  char* value = nullptr;  // never null: an attribute without a value has ""
  attribute* next = nullptr;
};

// One node of the parsed document: an element or a run of text.
struct block {
  int32_t blockClass = kBlockElement;  // kBlockElement or kBlockText
  int32_t type = kTypeOther;           // a BlockType; kTypeText for text blocks
  char* text = nullptr;                // text blocks: the document's own text
  attribute* attrs = nullptr;          // elements: first attribute
  block* next = nullptr;               // next sibling
  block* child = nullptr;              // first child
  char* name = nullptr;                // elements: tag name in lower case
  int32_t line = 0;                    // line where the block starts (1-based)
  int32_t column = 0;                  // column of its first character there (1-based)
};

// Severities of diagnostics.
inline constexpr int32_t kSeverityInfo = 0;
inline constexpr int32_t kSeverityWarning = 1;
inline constexpr int32_t kSeverityError = 2;
inline constexpr int32_t kSeverityFatal = 3;  // the document could not be read or parsed

// One diagnostic as the error handler receives it; the message is valid only
// during the call.
struct error {
  int32_t line = 0;
  int32_t severity = kSeverityInfo;
  const char* message = nullptr;
};

using HTMLErrorHandler = int (*)(error* record);

// Installs the calling thread's handler (null: diagnostics are dropped) and
// returns the previous one.
HTMLErrorHandler HTMLSetErrorHand(HTMLErrorHandler handler);

// One parse: Begin, then Do with the file the caller opened (read whole from
// its current position), then End, which parses, reports the diagnostics and
// returns the first top-level block (its siblings follow), or null when the
// document holds nothing. The caller closes the file and frees the tree.
void HTMLParseBegin();
void HTMLParseDo(std::FILE* file);
block* HTMLParseEnd();

// The same parse over text already in memory (for documents that are not files).
block* HTMLParseText(const char* text, std::size_t length);

// The largest document the component parses on the calling thread: the
// `MaxDocumentSize` setting of the programs that read pages, 64 MiB unless
// they set another. A larger
// document gives one diagnostic and no tree. Values beyond what the
// component can parse at all are taken as that ceiling; 0 as the default.
inline constexpr std::size_t kDefaultMaxDocumentBytes = std::size_t{64} << 20;
void HTMLSetMaxDocumentBytes(std::size_t bytes);
std::size_t HTMLMaxDocumentBytes();

// Memory the calling thread's parser keeps after a parse for the next one
// (8 MiB unless set; 0 gives everything back). Threads that parse side by
// side keep less, so that together they hold little more than one.
void HTMLSetKeptParseBytes(std::size_t bytes);
std::size_t HTMLKeptParseBytes();

// The attribute's value, names compared without regard to case; null when the
// element lacks it.
const char* HTMLGetAttr(const block* element, const char* name);

// Frees the whole tree: the block, its children and its following siblings.
// The root is the first block a parse returned (whose tree goes back in one
// step), or a tree built by hand from new blocks and attributes and malloc'd
// texts, freed block by block.
void HTMLFreeTree(block* root);

// A diagnostic kept after the parse, chained into a list.
class CHTMLerr {
 public:
  CHTMLerr() = default;
  ~CHTMLerr();  // frees the rest of the chain too
  CHTMLerr(const CHTMLerr&) = delete;
  CHTMLerr& operator=(const CHTMLerr&) = delete;

  void SetMessage(const char* text);
  void SetLine(int line) { line_ = line; }
  void SetSeverity(int severity) { severity_ = severity; }
  // Links the record after this one; the chain owns it from then on. A record
  // linked before is unlinked, not freed: whoever relinks it owns it again.
  void SetNextError(CHTMLerr* record);

  const char* GetMsg() const { return message_ ? message_ : ""; }
  int GetLine() const { return line_; }
  int GetSeverity() const { return severity_; }
  CHTMLerr* GetNextError() const { return next_; }

  // A copy of this record and all that follow it.
  CHTMLerr* Dup() const;

 private:
  char* message_ = nullptr;
  int line_ = 0;
  int severity_ = kSeverityInfo;
  CHTMLerr* next_ = nullptr;
};

}  // namespace corvane::parser
