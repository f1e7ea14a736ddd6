/*
 * Hands message boxes to a replaceable sink and holds the answer to the buttons shown. MessageBox
 * packs the request, asks the current sink and falls back to the negative answer when the reply is
 * not one the box offers. The console sink prints to stderr; the recording sink keeps the requests
 * and plays back queued answers under one mutex.
 */
#include "platform/message_box.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace corvane {

namespace {

bool Offers(MbButtons buttons, int answer) {
  const std::vector<int> answers = AnswersOf(buttons);
  return std::find(answers.begin(), answers.end(), answer) != answers.end();
}

// Made at first use, so a box shown during static initialisation still finds a sink.
ConsoleMessageSink& BuiltInSink() {
  static ConsoleMessageSink sink;
  return sink;
}

std::atomic<MessageSink*> g_sink{nullptr};

}  // namespace

std::vector<int> AnswersOf(MbButtons buttons) {
  switch (buttons) {
    case MbButtons::Ok: return {IDOK};
    case MbButtons::OkCancel: return {IDOK, IDCANCEL};
    case MbButtons::YesNo: return {IDYES, IDNO};
    case MbButtons::YesNoCancel: return {IDYES, IDNO, IDCANCEL};
    case MbButtons::RetryCancel: return {IDRETRY, IDCANCEL};
  }
  return {IDOK};
}

// The answer that agrees to the least: Cancel where it is offered, else No, and OK for a box with
// nothing else.
int NegativeAnswer(MbButtons buttons) {
  switch (buttons) {
    case MbButtons::Ok: return IDOK;
    case MbButtons::YesNo: return IDNO;
    case MbButtons::OkCancel:
    case MbButtons::YesNoCancel:
    case MbButtons::RetryCancel: return IDCANCEL;
  }
  return IDCANCEL;
}

// The pointer is stored and never deleted here, so a sink must live for as long as it is
// installed. Null brings the console sink back.
MessageSink* SetMessageSink(MessageSink* sink) { return g_sink.exchange(sink); }

MessageSink* CurrentMessageSink() {
  MessageSink* sink = g_sink.load();
  return sink ? sink : &BuiltInSink();
}

int MessageBox(std::string_view text, std::string_view caption, MbIcon icon, MbButtons buttons) {
  MessageBoxRequest request{std::string(text), std::string(caption), icon, buttons};
  const int answer = CurrentMessageSink()->Show(request);
  // A sink may not invent an answer the box could not give.
  return Offers(buttons, answer) ? answer : NegativeAnswer(buttons);
}

int ConsoleMessageSink::Show(const MessageBoxRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  std::fflush(stderr);
  if (answer_ && Offers(request.buttons, *answer_)) return *answer_;
  return NegativeAnswer(request.buttons);
}

int RecordingMessageSink::Show(const MessageBoxRequest& request) {
  std::lock_guard lock(mutex_);
  boxes_.push_back(request);
  if (answers_.empty()) return NegativeAnswer(request.buttons);
  // A queued answer is spent even when this box does not offer it: IDYES queued for an OkCancel
  // box gives IDCANCEL, and the next box takes the next answer.
  const int answer = answers_.front();
  answers_.pop_front();
  return Offers(request.buttons, answer) ? answer : NegativeAnswer(request.buttons);
}

void RecordingMessageSink::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

// Answers a copy made under the lock, so the caller can read it while other threads show boxes.
std::vector<MessageBoxRequest> RecordingMessageSink::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

MessageBoxRequest RecordingMessageSink::Last() const {
  std::lock_guard lock(mutex_);
  return boxes_.empty() ? MessageBoxRequest{} : boxes_.back();
}

size_t RecordingMessageSink::Count() const {
  std::lock_guard lock(mutex_);
  return boxes_.size();
}

void RecordingMessageSink::Clear() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
  answers_.clear();
}

}  // namespace corvane
