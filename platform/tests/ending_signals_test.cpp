// Catching the signals that ask a program to end, and ending by one of them.
#include "platform/ending_signals.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>

namespace corvane {
namespace {

std::atomic<int> g_caught{0};
std::atomic<int> g_nested{0};
std::atomic<int> g_running{0};

// Raises the other signal from inside: that one must wait until this returns.
void Record(int signalNumber) {
  if (g_running.exchange(1) != 0) g_nested = signalNumber;
  if (signalNumber == SIGUSR1) ::raise(SIGUSR2);
  g_caught = g_caught * 100 + signalNumber;
  g_running = 0;
}

TEST(EndingSignalsTest, CaughtSignalsWaitForEachOtherAndGoBackToTheirDefault) {
  const std::array<int, 2> signals = {SIGUSR1, SIGUSR2};
  CatchSignals(signals, Record);
  ::raise(SIGUSR1);
  EXPECT_EQ(g_nested.load(), 0) << "a handler ran inside another";
  EXPECT_EQ(g_caught.load(), SIGUSR1 * 100 + SIGUSR2);
  DefaultSignals(signals);
  struct sigaction now {};
  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(EndingSignalsTest, StopOnInterruptRaisesItsFlagAndEndsNothing) {
  const std::atomic<bool>& stop = StopOnInterrupt();
  EXPECT_FALSE(stop.load());
  ::raise(SIGTERM);
  EXPECT_TRUE(stop.load());
  EXPECT_EQ(&StopOnInterrupt(), &stop) << "one flag for the program";
  DefaultSignals(kInterruptSignals);
}

void EndByHangUpFromItsHandler() {
  const std::array<int, 1> hangUp = {SIGHUP};
  CatchSignals(hangUp, [](int signalNumber) { EndBySignal(signalNumber); });
  ::raise(SIGHUP);
  ::_exit(0);
}

void EndByTerm() {
  EndBySignal(SIGTERM);
  ::_exit(0);
}

TEST(EndingSignalsDeathTest, EndBySignalEndsTheProgramByIt) {
  // Even from a handler, where the signal itself is held back.
  EXPECT_EXIT(EndByHangUpFromItsHandler(), ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_EXIT(EndByTerm(), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace corvane
