// Message boxes without a window system. Engines and windows alike call
//
//   if (corvane::MessageBox("Delete it?", "Confirmation", MbIcon::Question,
//                           MbButtons::YesNo) == corvane::IDYES) ...
//
// and the box goes to the current sink: the Qt one (ui/message_box_qt.h, put in
// place by ui::Application), the console one (command-line faces; the default
// when nothing else is installed), or a RecordingMessageSink in tests, which
// never blocks. Answers are the Win32 ids so code can compare them as it
// always has.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Win32 answer ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

enum class MbIcon { None, Stop, Question, Information, Exclamation };
enum class MbButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  MbIcon icon = MbIcon::None;
  MbButtons buttons = MbButtons::Ok;
};

// The answer ids a box with these buttons can give, in the order shown.
std::vector<int> AnswersOf(MbButtons buttons);
// The answer that does nothing: Cancel where there is one, No for Yes/No,
// OK for a lone OK.
int NegativeAnswer(MbButtons buttons);

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows the box and answers one of AnswersOf(request.buttons).
  virtual int Show(const MessageBoxRequest& request) = 0;
};

// Shows a box through the current sink and answers its id.
int MessageBox(std::string_view text, std::string_view caption, MbIcon icon = MbIcon::None,
               MbButtons buttons = MbButtons::Ok);

// Installs `sink` (nullptr: back to the built-in console sink) and answers the
// one it replaces. The caller keeps ownership.
MessageSink* SetMessageSink(MessageSink* sink);
MessageSink* CurrentMessageSink();

// Installs a sink for a scope and puts the previous one back after it.
class ScopedMessageSink {
 public:
  explicit ScopedMessageSink(MessageSink& sink) : previous_(SetMessageSink(&sink)) {}
  ~ScopedMessageSink() { SetMessageSink(previous_); }
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

 private:
  MessageSink* previous_;
};

// Prints "Caption: text" on standard error and answers without asking: the
// fixed answer when it is one the box offers, else NegativeAnswer, so a
// question is never taken as consent.
class ConsoleMessageSink : public MessageSink {
 public:
  explicit ConsoleMessageSink(std::optional<int> answer = std::nullopt) : answer_(answer) {}
  int Show(const MessageBoxRequest& request) override;

 private:
  std::optional<int> answer_;
};

// Records every box and answers from a queue the test fills; with the queue
// empty (or an answer the box does not offer) it answers NegativeAnswer.
class RecordingMessageSink : public MessageSink {
 public:
  int Show(const MessageBoxRequest& request) override;

  void QueueAnswer(int answer);
  std::vector<MessageBoxRequest> Boxes() const;
  // The last box shown; an empty request when none was.
  MessageBoxRequest Last() const;
  size_t Count() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<MessageBoxRequest> boxes_;
  std::deque<int> answers_;
};

}  // namespace corvane
