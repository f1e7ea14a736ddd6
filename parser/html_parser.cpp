#include "parser/html_parser.h"

#include <sys/stat.h>
#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "parser/nesting_guard.h"
#include "parser/reading_options.h"
#include "parser/tidy_pool.h"
#include "parser/tree_arena.h"

namespace corvane::parser {
namespace {

char* CopyText(const char* text, std::size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return nullptr;
  if (length > 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* CopyText(const char* text) { return text ? CopyText(text, std::strlen(text)) : nullptr; }

bool IsValidUtf8(const unsigned char* data, std::size_t length) {
  std::size_t i = 0;
  while (i < length) {
    unsigned char lead = data[i];
    std::size_t extra;
    uint32_t point;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      point = lead & 0x07;
    } else {
      return false;
    }
    if (length - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return false;
      point = (point << 6) | (data[i + k] & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Tidy keeps text as UTF-8. A page that is not UTF-8 is read as Latin-1, so
// its bytes come back one to one; a character reference beyond Latin-1 in
// such a page stays a reference, as the page wrote it.
std::string BackToLatin1(const char* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < length) {
    unsigned char lead = bytes[i];
    std::size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
    if (i + extra >= length) extra = length - i - 1;
    uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) point = (point << 6) | (bytes[i + k] & 0x3F);
    i += extra + 1;
    if (point <= 0xFF) {
      out.push_back(static_cast<char>(point));
    } else {
      out += "&#" + std::to_string(point) + ";";
    }
  }
  return out;
}

// Tidy's tag ids onto the component's type numbers; built once.
struct TagTable {
  std::array<int32_t, N_TIDY_TAGS> types;
  TagTable() {
    types.fill(kTypeOther);
    auto set = [this](TidyTagId id, int32_t type) { types[id] = type; };
    set(TidyTag_A, kTypeA);
    set(TidyTag_ADDRESS, kTypeAddress);
    set(TidyTag_B, kTypeB);
    set(TidyTag_BASE, kTypeBase);
    set(TidyTag_BLOCKQUOTE, kTypeBlockquote);
    set(TidyTag_BODY, kTypeBody);
    set(TidyTag_BR, kTypeBr);
    set(TidyTag_CITE, kTypeCite);
    set(TidyTag_CODE, kTypeCode);
    set(TidyTag_DD, kTypeDd);
    set(TidyTag_DIR, kTypeDir);
    set(TidyTag_DL, kTypeDl);
    set(TidyTag_DT, kTypeDt);
    set(TidyTag_EM, kTypeEm);
    set(TidyTag_FORM, kTypeForm);
    set(TidyTag_H1, kTypeH1);
    set(TidyTag_H2, kTypeH2);
    set(TidyTag_H3, kTypeH3);
    set(TidyTag_H4, kTypeH4);
    set(TidyTag_H5, kTypeH5);
    set(TidyTag_H6, kTypeH6);
    set(TidyTag_HEAD, kTypeHead);
    set(TidyTag_HR, kTypeHr);
    set(TidyTag_HTML, kTypeHtml);
    set(TidyTag_I, kTypeI);
    set(TidyTag_IMG, kTypeImg);
    set(TidyTag_INPUT, kTypeInput);
    set(TidyTag_ISINDEX, kTypeIsindex);
    set(TidyTag_KBD, kTypeKbd);
    for (TidyTagId id : {TidyTag_EMBED, TidyTag_IFRAME, TidyTag_FRAME, TidyTag_VIDEO, TidyTag_AUDIO, TidyTag_SOURCE,
                         TidyTag_TRACK, TidyTag_SCRIPT}) {
      set(id, kTypeEmbedded);
    }
    set(TidyTag_LI, kTypeLi);
    set(TidyTag_LINK, kTypeLink);
    set(TidyTag_MENU, kTypeMenu);
    set(TidyTag_META, kTypeMeta);
    set(TidyTag_OL, kTypeOl);
    set(TidyTag_OPTION, kTypeOption);
    set(TidyTag_P, kTypeP);
    set(TidyTag_PRE, kTypePre);
    set(TidyTag_SAMP, kTypeSamp);
    set(TidyTag_SELECT, kTypeSelect);
    set(TidyTag_STRONG, kTypeStrong);
    set(TidyTag_TEXTAREA, kTypeTextarea);
    set(TidyTag_TITLE, kTypeTitle);
    set(TidyTag_TT, kTypeTt);
    set(TidyTag_UL, kTypeUl);
    set(TidyTag_VAR, kTypeVar);
  }
  int32_t TypeOf(TidyTagId id) const { return id >= 0 && id < N_TIDY_TAGS ? types[id] : kTypeOther; }
};

struct AttrTable {
  std::array<int32_t, N_TIDY_ATTRIBS> numbers;
  AttrTable() {
    numbers.fill(kAttrOther);
    auto set = [this](TidyAttrId id, int32_t number) { numbers[id] = number; };
    set(TidyAttr_ACTION, kAttrAction);
    set(TidyAttr_ALIGN, kAttrAlign);
    set(TidyAttr_ALT, kAttrAlt);
    set(TidyAttr_CHECKED, kAttrChecked);
    set(TidyAttr_CLASS, kAttrClass);
    set(TidyAttr_COMPACT, kAttrCompact);
    set(TidyAttr_CONTENT, kAttrContent);
    set(TidyAttr_ENCTYPE, kAttrEnctype);
    set(TidyAttr_HREF, kAttrHref);
    set(TidyAttr_HTTP_EQUIV, kAttrHttpEquiv);
    set(TidyAttr_ID, kAttrId);
    set(TidyAttr_ISMAP, kAttrIsmap);
    set(TidyAttr_LANG, kAttrLang);
    set(TidyAttr_MAXLENGTH, kAttrMaxlength);
    set(TidyAttr_METHOD, kAttrMethod);
    set(TidyAttr_MULTIPLE, kAttrMultiple);
    set(TidyAttr_NAME, kAttrName);
    set(TidyAttr_REL, kAttrRel);
    set(TidyAttr_REV, kAttrRev);
    set(TidyAttr_ROLE, kAttrRole);
    set(TidyAttr_SELECTED, kAttrSelected);
    set(TidyAttr_SIZE, kAttrSize);
    set(TidyAttr_SRC, kAttrSrc);
    set(TidyAttr_TITLE, kAttrTitle);
    set(TidyAttr_TYPE, kAttrType);
    set(TidyAttr_USEMAP, kAttrUsemap);
    set(TidyAttr_VALUE, kAttrValue);
  }
  int32_t NumberOf(TidyAttrId id) const { return id >= 0 && id < N_TIDY_ATTRIBS ? numbers[id] : kAttrOther; }
};

const TagTable& Tags() {
  static const TagTable table;
  return table;
}

const AttrTable& Attrs() {
  static const AttrTable table;
  return table;
}

int32_t SeverityOf(TidyReportLevel level) {
  switch (level) {
    case TidyInfo: return kSeverityInfo;
    case TidyWarning:
    case TidyConfig:
    case TidyAccess: return kSeverityWarning;
    case TidyError: return kSeverityError;
    default: return kSeverityFatal;
  }
}

enum class ReadResult { Read, Failed, TooLarge };

// The component's state, one set per thread, so that threads parse side by
// side: the installed handler, the largest document, the parse in progress,
// and the memory tidy works in.
struct ThreadState {
  HTMLErrorHandler handler = nullptr;
  std::size_t maxDocumentBytes = kDefaultMaxDocumentBytes;
  std::string input;
  ReadResult read = ReadResult::Read;
  TidyPool pool;
};

ThreadState& State() {
  thread_local ThreadState state;
  return state;
}

void Report(int line, int32_t severity, const char* message) {
  HTMLErrorHandler handler = State().handler;
  if (handler == nullptr) return;
  error record;
  record.line = line;
  record.severity = severity;
  record.message = message;
  handler(&record);
}

// Tidy may run on the parse thread (see nesting_guard.h); its diagnostics are
// gathered during the parse and handed to the handler on the caller's thread
// afterwards.
struct Diagnostic {
  int line;
  int32_t severity;
  std::string message;
};

Bool TIDY_CALL OnTidyMessage(TidyMessage message) {
  TidyReportLevel level = tidyGetMessageLevel(message);
  // Summaries and footnotes talk about the run, not the document.
  if (level >= TidyDialogueSummary) return no;
  auto* sink = static_cast<std::vector<Diagnostic>*>(tidyGetAppData(tidyGetMessageDoc(message)));
  const char* text = tidyGetMessage(message);
  sink->push_back({tidyGetMessageLine(message), SeverityOf(level), text ? text : ""});
  return no;  // nothing is printed: the handler is the only reader
}

void ConfigureForParseOnly(TidyDoc doc, bool latin1) {
  SetReadingOptions(doc, latin1);
  tidySetMessageCallback(doc, OnTidyMessage);
}

// Elements and text become blocks; comments, doctypes, processing
// instructions and the like are not part of the tree the callers walk.
bool IsElement(TidyNodeType type) { return type == TidyNode_Start || type == TidyNode_StartEnd; }

// Copies tidy's tree into blocks held by one arena. Element and attribute
// names repeat throughout a page, so each distinct one is stored once.
class TreeCopier {
 public:
  TreeCopier(TidyDoc doc, bool latin1) : doc_(doc), latin1_(latin1) { tidyBufInit(&scratch_); }
  ~TreeCopier() { tidyBufFree(&scratch_); }
  TreeCopier(const TreeCopier&) = delete;
  TreeCopier& operator=(const TreeCopier&) = delete;

  // The first top-level block, or null; the arena then holds the tree.
  block* Copy();
  std::unique_ptr<TreeArena> TakeArena() { return std::move(arena_); }

 private:
  block* MakeBlock(TidyNode node);
  attribute* CopyAttributes(TidyNode node);
  char* PageText(const char* text, std::size_t length);
  // The name as stored before under the same id, else a new copy.
  template <std::size_t N>
  char* SharedName(std::array<char*, N>& seen, int id, const char* name, bool convert);

  TidyDoc doc_;
  bool latin1_;
  TidyBuffer scratch_;
  std::unique_ptr<TreeArena> arena_ = std::make_unique<TreeArena>();
  std::array<char*, N_TIDY_TAGS> tagNames_{};
  std::array<char*, N_TIDY_ATTRIBS> attrNames_{};
};

// A tidy text in the page's own encoding.
char* TreeCopier::PageText(const char* text, std::size_t length) {
  if (text == nullptr) return arena_->CopyText("", 0);
  if (!latin1_) return arena_->CopyText(text, length);
  std::string bytes = BackToLatin1(text, length);
  return arena_->CopyText(bytes.data(), bytes.size());
}

template <std::size_t N>
char* TreeCopier::SharedName(std::array<char*, N>& seen, int id, const char* name, bool convert) {
  std::size_t slot = id >= 0 && static_cast<std::size_t>(id) < N ? static_cast<std::size_t>(id) : 0;
  char* known = seen[slot];
  if (known != nullptr && std::strcmp(known, name) == 0) return known;
  std::size_t length = std::strlen(name);
  char* copy = convert ? PageText(name, length) : arena_->CopyText(name, length);
  // Only a name that reads the same in the page's encoding can stand for the
  // tidy name it is compared with next time.
  if (std::strcmp(copy, name) == 0) seen[slot] = copy;
  return copy;
}

attribute* TreeCopier::CopyAttributes(TidyNode node) {
  attribute* first = nullptr;
  attribute** tail = &first;
  for (TidyAttr attr = tidyAttrFirst(node); attr != nullptr; attr = tidyAttrNext(attr)) {
    attribute* copy = arena_->NewAttribute();
    TidyAttrId id = tidyAttrGetId(attr);
    copy->number = Attrs().NumberOf(id);
    // Tidy gives no name for an attribute made only of stray bytes.
    const char* name = tidyAttrName(attr);
    copy->name = name ? SharedName(attrNames_, id, name, true) : PageText(nullptr, 0);
    const char* value = tidyAttrValue(attr);
    copy->value = PageText(value, value ? std::strlen(value) : 0);
    *tail = copy;
    tail = &copy->next;
  }
  return first;
}

block* TreeCopier::MakeBlock(TidyNode node) {
  TidyNodeType type = tidyNodeGetType(node);
  if (type == TidyNode_Text) {
    block* text = arena_->NewBlock();
    text->blockClass = kBlockText;
    text->type = kTypeText;
    text->line = static_cast<int32_t>(tidyNodeLine(node));
    text->column = static_cast<int32_t>(tidyNodeColumn(node));
    tidyBufClear(&scratch_);
    tidyNodeGetValue(doc_, node, &scratch_);
    text->text = PageText(reinterpret_cast<const char*>(scratch_.bp), scratch_.size);
    return text;
  }
  if (!IsElement(type)) return nullptr;
  block* element = arena_->NewBlock();
  element->blockClass = kBlockElement;
  TidyTagId id = tidyNodeGetId(node);
  element->type = Tags().TypeOf(id);
  element->line = static_cast<int32_t>(tidyNodeLine(node));
  element->column = static_cast<int32_t>(tidyNodeColumn(node));
  // Tag names are kept as tidy gives them, in any encoding.
  const char* name = tidyNodeGetName(node);
  element->name = name ? SharedName(tagNames_, id, name, false) : nullptr;
  element->attrs = CopyAttributes(node);
  return element;
}

// Without recursion, so that the depth of the document never reaches the
// call stack.
block* TreeCopier::Copy() {
  struct Level {
    TidyNode next;  // next tidy node to copy at this level
    block** tail;   // where the next block of this level is linked
  };
  block* first = nullptr;
  std::vector<Level> levels;
  levels.push_back({tidyGetChild(tidyGetRoot(doc_)), &first});
  while (!levels.empty()) {
    Level& level = levels.back();
    TidyNode node = level.next;
    if (node == nullptr) {
      levels.pop_back();
      continue;
    }
    level.next = tidyGetNext(node);
    block* made = MakeBlock(node);
    if (made == nullptr) continue;
    *level.tail = made;
    level.tail = &made->next;
    if (made->blockClass == kBlockElement) {
      TidyNode child = tidyGetChild(node);
      if (child != nullptr) levels.push_back({child, &made->child});
    }
  }
  return first;
}

// Tidy picks the language of its messages for every new document unless one
// was chosen for it, and its pick sets the process's locale (setlocale),
// which no thread may do while others parse. The same pick is made once
// instead: the language of LC_MESSAGES, else of the locale, else English.
void ChooseMessageLanguageOnce() {
  static std::once_flag chosen;
  std::call_once(chosen, [] {
    for (const char* variable : {"LC_MESSAGES", "LC_ALL", "LANG"}) {
      const char* name = std::getenv(variable);
      if (name != nullptr && *name != '\0' && tidySetLanguage(name)) return;
    }
    tidySetLanguage("en");
  });
}

// The pool is the calling thread's, also when a deep page is parsed on its
// parse thread, which works only while the caller waits.
block* ParseOnThisThread(const char* data, std::size_t length, std::vector<Diagnostic>& diagnostics, TidyPool& pool) {
  ChooseMessageLanguageOnce();
  TidyDoc doc = tidyCreateWithAllocator(pool.allocator());
  tidySetAppData(doc, &diagnostics);
  bool latin1 = !IsValidUtf8(reinterpret_cast<const unsigned char*>(data), length);
  ConfigureForParseOnly(doc, latin1);
  TidyBuffer input;
  tidyBufInit(&input);
  if (length > 0) {
    // Tidy reads the attached bytes in place; it never writes them.
    tidyBufAttach(&input, reinterpret_cast<byte*>(const_cast<char*>(data)), static_cast<uint>(length));
  }
  int status = tidyParseBuffer(doc, &input);
  block* root = nullptr;
  if (status >= 0) {
    TreeCopier copier(doc, latin1);
    root = copier.Copy();
    AdoptTree(root, copier.TakeArena());
  }
  tidyBufDetach(&input);
  tidyRelease(doc);
  pool.Reset();
  return root;
}

block* ParseBuffer(const char* data, std::size_t length) {
  if (length > HTMLMaxDocumentBytes()) {
    Report(0, kSeverityFatal, "the document is too large to parse");
    return nullptr;
  }
  std::size_t depth = EstimateNestingDepth(data, length);
  if (depth > kMaxNestingDepth) {
    Report(0, kSeverityFatal, "elements are nested too deeply to parse");
    return nullptr;
  }
  if (EstimateParseBytes(data, length) > kParseMemoryBudget) {
    Report(0, kSeverityFatal, "the document has too many elements to parse");
    return nullptr;
  }
  std::vector<Diagnostic> diagnostics;
  block* root = nullptr;
  TidyPool& pool = State().pool;
  auto parse = [&] { root = ParseOnThisThread(data, length, diagnostics, pool); };
  bool ran = true;
  if (depth <= kCallerStackDepth) {
    parse();
  } else {
    ran = RunOnParseStack(parse);
  }
  if (!ran) {
    Report(0, kSeverityFatal, "no memory to parse the document");
    return nullptr;
  }
  for (const Diagnostic& diagnostic : diagnostics)
    Report(diagnostic.line, diagnostic.severity, diagnostic.message.c_str());
  return root;
}

// Reads the rest of the file: a regular file up to the size it had when the
// read began (a file still being written does not drag the read on), anything
// else up to the component's limit.
ReadResult ReadWhole(std::FILE* file, std::string& out) {
  if (file == nullptr) return ReadResult::Failed;
  const std::size_t maxBytes = HTMLMaxDocumentBytes();
  std::size_t limit = maxBytes + 1;
  struct stat status {};
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
    long position = std::ftell(file);
    std::size_t remaining = static_cast<std::size_t>(status.st_size);
    if (position > 0) remaining -= std::min(remaining, static_cast<std::size_t>(position));
    if (remaining > maxBytes) return ReadResult::TooLarge;
    limit = remaining;
    out.reserve(out.size() + remaining);
  }
  char chunk[65536];
  std::size_t got;
  while (out.size() < limit && (got = std::fread(chunk, 1, std::min(sizeof chunk, limit - out.size()), file)) > 0) {
    out.append(chunk, got);
  }
  if (std::ferror(file) != 0) return ReadResult::Failed;
  return out.size() > maxBytes ? ReadResult::TooLarge : ReadResult::Read;
}

}  // namespace

void HTMLSetMaxDocumentBytes(std::size_t bytes) {
  State().maxDocumentBytes = bytes == 0 ? kDefaultMaxDocumentBytes : std::min(bytes, kMaxDocumentBytes);
}

std::size_t HTMLMaxDocumentBytes() { return State().maxDocumentBytes; }

void HTMLSetKeptParseBytes(std::size_t bytes) { State().pool.SetKeptBytes(bytes); }

std::size_t HTMLKeptParseBytes() { return State().pool.keptBytes(); }

HTMLErrorHandler HTMLSetErrorHand(HTMLErrorHandler handler) {
  HTMLErrorHandler previous = State().handler;
  State().handler = handler;
  return previous;
}

void HTMLParseBegin() {
  ThreadState& state = State();
  state.input.clear();
  state.read = ReadResult::Read;
}

void HTMLParseDo(std::FILE* file) {
  ThreadState& state = State();
  ReadResult result = ReadWhole(file, state.input);
  if (state.read == ReadResult::Read) state.read = result;
}

block* HTMLParseEnd() {
  ThreadState& state = State();
  std::string input;
  input.swap(state.input);
  ReadResult read = state.read;
  state.read = ReadResult::Read;
  if (read == ReadResult::Failed) {
    Report(0, kSeverityFatal, "the document could not be read");
    return nullptr;
  }
  if (read == ReadResult::TooLarge) {
    Report(0, kSeverityFatal, "the document is too large to parse");
    return nullptr;
  }
  return ParseBuffer(input.data(), input.size());
}

block* HTMLParseText(const char* text, std::size_t length) { return ParseBuffer(text, length); }

const char* HTMLGetAttr(const block* element, const char* name) {
  if (element == nullptr || name == nullptr) return nullptr;
  for (const attribute* attr = element->attrs; attr != nullptr; attr = attr->next) {
    if (attr->name != nullptr && strcasecmp(attr->name, name) == 0) return attr->value;
  }
  return nullptr;
}

void HTMLFreeTree(block* root) {
  if (root == nullptr || FreeAdoptedTree(root)) return;
  // A tree built by hand. Iterative: each block's children are spliced in front of its siblings
  // before it is freed, so any depth frees in constant stack.
  std::vector<block*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    block* current = pending.back();
    pending.pop_back();
    if (current->next != nullptr) pending.push_back(current->next);
    if (current->child != nullptr) pending.push_back(current->child);
    for (attribute* attr = current->attrs; attr != nullptr;) {
      attribute* next = attr->next;
      std::free(attr->name);
      std::free(attr->value);
      delete attr;
      attr = next;
    }
    std::free(current->text);
    std::free(current->name);
    delete current;
  }
}

CHTMLerr::~CHTMLerr() {
  std::free(message_);
  // Free the rest of the chain iteratively: a document may carry many thousands.
  CHTMLerr* rest = next_;
  while (rest != nullptr) {
    CHTMLerr* following = rest->next_;
    rest->next_ = nullptr;
    delete rest;
    rest = following;
  }
}

void CHTMLerr::SetMessage(const char* text) {
  std::free(message_);
  message_ = CopyText(text);
}

void CHTMLerr::SetNextError(CHTMLerr* record) { next_ = record; }

CHTMLerr* CHTMLerr::Dup() const {
  CHTMLerr* head = nullptr;
  CHTMLerr** tail = &head;
  for (const CHTMLerr* source = this; source != nullptr; source = source->next_) {
    auto* copy = new CHTMLerr;
    copy->SetMessage(source->message_);
    copy->line_ = source->line_;
    copy->severity_ = source->severity_;
    *tail = copy;
    tail = &copy->next_;
  }
  return head;
}

}  // namespace corvane::parser
