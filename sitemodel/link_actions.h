// What a parsed page does to its node, as a list: one child per link, a BASE
// that moves the page's own URL, the title. Collected from the tree on any
// thread, replayed on the node in document order, so that a BASE half-way
// down the page still moves only the links after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/html_parser.h"
#include "sitemodel/node.h"

namespace corvane::sitemodel {

// One action as it is read back; its texts are views into the list it came
// from (or, while it is being added, into whatever holds them).
struct LinkAction {
  enum class Kind : uint8_t {
    AddChild,   // a child for `url`, labelled `text`, with `method` and `childFlags`
    ApplyBase,  // the node's own URL parts taken from `url` (a BASE "href")
    SetTitle,   // the node's title becomes `text`
  };
  Kind kind = Kind::AddChild;
  std::string_view url;
  std::optional<std::string_view> text;    // none: no label, or no title
  std::optional<std::string_view> method;  // a FORM's "method"
  uint32_t childFlags = 0;                 // kFlagInlined, kFlagMapped
  uint32_t line = 0;                       // AddChild: where the element stands (0: unknown)
  uint32_t column = 0;
  bool operator==(const LinkAction&) const = default;
};

// The actions of one document in order, their texts laid end to end in one
// buffer: a page of thousands of links is handed over in two allocations.
class LinkActions {
 public:
  // Copies the action's texts.
  void Add(const LinkAction& action);
  std::size_t size() const { return actions_.size(); }
  bool empty() const { return actions_.empty(); }
  // Valid while the list lives and is not added to.
  LinkAction operator[](std::size_t index) const;
  // Gives back what growing left over, once the list is complete.
  void ShrinkToFit();
  // Bytes held (for the memory figures of the report's look-ahead).
  std::size_t heldBytes() const { return texts_.capacity() + actions_.capacity() * sizeof(Stored); }
  bool operator==(const LinkActions& other) const;

 private:
  struct Text {
    std::size_t offset = 0;
    uint32_t length = 0;
    bool present = false;
  };
  struct Stored {
    LinkAction::Kind kind;
    uint32_t childFlags;
    uint32_t line;
    uint32_t column;
    Text url;
    Text text;
    Text method;
  };
  Text Keep(std::optional<std::string_view> text);
  std::optional<std::string_view> View(const Text& text) const;

  std::string texts_;
  std::vector<Stored> actions_;
};

// The actions of the tree under `root` (and its following siblings), in
// document order. Reads only the tree: safe on any thread.
LinkActions CollectLinkActions(const parser::block* root);

// Replays the actions on the node, in order: AddChild (with the child's
// place in the document), ParseUrl and
// ComposeUrl for a BASE, SetTitle.
void ApplyLinkActions(CNode& node, const LinkActions& actions);

}  // namespace corvane::sitemodel
