#include "sitemodel/prepared.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "parser/html_parser.h"
#include "platform/registry.h"
#include "sitemodel/anchors.h"
#include "sitemodel/app_state.h"
#include "sitemodel/expand.h"
#include "sitemodel/http_fetch.h"
#include "sitemodel/node.h"
#include "sitemodel/server_config.h"
#include "sitemodel/session.h"

namespace corvane::sitemodel {

using namespace corvane::parser;

namespace {

// What a worker's parser keeps between documents: workers parse side by
// side, and each keeping the main thread's share would multiply it.
constexpr std::size_t kWorkerKeptParseBytes = std::size_t{512} << 10;

FileIdentity IdentityOf(const struct stat& status) {
  FileIdentity identity;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified = status.st_mtim;
  return identity;
}

// The diagnostics of the parse PrepareDocument runs on this thread.
std::vector<ParserDiagnostic>*& DiagnosticsBeingGathered() {
  thread_local std::vector<ParserDiagnostic>* diagnostics = nullptr;
  return diagnostics;
}

int GatherDiagnostic(error* record) {
  std::vector<ParserDiagnostic>* diagnostics = DiagnosticsBeingGathered();
  if (diagnostics != nullptr && record != nullptr) {
    diagnostics->push_back({record->line, record->severity, record->message != nullptr ? record->message : ""});
  }
  return 1;
}

PreparedAnswer*& Slot() {
  static PreparedAnswer* slot = nullptr;
  return slot;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

ExaminationSettings ReadExaminationSettings(const Session& session) {
  ExaminationSettings settings;
  settings.maxDocumentBytes = ReadMaxDocumentSize(App().registry.toolKey);
  settings.remoteTimeLimitSeconds = RemoteTimeLimitSeconds();
  settings.checkSecureLinks = SecureLinksChecked();
  settings.storedBodyLimit = StoredBodyLimit();
  settings.remote = ReadRemoteSettings(session);
  return settings;
}

std::FILE* OpenDocumentFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat status {};
  std::FILE* file = nullptr;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) file = ::fdopen(fd, "r");
  if (file == nullptr) ::close(fd);
  return file;
}

block* ParseDocumentFile(std::FILE* file) {
  HTMLParseBegin();
  HTMLParseDo(file);
  return HTMLParseEnd();
}

PreparedDocument PrepareDocument(const std::string& localFile, const ExaminationSettings& settings) {
  PreparedDocument document;
  document.localFile = localFile;
  std::FILE* file = OpenDocumentFile(localFile.c_str());
  if (file == nullptr) return document;
  document.opened = true;
  struct stat status {};
  if (::fstat(fileno(file), &status) == 0) document.identity = IdentityOf(status);

  DiagnosticsBeingGathered() = &document.diagnostics;
  HTMLErrorHandler previousHandler = HTMLSetErrorHand(GatherDiagnostic);
  const std::size_t previousLimit = HTMLMaxDocumentBytes();
  const std::size_t previousKept = HTMLKeptParseBytes();
  HTMLSetMaxDocumentBytes(settings.maxDocumentBytes);
  HTMLSetKeptParseBytes(kWorkerKeptParseBytes);
  block* root = ParseDocumentFile(file);
  HTMLSetKeptParseBytes(previousKept);
  HTMLSetMaxDocumentBytes(previousLimit);
  HTMLSetErrorHand(previousHandler);
  DiagnosticsBeingGathered() = nullptr;
  std::fclose(file);

  document.parsed = root != nullptr;
  document.actions = CollectLinkActions(root);
  if (settings.collectAnchors && root != nullptr) document.anchors = CollectAnchorNames(root);
  HTMLFreeTree(root);
  return document;
}

void ApplyPreparedDocument(Session& session, CNode& node, const PreparedDocument& document) {
  if (!document.opened) return;  // as a file that cannot be opened: nothing happens
  ClearParserDiagnostics(node);
  for (const ParserDiagnostic& diagnostic : document.diagnostics) {
    node.AppendError(diagnostic.line, diagnostic.severity, diagnostic.message.c_str());
  }
  node.DeleteChildren();
  ApplyLinkActions(node, document.actions);
  // A document read without its anchors has nothing to tell (UsePreparedDocument parses those in place).
  if (session.anchorsObserver && document.parsed && document.anchors) session.anchorsObserver(node, *document.anchors);
}

PreparedAnswer* CurrentPreparedAnswer() { return Slot(); }

PreparedAnswerScope::PreparedAnswerScope(PreparedAnswer answer) : answer_(std::move(answer)), previous_(Slot()) {
  Slot() = &answer_;
}

PreparedAnswerScope::~PreparedAnswerScope() { Slot() = previous_; }

bool UsePreparedDocument(Session& session, CNode& node) {
  PreparedAnswer* answer = CurrentPreparedAnswer();
  if (answer == nullptr || answer->node != &node || !answer->document) return false;
  // Taken out whatever follows: a node examined again parses afresh.
  PreparedDocument document = std::move(*answer->document);
  answer->document.reset();
  const char* localFile = node.localFile();
  if (localFile == nullptr || document.localFile != localFile) return false;
  // A file that could not be opened, or that changed since it was read, is
  // left to the parse in place, which reads what is there now.
  if (!document.opened) return false;
  struct stat status {};
  if (::stat(localFile, &status) != 0 || !(IdentityOf(status) == document.identity)) return false;
  // The anchors observer needs what only a document read with anchors has.
  if (session.anchorsObserver && document.parsed && !document.anchors) return false;
  ApplyPreparedDocument(session, node, document);
  answer->documentApplied = true;
  return true;
}

}  // namespace corvane::sitemodel
