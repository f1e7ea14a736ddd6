// What the report does ahead of its walk with the engine's own steps: a
// local HTML document is read and parsed on a worker, a link to another
// server fetched on a worker into the workers' folder.
#include <algorithm>
#include <optional>
#include <string>

#include "browser/report_prefetch.h"
#include "platform/ascii_case.h"
#include "sitemodel/app_state.h"
#include "sitemodel/link_selection.h"
#include "sitemodel/mapping.h"
#include "sitemodel/node.h"
#include "sitemodel/prepared.h"
#include "sitemodel/remote_cache.h"
#include "sitemodel/remote_fetch.h"
#include "sitemodel/session.h"
#include "sitemodel/temp_file.h"
#include "sitemodel/tls_session.h"

namespace corvane::browser {

namespace {

using sitemodel::App;
using sitemodel::ExaminationSettings;
using sitemodel::IsLocalUrl;
using sitemodel::kFlagNotVerified;
using sitemodel::MapLocal;
using sitemodel::NodeKind;
using sitemodel::PreparedAnswer;
using sitemodel::PreparedAnswerScope;
using sitemodel::PreparedDocument;
using sitemodel::PreparedFetch;
using sitemodel::RemoteFetcher;
using sitemodel::RemoteTarget;
using sitemodel::WorkerCopyFolder;

// The answer offered to the engine while its node is made current.
class OfferedAnswer {
 public:
  void Offer(PreparedAnswer answer) { scope_.emplace(std::move(answer)); }
  void Withdraw() { scope_.reset(); }

 private:
  std::optional<PreparedAnswerScope> scope_;
};

// What a parsed document holds while it waits for the walk.
uint64_t HeldBy(const PreparedDocument& document) {
  uint64_t bytes = sizeof document + document.localFile.capacity() + document.actions.heldBytes();
  for (const auto& diagnostic : document.diagnostics) bytes += sizeof diagnostic + diagnostic.message.capacity();
  if (document.anchors) {
    for (const std::string& anchor : *document.anchors) bytes += sizeof anchor + anchor.capacity();
  }
  return bytes;
}

// A local HTML document, read and parsed ahead.
class LocalDocument : public PreparedLink {
 public:
  LocalDocument(std::string localFile, uint64_t bytes, const ExaminationSettings& settings)
      : localFile_(std::move(localFile)), bytes_(bytes), settings_(settings) {}
  PrefetchLane lane() const override { return PrefetchLane::Read; }
  std::string server() const override { return {}; }
  uint64_t bytes() const override { return bytes_; }
  PrefetchStep Prepare(const std::atomic<bool>& cancelled) override {
    if (!cancelled.load()) {
      document_ = sitemodel::PrepareDocument(localFile_, settings_);
      held_ = HeldBy(*document_);
    }
    return {};
  }
  uint64_t heldBytes() const override { return held_; }
  const sitemodel::LinkActions* links() const override {
    return document_ && document_->parsed ? &document_->actions : nullptr;
  }
  void Offer(const CNode& node) override {
    PreparedAnswer answer;
    answer.node = &node;
    answer.document = std::move(document_);
    offered_.Offer(std::move(answer));
  }
  void Withdraw() override { offered_.Withdraw(); }

 private:
  std::string localFile_;
  uint64_t bytes_;
  const ExaminationSettings& settings_;
  std::optional<PreparedDocument> document_;
  uint64_t held_ = 0;
  OfferedAnswer offered_;
};

// Another server's document, fetched ahead. Each fetch thread keeps one
// fetcher (its network context) for the walk; their secure links share the
// planner's TLS settings, so the CA store is read once, not once a thread.
class RemotePage : public PreparedLink {
 public:
  RemotePage(RemoteTarget target, std::string server, const ExaminationSettings& settings, WorkerCopyFolder& copies,
             sitemodel::TlsContext& tls, bool (*stopped)())
      : target_(std::move(target)),
        server_(std::move(server)),
        settings_(settings),
        copies_(copies),
        tls_(tls),
        stopped_(stopped) {}
  PrefetchLane lane() const override { return PrefetchLane::Fetch; }
  std::string server() const override { return server_; }
  uint64_t bytes() const override { return 0; }
  PrefetchStep Prepare(const std::atomic<bool>& cancelled) override {
    thread_local std::unique_ptr<RemoteFetcher> fetcher;
    if (!fetcher) fetcher = std::make_unique<RemoteFetcher>(copies_, stopped_, &tls_);
    fetch_ = fetcher->Fetch(target_, settings_, &cancelled);
    return {};
  }
  void Offer(const CNode& node) override {
    PreparedAnswer answer;
    answer.node = &node;
    // An answer cut short is no answer: the walk fetches in place.
    if (fetch_ && fetch_->complete) answer.fetch = std::move(fetch_);
    offered_.Offer(std::move(answer));
  }
  void Withdraw() override { offered_.Withdraw(); }

 private:
  RemoteTarget target_;
  std::string server_;
  const ExaminationSettings& settings_;
  WorkerCopyFolder& copies_;
  sitemodel::TlsContext& tls_;
  bool (*stopped_)();
  std::optional<PreparedFetch> fetch_;
  OfferedAnswer offered_;
};

// Decides with the engine's own mapping: a link the walk will parse is one
// of this server that maps to an HTML file.
class EnginePlanner : public LinkPlanner {
 public:
  EnginePlanner(const sitemodel::Session& session, bool anchors, bool (*stopped)())
      : session_(session), settings_(sitemodel::ReadExaminationSettings(session)), stopped_(stopped) {
    settings_.collectAnchors = anchors;
  }

  std::unique_ptr<PreparedLink> Plan(UpcomingLink& link, bool documents) override {
    // What the walk leaves unchecked is not worked on ahead either.
    if (sitemodel::LinkExcluded(session_, link.url)) return nullptr;
    if (!IsLocalUrl(link.url)) return PlanRemote(link);
    if (!documents) return nullptr;
    const sitemodel::LocalMapping mapped = MapLocal(link.url, link.hyperlink.view(), link.flags);
    mapped.SettleFile(link.url);
    if (!mapped.found || (link.flags & kFlagNotVerified) != 0 || mapped.Kind(link.url, link.flags) != NodeKind::Html) {
      return nullptr;
    }
    const uint64_t bytes = static_cast<uint64_t>(std::max<int32_t>(mapped.found->size, 0));
    return std::make_unique<LocalDocument>(mapped.localFile, std::min<uint64_t>(bytes, settings_.maxDocumentBytes),
                                           settings_);
  }

  bool RemoteChecking() const override { return session_.remoteChecking; }
  uint64_t SmallestDocumentAhead() const override { return kSmallestDocumentAhead; }

 private:
  // As LocateExternal decides: "http", and "https" while secure links are
  // checked, while remote checking is on.
  std::unique_ptr<PreparedLink> PlanRemote(const UpcomingLink& link) {
    const std::string_view scheme = link.url.scheme() != nullptr ? link.url.scheme() : "";
    const bool checked = EqualsNoCase(scheme, "http") || (EqualsNoCase(scheme, "https") && settings_.checkSecureLinks);
    if (!checked || !session_.remoteChecking || !copies_.valid()) return nullptr;
    // The walk takes it from the cache kept between runs.
    if (sitemodel::HasCachedResult(session_, link.url)) return nullptr;
    // One server in any letter case: one limit on its connections.
    std::string server = AsciiLower(link.url.host() != nullptr ? link.url.host() : "");
    server += ":" + std::to_string(link.url.port());
    RemoteTarget target;
    target.url = link.url;
    if (link.method.present()) target.method = std::string(link.method.view());
    return std::make_unique<RemotePage>(std::move(target), std::move(server), settings_, copies_, tls_, stopped_);
  }

  const sitemodel::Session& session_;
  ExaminationSettings settings_;  // read once; the workers only read it
  bool (*stopped_)();
  // The workers' copies until the walk names them; goes after every answer.
  WorkerCopyFolder copies_;
  // The fetch threads' TLS settings and CA store, made when the first
  // secure link needs them.
  sitemodel::TlsContext tls_;
};

}  // namespace

std::unique_ptr<LinkPlanner> MakeEnginePlanner(const sitemodel::Session& session, bool anchors, bool (*stopped)()) {
  return std::make_unique<EnginePlanner>(session, anchors, stopped);
}

}  // namespace corvane::browser
