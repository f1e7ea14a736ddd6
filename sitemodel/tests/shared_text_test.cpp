// Shared texts made, copied and dropped on several threads at once: the
// pool must end with exactly the texts still held, each with its own content.
#include "sitemodel/shared_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace corvane::sitemodel {
namespace {

constexpr int kThreads = 8;
constexpr int kCommonTexts = 16;  // every thread makes and drops these
constexpr int kOwnTexts = 64;     // per thread, no other thread has them
constexpr int kRounds = 20000;

std::string CommonText(int i) { return "text all threads share " + std::to_string(i); }
std::string OwnText(int thread, int i) { return "thread " + std::to_string(thread) + " own text " + std::to_string(i); }

// Each thread keeps a few slots and, at random, interns a text into one,
// copies or moves one slot into another, or empties one, checking every
// text it reads against what it put there.
void Churn(int thread, std::barrier<>& halfway, std::vector<SharedText>& keep, std::vector<std::string>& expected,
           int& mismatches) {
  std::mt19937 random(static_cast<unsigned>(thread) * 7919U + 1U);
  constexpr std::size_t kSlots = 8;
  std::vector<SharedText> slots(kSlots);
  std::vector<std::string> want(kSlots);
  auto check = [&](std::size_t i) {
    if (slots[i].view() != want[i] || slots[i].present() != !want[i].empty()) ++mismatches;
  };
  for (int round = 0; round < kRounds; ++round) {
    std::size_t a = random() % kSlots;
    std::size_t b = random() % kSlots;
    switch (random() % 5) {
      case 0: {
        int which = static_cast<int>(random() % kCommonTexts);
        want[a] = CommonText(which);
        slots[a] = SharedText(want[a]);
        break;
      }
      case 1: {
        int which = static_cast<int>(random() % kOwnTexts);
        want[a] = OwnText(thread, which);
        slots[a] = SharedText(want[a]);
        break;
      }
      case 2:
        slots[a] = slots[b];
        want[a] = want[b];
        break;
      case 3:
        if (a != b) {
          slots[a] = std::move(slots[b]);
          want[a] = std::move(want[b]);
          want[b].clear();
        }
        break;
      default: {
        SharedText copy(slots[a]);  // a copy made and dropped at once
        if (copy.view() != want[a]) ++mismatches;
        slots[a] = SharedText();
        want[a].clear();
        break;
      }
    }
    check(a);
    check(b);
  }
  // Halfway mark: every thread holds one common text and one of its own.
  keep.assign({SharedText(CommonText(0)), SharedText(OwnText(thread, 0))});
  expected.assign({CommonText(0), OwnText(thread, 0)});
  slots.clear();
  halfway.arrive_and_wait();  // the main thread counts the pool here
  halfway.arrive_and_wait();  // and lets the threads go on
}

TEST(SharedTextsAcrossThreads, InterningCopyingAndReleasingAtOnceKeepsThePoolExact) {
  const std::size_t before = SharedText::PoolSize();
  std::barrier<> halfway(kThreads + 1);
  std::vector<std::vector<SharedText>> kept(kThreads);
  std::vector<std::vector<std::string>> expected(kThreads);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back(Churn, t, std::ref(halfway), std::ref(kept[static_cast<std::size_t>(t)]),
                         std::ref(expected[static_cast<std::size_t>(t)]),
                         std::ref(mismatches[static_cast<std::size_t>(t)]));
  }
  halfway.arrive_and_wait();
  // One common text for all threads, plus one own text each.
  EXPECT_EQ(SharedText::PoolSize(), before + 1 + kThreads);
  const char* common = kept[0][0].c_str();
  for (int t = 0; t < kThreads; ++t) {
    const auto& held = kept[static_cast<std::size_t>(t)];
    const auto& want = expected[static_cast<std::size_t>(t)];
    EXPECT_EQ(held[0].c_str(), common) << "thread " << t;
    EXPECT_EQ(held[0].view(), want[0]);
    EXPECT_EQ(held[1].view(), want[1]);
    EXPECT_EQ(SharedText(want[1]).c_str(), held[1].c_str()) << "thread " << t;
  }
  halfway.arrive_and_wait();
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
  kept.clear();
  EXPECT_EQ(SharedText::PoolSize(), before);
}

// The last holder of a text dropping it while other threads make the same
// text anew: each new text must be whole, never the entry being freed.
TEST(SharedTextsAcrossThreads, LastReleaseRacingANewInternOfTheSameText) {
  const std::size_t before = SharedText::PoolSize();
  const std::string text = "a text made and dropped by every thread at once";
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        SharedText made(text);
        SharedText copy = made;
        if (copy.view() != text || made.c_str() != copy.c_str()) ++wrong[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
  EXPECT_EQ(SharedText::PoolSize(), before);
}

// Many texts at once, dropped in random order and made again: the pool grows
// and closes the gaps its drops leave, and every text still finds the one
// entry of its content, whatever its neighbours in the pool.
TEST(SharedTextPool, ManyTextsDroppedInRandomOrderAreFoundAgain) {
  constexpr int kTexts = 200000;
  const std::size_t before = SharedText::PoolSize();
  std::vector<std::string> contents;
  std::vector<SharedText> held;
  for (int i = 0; i < kTexts; ++i) {
    contents.push_back("/d" + std::to_string(i % 977) + "/p" + std::to_string(i) + ".html");
    held.emplace_back(contents.back());
  }
  EXPECT_EQ(SharedText::PoolSize(), before + kTexts);
  std::vector<std::size_t> order(kTexts);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(20261221));
  for (std::size_t i = 0; i < order.size() / 2; ++i) held[order[i]] = SharedText();
  EXPECT_EQ(SharedText::PoolSize(), before + kTexts / 2);
  int wrong = 0;
  for (std::size_t i = 0; i < held.size(); ++i) {
    SharedText again(contents[i]);
    if (again.view() != contents[i]) ++wrong;
    if (held[i].present() && again.c_str() != held[i].c_str()) ++wrong;  // one entry per content
    held[i] = std::move(again);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(SharedText::PoolSize(), before + kTexts);
  held.clear();
  EXPECT_EQ(SharedText::PoolSize(), before);
}

}  // namespace
}  // namespace corvane::sitemodel
