#include "sitemodel/link_actions.h"

#include <algorithm>

#include "parser/html_parser.h"
#include "platform/ascii_case.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

// All text inside `element`, joined in document order; walked with a stack
// of its own so deep markup cannot exhaust the call stack.
std::optional<std::string> JoinedText(const block* element) {
  std::string text;
  bool any = false;
  std::vector<const block*> pending;
  // Starting at the child keeps the element's own following siblings out of the text.
  if (element->child != nullptr) pending.push_back(element->child);
  while (!pending.empty()) {
    const block* b = pending.back();
    pending.pop_back();
    // The sibling is pushed before the child, so the child is popped first: "a", a nested "b",
    // then "c" join to "abc".
    if (b->next != nullptr) pending.push_back(b->next);
    if (b->blockClass == kBlockText && b->text != nullptr) {
      text += b->text;
      any = true;
    }
    if (b->child != nullptr) pending.push_back(b->child);
  }
  // A link around nothing but an image has no text, and so no label rather than an empty one.
  if (!any || text.empty()) return std::nullopt;
  return text;
}

// Keeps a missing attribute (none) apart from one that is present but empty.
std::optional<std::string_view> OptionalAttr(const block* element, const char* name) {
  const char* value = HTMLGetAttr(element, name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// The "value" of a form's first direct INPUT child of type submit.
std::optional<std::string_view> SubmitLabel(const block* form) {
  for (const block* b = form->child; b != nullptr; b = b->next) {
    if (b->blockClass != kBlockElement || b->type != kTypeInput) continue;
    const char* type = HTMLGetAttr(b, "type");
    // The first submit button decides, even when it has no "value"; later ones are not tried.
    if (type != nullptr && EqualsNoCase(type, "submit")) return OptionalAttr(b, "value");
  }
  return std::nullopt;
}

void AddChildAction(LinkActions& out, const block* element, const char* url, std::optional<std::string_view> label,
                    uint32_t flags = 0, const char* method = nullptr) {
  LinkAction action;
  action.kind = LinkAction::Kind::AddChild;
  action.line = static_cast<uint32_t>(std::max(element->line, 0));
  action.column = static_cast<uint32_t>(std::max(element->column, 0));
  action.url = url;
  action.text = label;
  if (method != nullptr) action.method = method;
  action.childFlags = flags;
  out.Add(action);
}

void CollectFromElement(const block* element, LinkActions& out) {
  switch (element->type) {
    case kTypeA:
      if (const char* href = HTMLGetAttr(element, "href")) AddChildAction(out, element, href, JoinedText(element));
      return;
    case kTypeBase:
      if (const char* href = HTMLGetAttr(element, "href")) {
        LinkAction base;
        base.kind = LinkAction::Kind::ApplyBase;
        base.url = href;
        out.Add(base);
      }
      return;
    case kTypeForm:
      if (const char* action = HTMLGetAttr(element, "action")) {
        AddChildAction(out, element, action, SubmitLabel(element), 0, HTMLGetAttr(element, "method"));
      }
      return;
    case kTypeImg:
    case kTypeEmbedded:
      if (const char* src = HTMLGetAttr(element, "src")) {
        uint32_t flags = kFlagInlined;
        if (HTMLGetAttr(element, "ISMAP") != nullptr) flags |= kFlagMapped;
        AddChildAction(out, element, src, OptionalAttr(element, "alt"), flags);
      }
      return;
    case kTypeInput: {
      const char* type = HTMLGetAttr(element, "type");
      const char* src = HTMLGetAttr(element, "src");
      if (type != nullptr && EqualsNoCase(type, "image") && src != nullptr) {
        AddChildAction(out, element, src, OptionalAttr(element, "value"), kFlagMapped);
      }
      return;
    }
    case kTypeTitle: {
      LinkAction title;
      title.kind = LinkAction::Kind::SetTitle;
      std::optional<std::string> text = JoinedText(element);
      if (text) title.text = *text;
      out.Add(title);
      return;
    }
    default:
      if (const char* href = HTMLGetAttr(element, "href"))
        AddChildAction(out, element, href, OptionalAttr(element, "role"));
      return;
  }
}

SharedText TextOf(const std::optional<std::string_view>& text) { return text ? SharedText(*text) : SharedText(); }

}  // namespace

// Remembers an offset, not a pointer, because a growing texts_ may move its buffer. An empty text
// is kept as present with length 0, so it reads back as empty and not as none.
LinkActions::Text LinkActions::Keep(std::optional<std::string_view> text) {
  Text kept;
  if (!text) return kept;
  kept.present = true;
  kept.offset = texts_.size();
  kept.length = static_cast<uint32_t>(text->size());  // a text is part of a document, far below 4 GiB
  texts_.append(*text);
  return kept;
}

std::optional<std::string_view> LinkActions::View(const Text& text) const {
  if (!text.present) return std::nullopt;
  return std::string_view(texts_).substr(text.offset, text.length);
}

void LinkActions::Add(const LinkAction& action) {
  Stored stored{};
  stored.kind = action.kind;
  stored.childFlags = action.childFlags;
  stored.line = action.line;
  stored.column = action.column;
  stored.url = Keep(action.url);
  stored.text = Keep(action.text);
  stored.method = Keep(action.method);
  actions_.push_back(stored);
}

LinkAction LinkActions::operator[](std::size_t index) const {
  const Stored& stored = actions_[index];
  LinkAction action;
  action.kind = stored.kind;
  action.childFlags = stored.childFlags;
  action.line = stored.line;
  action.column = stored.column;
  action.url = View(stored.url).value_or(std::string_view());
  action.text = View(stored.text);
  action.method = View(stored.method);
  return action;
}

void LinkActions::ShrinkToFit() {
  texts_.shrink_to_fit();
  actions_.shrink_to_fit();
}

// Compares the actions as read back, so spare capacity plays no part.
bool LinkActions::operator==(const LinkActions& other) const {
  if (size() != other.size()) return false;
  for (std::size_t i = 0; i < size(); ++i) {
    if (!((*this)[i] == other[i])) return false;
  }
  return true;
}

LinkActions CollectLinkActions(const block* root) {
  LinkActions actions;
  // Pre-order with an explicit stack: markup nested 100,000 deep is walked
  // without recursion. A block's following sibling waits below its children.
  std::vector<const block*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    const block* b = pending.back();
    pending.pop_back();
    if (b->blockClass == kBlockElement) CollectFromElement(b, actions);
    if (b->next != nullptr) pending.push_back(b->next);
    if (b->child != nullptr) pending.push_back(b->child);
  }
  actions.ShrinkToFit();
  return actions;
}

void ApplyLinkActions(CNode& node, const LinkActions& actions) {
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const LinkAction action = actions[i];
    switch (action.kind) {
      case LinkAction::Kind::AddChild: {
        CNode& child = AddChild(node, action.url, TextOf(action.text));
        child.SetPosition(action.line, action.column);
        if (action.childFlags != 0) child.AddFlags(action.childFlags);
        if (action.method) child.SetMethod(SharedText(*action.method));
        break;
      }
      case LinkAction::Kind::ApplyBase:
        // Later relative links resolve against the new parts; a relative
        // BASE resolves against the page's own URL first.
        node.ApplyBase(action.url);
        break;
      case LinkAction::Kind::SetTitle: node.SetTitle(TextOf(action.text)); break;
    }
  }
}

}  // namespace corvane::sitemodel
