// What the report does ahead of its walk with the engine's own steps: a
// local HTML document is read and parsed on a worker.
#include <algorithm>
#include <optional>
#include <string>

#include "browser/report_prefetch.h"
#include "sitemodel/app_state.h"
#include "sitemodel/mapping.h"
#include "sitemodel/node.h"
#include "sitemodel/prepared.h"

namespace corvane::browser {

namespace {

using sitemodel::ExaminationSettings;
using sitemodel::PreparedAnswer;
using sitemodel::PreparedAnswerScope;
using sitemodel::PreparedDocument;

// The answer offered to the engine while its node is made current.
class OfferedAnswer {
 public:
  void Offer(PreparedAnswer answer) { scope_.emplace(std::move(answer)); }
  void Withdraw() { scope_.reset(); }

 private:
  std::optional<PreparedAnswerScope> scope_;
};

// A local HTML document, read and parsed ahead.
class LocalDocument : public PreparedLink {
 public:
  LocalDocument(std::string localFile, uint64_t bytes, const ExaminationSettings& settings)
      : localFile_(std::move(localFile)), bytes_(bytes), settings_(settings) {}
  PrefetchLane lane() const override { return PrefetchLane::Read; }
  std::string server() const override { return {}; }
  uint64_t bytes() const override { return bytes_; }
  PrefetchStep Prepare(const std::atomic<bool>& cancelled) override {
    if (!cancelled.load()) document_ = sitemodel::PrepareDocument(localFile_, settings_);
    return {};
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
  OfferedAnswer offered_;
};

// Decides with the engine's own mapping: a link the walk will parse is one
// of this server that maps to an HTML file.
class EnginePlanner : public LinkPlanner {
 public:
  explicit EnginePlanner(bool anchors) : settings_(sitemodel::ReadExaminationSettings()) {
    settings_.collectAnchors = anchors;
  }

  std::unique_ptr<PreparedLink> Plan(CNode& link) override {
    if (!IsLocalUrl(link)) return nullptr;
    MapLocal(link);
    if (link.kind() != NodeKind::Html || link.localFile() == nullptr || link.HasFlag(kFlagBroken) ||
        link.HasFlag(kFlagNotVerified)) {
      return nullptr;
    }
    const uint64_t bytes = static_cast<uint64_t>(std::max<int32_t>(link.fileStatus().size, 0));
    return std::make_unique<LocalDocument>(link.localFile(), std::min<uint64_t>(bytes, settings_.maxDocumentBytes),
                                           settings_);
  }

  bool RemoteChecking() const override { return App().remoteChecking; }

 private:
  ExaminationSettings settings_;  // read once; the workers only read it
};

}  // namespace

std::unique_ptr<LinkPlanner> MakeEnginePlanner(bool anchors) { return std::make_unique<EnginePlanner>(anchors); }

}  // namespace corvane::browser
