/*
 * Judges a page by scanning its raw bytes, and runs work on a thread whose stack has a chosen
 * size. The estimators build no tree: they move from '<' to '>' and turn what they pass into a
 * node count, a byte figure and a nesting depth. That depth, capped, gives ParseStackBytes its
 * result. RunWithStack makes and joins a thread for one call, while RunOnParseStack keeps a
 * ParseThread for each calling thread and hands it one job at a time; both block until the work is
 * done.
 */
#include "parser/nesting_guard.h"

#include <pthread.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace corvane::parser {
namespace {

// Reserved address space, not memory: only the pages tidy touches are used.
constexpr std::size_t kBaseStackBytes = std::size_t{32} << 20;
constexpr std::size_t kStackBytesPerLevel = 4096;  // tidy uses about 100 per level it makes

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_'; }

bool NameIn(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names) {
    if (candidate.size() == name.size() && strncasecmp(candidate.data(), name.data(), name.size()) == 0) return true;
  }
  return false;
}

// End tags of these names are passed over like their start tags, which keeps the depth count
// balanced: "<ul><li>a<li>b</ul>" is one level, for ul, though li opens twice and never closes.
bool NeverNests(std::string_view name) {
  return NameIn(name, {"area",  "base",    "basefont", "br",   "col",    "embed", "frame",  "hr",    "img",
                       "input", "isindex", "keygen",   "link", "meta",   "param", "source", "track", "wbr",
                       "p",     "li",      "dt",       "dd",   "option", "tr",    "td",     "th"});
}

// Position just after the first occurrence of needle at or after from (length when absent),
// comparing without regard to case.
std::size_t SkipPast(const char* data, std::size_t length, std::size_t from, std::string_view needle) {
  if (needle.size() > length) return length;
  for (std::size_t i = from; i + needle.size() <= length; ++i) {
    if (strncasecmp(data + i, needle.data(), needle.size()) == 0) return i + needle.size();
  }
  return length;
}

}  // namespace

// A tag counts when a letter follows its '<', so an end tag adds nothing itself. "Hi <b>x</b> "
// gives 4: "Hi ", b, "x" and the last blank.
std::size_t EstimateNodeCount(const char* data, std::size_t length) {
  std::size_t nodes = 0;
  std::size_t i = 0;
  while (i < length) {
    const char* open = static_cast<const char*>(std::memchr(data + i, '<', length - i));
    std::size_t tag = open != nullptr ? static_cast<std::size_t>(open - data) : length;
    if (tag > i) ++nodes;  // the text before the tag
    if (tag + 1 < length && std::isalpha(static_cast<unsigned char>(data[tag + 1]))) ++nodes;
    if (tag >= length) break;
    const char* close = static_cast<const char*>(std::memchr(data + tag, '>', length - tag));
    i = close != nullptr ? static_cast<std::size_t>(close - data) + 1 : length;
  }
  return nodes;
}

std::size_t EstimateParseBytes(const char* data, std::size_t length) {
  return EstimateNodeCount(data, length) * kParseBytesPerNode + length * kParseBytesPerInputByte;
}

// "<div><b>x</b><p>y</p></div>" rises to 1 at div and 2 at b, falls to 1, passes over p and ends
// at 0, so the answer is 2.
std::size_t EstimateNestingDepth(const char* data, std::size_t length) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  std::size_t i = 0;
  while (i < length) {
    const char* open = static_cast<const char*>(std::memchr(data + i, '<', length - i));
    if (open == nullptr) break;
    i = static_cast<std::size_t>(open - data) + 1;
    if (i + 2 < length && data[i] == '!' && data[i + 1] == '-' && data[i + 2] == '-') {
      i = SkipPast(data, length, i + 3, "-->");
      continue;
    }
    bool closing = i < length && data[i] == '/';
    if (closing) ++i;
    std::size_t nameStart = i;
    while (i < length && IsNameChar(data[i])) ++i;
    if (i == nameStart || !std::isalpha(static_cast<unsigned char>(data[nameStart]))) continue;
    std::string_view name(data + nameStart, i - nameStart);
    const char* end = static_cast<const char*>(std::memchr(data + i, '>', length - i));
    std::size_t tagEnd = end ? static_cast<std::size_t>(end - data) : length;
    bool selfClosing = end != nullptr && tagEnd > i && data[tagEnd - 1] == '/';
    // Without a '>' tagEnd equals length, and the min keeps i from stepping past the data.
    i = std::min(length, tagEnd + 1);
    if (NeverNests(name) || selfClosing) continue;
    if (closing) {
      // depth is unsigned, so an end tag with nothing open has to leave it at 0 or it would wrap
      // to a huge value.
      if (depth > 0) --depth;
      continue;
    }
    if (NameIn(name, {"script", "style"})) {
      // The scan resumes behind the end tag's name, so that tag does not lower depth; its start
      // tag did not raise it either.
      i = SkipPast(data, length, i, NameIn(name, {"script"}) ? "</script" : "</style");
      continue;
    }
    deepest = std::max(deepest, ++depth);
  }
  return deepest;
}

// At the cap of 10000 levels this is 32 MiB + 10000 * 4096 = 74,514,432 bytes, about 71 MiB; a
// larger estimate asks for no more.
std::size_t ParseStackBytes(std::size_t estimatedDepth) {
  return kBaseStackBytes + std::min(estimatedDepth, kMaxNestingDepth) * kStackBytesPerLevel;
}

namespace {
void* RunWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}
}  // namespace

// The thread gets the address of the caller's function object, which stays valid because the join
// comes before the return. Nothing here catches an exception, so the work must not let one out.
bool RunWithStack(std::size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                 pthread_create(&thread, &attributes, RunWork, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
}

namespace {

// The parse thread of one calling thread: one job at a time, since its caller
// waits for each. It ends with the thread that made it.
class ParseThread {
 public:
  ParseThread() = default;
  ~ParseThread() {
    if (!started_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex, so that Loop cannot test its condition, miss the change and then
      // sleep through the notification.
      stopping_ = true;
    }
    wake_.notify_one();
    pthread_join(thread_, nullptr);
  }
  ParseThread(const ParseThread&) = delete;
  ParseThread& operator=(const ParseThread&) = delete;

  bool Start() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    started_ = pthread_attr_setstacksize(&attributes, ParseStackBytes(kMaxNestingDepth)) == 0 &&
               pthread_create(&thread_, &attributes, &ParseThread::Loop, this) == 0;
    pthread_attr_destroy(&attributes);
    return started_;
  }

  // Needs a Start that returned true. The null job_ is the completion signal, so the caller's work
  // object outlives its use by the other thread.
  void Run(const std::function<void()>& work) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = &work;
    wake_.notify_one();
    done_.wait(lock, [this] { return job_ == nullptr; });
  }

 private:
  static void* Loop(void* self) {
    auto* me = static_cast<ParseThread*>(self);
    // The mutex is held while a job runs and is released in the wait, so Run cannot wake and
    // return halfway through a job.
    std::unique_lock<std::mutex> lock(me->mutex_);
    for (;;) {
      me->wake_.wait(lock, [me] { return me->job_ != nullptr || me->stopping_; });
      if (me->job_ == nullptr) return nullptr;  // stopping, nothing left to run
      (*me->job_)();
      me->job_ = nullptr;
      me->done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void()>* job_ = nullptr;
  bool stopping_ = false;
  bool started_ = false;
  pthread_t thread_{};
};

}  // namespace

// The work runs on another thread, so a thread_local it names is that thread's own, not the
// caller's; values of the caller's must be captured beforehand.
bool RunOnParseStack(const std::function<void()>& work) {
  // Made on the calling thread's first deep page and kept for the next ones.
  thread_local std::unique_ptr<ParseThread> thread;
  // After one failed start this calling thread does not try again: each later call returns false
  // at once.
  thread_local bool cannotStart = false;
  if (thread == nullptr && !cannotStart) {
    auto made = std::make_unique<ParseThread>();
    if (made->Start()) {
      thread = std::move(made);
    } else {
      cannotStart = true;
    }
  }
  if (thread == nullptr) return false;
  thread->Run(work);
  return true;
}

}  // namespace corvane::parser
