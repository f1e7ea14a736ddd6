// Work done ahead of the report's walk on worker threads, handed to the main
// thread whole: what a worker needs to know (read from the store once, on the
// main thread), a parsed document, and the slot through which the engine takes
// a prepared answer instead of doing the step itself. Workers touch no
// program-wide state; the node is changed only on the main thread, exactly as
// the step done in place would change it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "sitemodel/link_actions.h"
#include "sitemodel/remote_fetch.h"

namespace corvane::sitemodel {

struct Session;  // sitemodel/session.h

// Settings a worker needs, read from the store once on the main thread
// (workers never touch the store).
struct ExaminationSettings {
  uint64_t maxDocumentBytes = 0;        // MaxDocumentSize of the tool key
  uint32_t remoteTimeLimitSeconds = 0;  // RemoteTimeLimit (0: none)
  bool checkSecureLinks = true;         // CheckSecureLinks
  int64_t storedBodyLimit = 0;          // StoredBodyLimit()
  bool collectAnchors = false;          // --anchors: keep the anchors of each document
  RemoteSettings remote;                // ReadRemoteSettings(session)
};
// Main thread: from the keys held for the run.
ExaminationSettings ReadExaminationSettings(const Session& session);

// One diagnostic of the parser, as OnParseError would append it.
struct ParserDiagnostic {
  int line = 0;
  int severity = 0;
  std::string message;
  bool operator==(const ParserDiagnostic&) const = default;
};

// Which file was read: the same path naming another file, or the file having
// changed since, makes the prepared document no longer the node's.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileIdentity& other) const;
};

// A parsed document handed over whole; the tree itself is already freed.
struct PreparedDocument {
  std::string localFile;                      // the file prepared; may be renamed with the file
  bool opened = false;                        // false: not a regular file that could be opened (nothing else is set)
  FileIdentity identity;                      // of the file opened
  std::vector<ParserDiagnostic> diagnostics;  // in order, a refused document's included
  bool parsed = false;                        // the parser gave a tree (no tree: refused, unreadable or empty)
  LinkActions actions;                        // in document order
  std::optional<std::vector<std::string>> anchors;  // when asked for and parsed
};

// Reads and parses the local file as ParseDocument would, on any thread,
// under the settings' largest document, keeping little parse memory for the
// next document. Leaves the calling thread's parser settings as it found them.
PreparedDocument PrepareDocument(const std::string& localFile, const ExaminationSettings& settings);

// Main thread: leaves the node as ParseDocument's parse in place would
// (error list, children, title, URL after BASE, the anchors observer told).
void ApplyPreparedDocument(Session& session, CNode& node, const PreparedDocument& document);

// The slot the engine consults, main thread only. The walk fills it for the
// node it is about to make current and empties it after.
struct PreparedAnswer {
  const CNode* node = nullptr;
  std::optional<PreparedDocument> document;  // emptied once ParseDocument has looked at it
  std::optional<PreparedFetch> fetch;        // emptied once FetchRemote has looked at it
  bool documentApplied = false;              // ParseDocument took it instead of parsing
};

// The answer in the slot; null when none.
PreparedAnswer* CurrentPreparedAnswer();

// Puts an answer in the slot for its lifetime; the answer before it comes
// back after. Whatever the engine did not take is dropped with the scope.
class PreparedAnswerScope {
 public:
  explicit PreparedAnswerScope(PreparedAnswer answer);
  ~PreparedAnswerScope();
  PreparedAnswerScope(const PreparedAnswerScope&) = delete;
  PreparedAnswerScope& operator=(const PreparedAnswerScope&) = delete;

  // What the engine has not taken (yet).
  const PreparedAnswer& answer() const { return answer_; }

 private:
  PreparedAnswer answer_;
  PreparedAnswer* previous_;
};

// ParseDocument's consultation of the slot: when it holds a document for this
// node, prepared from the node's local file, and the file is still the one
// read, the document is applied, taken out of the slot, and the answer is
// true. False: the caller parses in place.
bool UsePreparedDocument(Session& session, CNode& node);

// Steps shared by the parse in place and PrepareDocument.
// Opens a local document for reading: only a regular file (a named pipe
// would wait for a writer for ever, a folder has no text); null otherwise.
std::FILE* OpenDocumentFile(const char* path);
// One parse of the open file through the calling thread's parser: its
// diagnostics go to the handler installed; the caller frees the tree.
parser::block* ParseDocumentFile(std::FILE* file);

}  // namespace corvane::sitemodel
