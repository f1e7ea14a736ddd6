/*
 * Ties the root of one tree to its views and to the watchers of its directories. A watcher reports
 * on its own thread; the report is queued to the main thread, where it is dropped if the document
 * is gone, and otherwise marks each view for a refresh. The views do the refreshing themselves,
 * when they are next drawn.
 */
#include "browser/windows/arbor_doc.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "browser/directory_watcher.h"
#include "browser/tree_rows.h"
#include "browser/windows/arbor_view.h"
#include "sitemodel/app_state.h"
#include "sitemodel/node.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

CArborDoc::CArborDoc(Session& session, CNode* root, bool ownsRoot)
    : session_(session), root_(root), ownsRoot_(ownsRoot), alive_(std::make_shared<CArborDoc*>(this)) {}

CArborDoc::~CArborDoc() {
  // Woken and joined now: no watcher outlives its document.
  alive_.reset();
  watchers_.clear();
  // Last, after the watchers have ended; a root the document does not own is left to its owner.
  if (ownsRoot_) delete root_;
}

void CArborDoc::StartWatchers(const reg::RegKey& serverKey, std::function<void()> limitReached) {
  // Shared, because the callbacks of all the watchers use the one function.
  auto limit = std::make_shared<std::function<void()>>(std::move(limitReached));
  for (std::string& directory : DocMapDirectories(serverKey)) {
    // Directories past the cap stay unwatched, in the order DocMapDirectories gives them.
    if (watchers_.size() >= kMaxWatchersPerDocument) break;
    std::weak_ptr<CArborDoc*> alive = alive_;
    // Set before the thread starts; read only while the document lives.
    auto record = std::make_shared<DirectoryWatcher*>(nullptr);
    DirectoryWatcher::Callbacks callbacks;
    // On the watcher's thread: hand the change to the main thread.
    callbacks.changed = [alive, record] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [alive, record] {
            std::shared_ptr<CArborDoc*> doc = alive.lock();
            // The document is tested first: it owns the watcher that record points to, so that
            // pointer holds only while the document lives.
            if (!doc || !(*record)->Linked()) return;
            (*record)->Acknowledge();
            (*doc)->ScheduleRefreshAll();
          },
          Qt::QueuedConnection);
    };
    callbacks.limitReached = [alive, limit] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [alive, limit] {
            // The function may be empty, as it is by default in StartWatchers.
            if (alive.lock() && *limit) (*limit)();
          },
          Qt::QueuedConnection);
    };
    auto watcher = std::make_unique<DirectoryWatcher>(std::move(directory), std::move(callbacks));
    *record = watcher.get();
    watcher->Start();
    watchers_.push_back(std::move(watcher));
  }
}

void CArborDoc::AddView(CArborView* view) {
  // Null and a view already listed are ignored, so a view gets one refresh call per change.
  if (view != nullptr && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CArborDoc::RemoveView(CArborView* view) { std::erase(views_, view); }

void CArborDoc::ScheduleRefreshAll() {
  for (CArborView* view : views_) view->ScheduleRefresh();
}

// A refresh dispatches events too and walks the list its window owns.
bool CArborDoc::CanCloseFrame() const { return !App().busy && !TreeWorkScope::Running(); }

}  // namespace corvane::browser
