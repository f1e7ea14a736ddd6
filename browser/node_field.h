// Which text of a node a view shows or a search looks at.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

enum class NodeField : int32_t { Hyperlink = 0, FileName = 1, Title = 2, Label = 3, Url = 4 };

// The node's text for the field; null when the node has none.
const char* NodeFieldText(const sitemodel::CNode& node, NodeField field);

// The text a row shows: the field's text, or "[none]" when it is missing or empty.
std::string_view RowText(const sitemodel::CNode& node, NodeField field);

}  // namespace corvane::browser
