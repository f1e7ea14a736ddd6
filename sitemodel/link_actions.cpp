#include "sitemodel/link_actions.h"

#include "parser/html_parser.h"
#include "platform/ascii_case.h"
#include "sitemodel/expand.h"
#include "sitemodel/node.h"

namespace corvane::sitemodel {

namespace {

// All text inside `element`, joined in document order; walked with a stack
// of its own so deep markup cannot exhaust the call stack.
std::optional<std::string> JoinedText(const block* element) {
  std::string text;
  bool any = false;
  std::vector<const block*> pending;
  if (element->child != nullptr) pending.push_back(element->child);
  while (!pending.empty()) {
    const block* b = pending.back();
    pending.pop_back();
    if (b->next != nullptr) pending.push_back(b->next);
    if (b->blockClass == kBlockText && b->text != nullptr) {
      text += b->text;
      any = true;
    }
    if (b->child != nullptr) pending.push_back(b->child);
  }
  if (!any || text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> OptionalAttr(const block* element, const char* name) {
  const char* value = HTMLGetAttr(element, name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The "value" of a form's first direct INPUT child of type submit.
std::optional<std::string> SubmitLabel(const block* form) {
  for (const block* b = form->child; b != nullptr; b = b->next) {
    if (b->blockClass != kBlockElement || b->type != kTypeInput) continue;
    const char* type = HTMLGetAttr(b, "type");
    if (type != nullptr && EqualsNoCase(type, "submit")) return OptionalAttr(b, "value");
  }
  return std::nullopt;
}

LinkAction Child(const char* url, std::optional<std::string> label, uint32_t flags = 0) {
  LinkAction action;
  action.kind = LinkAction::Kind::AddChild;
  action.url = url;
  action.text = std::move(label);
  action.childFlags = flags;
  return action;
}

void CollectFromElement(const block* element, LinkActions& out) {
  switch (element->type) {
    case kTypeA:
      if (const char* href = HTMLGetAttr(element, "href")) out.push_back(Child(href, JoinedText(element)));
      return;
    case kTypeBase:
      if (const char* href = HTMLGetAttr(element, "href")) {
        LinkAction base;
        base.kind = LinkAction::Kind::ApplyBase;
        base.url = href;
        out.push_back(std::move(base));
      }
      return;
    case kTypeForm:
      if (const char* action = HTMLGetAttr(element, "action")) {
        LinkAction child = Child(action, SubmitLabel(element));
        child.method = OptionalAttr(element, "method");
        out.push_back(std::move(child));
      }
      return;
    case kTypeImg:
    case kTypeEmbedded:
      if (const char* src = HTMLGetAttr(element, "src")) {
        uint32_t flags = kFlagInlined;
        if (HTMLGetAttr(element, "ISMAP") != nullptr) flags |= kFlagMapped;
        out.push_back(Child(src, OptionalAttr(element, "alt"), flags));
      }
      return;
    case kTypeInput: {
      const char* type = HTMLGetAttr(element, "type");
      const char* src = HTMLGetAttr(element, "src");
      if (type != nullptr && EqualsNoCase(type, "image") && src != nullptr) {
        out.push_back(Child(src, OptionalAttr(element, "value"), kFlagMapped));
      }
      return;
    }
    case kTypeTitle: {
      LinkAction title;
      title.kind = LinkAction::Kind::SetTitle;
      title.text = JoinedText(element);
      out.push_back(std::move(title));
      return;
    }
    default:
      if (const char* href = HTMLGetAttr(element, "href")) out.push_back(Child(href, OptionalAttr(element, "role")));
      return;
  }
}

SharedText TextOf(const std::optional<std::string>& text) { return text ? SharedText(*text) : SharedText(); }

}  // namespace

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
  return actions;
}

void ApplyLinkActions(CNode& node, const LinkActions& actions) {
  for (const LinkAction& action : actions) {
    switch (action.kind) {
      case LinkAction::Kind::AddChild: {
        CNode& child = AddChild(node, action.url, TextOf(action.text));
        if (action.childFlags != 0) child.AddFlags(action.childFlags);
        if (action.method) child.SetMethod(*action.method);
        break;
      }
      case LinkAction::Kind::ApplyBase:
        // Later relative links resolve against the new parts.
        node.ParseUrl(action.url, nullptr);
        node.ComposeUrl();
        break;
      case LinkAction::Kind::SetTitle:
        node.SetTitle(TextOf(action.text));
        break;
    }
  }
}

}  // namespace corvane::sitemodel
