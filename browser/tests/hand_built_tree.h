// Trees built by hand for the row and view tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sitemodel/node.h"

namespace corvane::browser::testing {

// A child labelled `label` whose node is current: examined, no local file.
inline sitemodel::CNode& Kid(sitemodel::CNode& parent, const std::string& label, uint32_t flags = 0,
                             sitemodel::NodeKind kind = sitemodel::NodeKind::Html) {
  auto node = std::make_unique<sitemodel::CNode>();
  node->SetLabel(label);
  node->AddFlags(flags);
  node->SetKind(kind);
  node->SetExamined(true);
  return parent.AppendChild(std::move(node));
}

}  // namespace corvane::browser::testing
