// What other parts of the program do with a row's node: the program fills
// one table at start and gives each tree document a copy; a document whose
// table lacks an action keeps that command greyed.
#pragma once

#include <functional>

namespace corvane::sitemodel {
class CNode;
}  // namespace corvane::sitemodel

namespace corvane::browser {

class CArborView;

struct ViewActions {
  std::function<void(CArborView&, sitemodel::CNode&)> open;                  // Open, Enter, double click
  std::function<void(CArborView&, sitemodel::CNode*, int page)> properties;  // page: 32768, 32769, 32770, 32787
  std::function<void(CArborView&, sitemodel::CNode&)> browserPreview;
  std::function<void(CArborView&, sitemodel::CNode*)> wizards;
};

}  // namespace corvane::browser
