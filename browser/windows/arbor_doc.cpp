#include "browser/windows/arbor_doc.h"

#include <algorithm>

#include "sitemodel/app_state.h"
#include "sitemodel/node.h"

#if __has_include("browser/windows/arbor_view.h")
#include "browser/windows/arbor_view.h"
#define CORVANE_HAVE_ARBOR_VIEW 1
#endif

namespace corvane {

CArborDoc::CArborDoc(CNode* root, bool ownsRoot) : root_(root), ownsRoot_(ownsRoot) {}

CArborDoc::~CArborDoc() {
  if (ownsRoot_) delete root_;
}

void CArborDoc::AddView(CArborView* view) {
  if (view != nullptr && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CArborDoc::RemoveView(CArborView* view) { std::erase(views_, view); }

void CArborDoc::ScheduleRefreshAll() {
#ifdef CORVANE_HAVE_ARBOR_VIEW
  for (CArborView* view : views_) view->ScheduleRefresh();
#endif
}

bool CArborDoc::CanCloseFrame() const { return !App().busy; }

}  // namespace corvane
