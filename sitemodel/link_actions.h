// What a parsed page does to its node, as a list: one child per link, a BASE
// that moves the page's own URL, the title. Collected from the tree on any
// thread, replayed on the node in document order, so that a BASE half-way
// down the page still moves only the links after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parser/html_parser.h"
#include "sitemodel/node.h"

namespace corvane::sitemodel {

struct LinkAction {
  enum class Kind : uint8_t {
    AddChild,   // a child for `url`, labelled `text`, with `method` and `childFlags`
    ApplyBase,  // the node's own URL parts taken from `url` (a BASE "href")
    SetTitle,   // the node's title becomes `text`
  };
  Kind kind = Kind::AddChild;
  std::string url;
  std::optional<std::string> text;    // none: no label, or no title
  std::optional<std::string> method;  // a FORM's "method"
  uint32_t childFlags = 0;            // kFlagInlined, kFlagMapped
  bool operator==(const LinkAction&) const = default;
};

using LinkActions = std::vector<LinkAction>;

// The actions of the tree under `root` (and its following siblings), in
// document order. Reads only the tree: safe on any thread.
LinkActions CollectLinkActions(const block* root);

// Replays the actions on the node, in order: AddChild, ParseUrl and
// ComposeUrl for a BASE, SetTitle.
void ApplyLinkActions(CNode& node, const LinkActions& actions);

}  // namespace corvane::sitemodel
