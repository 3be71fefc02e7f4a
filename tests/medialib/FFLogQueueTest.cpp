// The 128-slot ring that carries log entries between threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "medialib/FFLogQueue.h"

namespace {

using fflog::TLogItem;
using fflog::TLogQueue;

// TLogQueue, the ring of TLogItem entries, is exercised on its own, with no logger involved. Entry
// builds an item for a thread id, and Drain pops everything in order. MoveHeaderTo moves the
// ring's start so that later pushes wrap past the last slot. The tests check that a full queue
// keeps 127 pending entries by dropping the oldest. They also check that TakeFirst removes the
// first entry of a thread and closes the gap, at both an unwrapped and a wrapped start.
TLogItem Entry(uint64_t threadId, const std::string& text) {
  TLogItem item;
  item.ThreadID = threadId;
  item.SetText(text);
  return item;
}

// Predicate for TakeFirst that matches on thread id only.
auto OfThread(uint64_t threadId) {
  return [threadId](const TLogItem& item) { return item.ThreadID == threadId; };
}

std::vector<std::string> Drain(TLogQueue& queue) {
  std::vector<std::string> texts;
  TLogItem item;
  while (queue.Pop(item)) texts.emplace_back(item.TextView());
  return texts;
}

// Ends with the header at slot `start`, so later entries wrap past the last slot.
void MoveHeaderTo(TLogQueue& queue, size_t start) {
  TLogItem item;
  // Each push followed by a pop leaves the queue empty but one slot further on. Thread id 999
  // stays clear of the ids the tests use.
  for (size_t i = 0; i < start; ++i) {
    queue.Push(Entry(999, "filler"));
    queue.Pop(item);
  }
}

TEST(LogQueueTest, The128thPendingEntryDropsTheOldest) {
  // Start 100 makes the 127 entries run from slot 100 across the end of the ring.
  for (const size_t start : {size_t{0}, size_t{100}}) {
    TLogQueue queue;
    MoveHeaderTo(queue, start);
    // The oldest carries a long text, so dropping it must also free its ExtraMsg.
    EXPECT_TRUE(queue.Push(Entry(1, std::string(3000, 'a'))));
    for (uint64_t id = 2; id <= 127; ++id) EXPECT_TRUE(queue.Push(Entry(id, "entry " + std::to_string(id))));
    EXPECT_EQ(queue.Count(), 127u);

    // The 128th push returns false and drops entry 1, the 3000-byte one. The count stays 127, and
    // "entry 2" becomes the oldest.
    EXPECT_FALSE(queue.Push(Entry(128, "entry 128")));
    EXPECT_EQ(queue.Count(), 127u);
    const auto texts = Drain(queue);
    ASSERT_EQ(texts.size(), 127u);
    EXPECT_EQ(texts.front(), "entry 2") << start;
    EXPECT_EQ(texts.back(), "entry 128") << start;
  }
}

TEST(LogQueueTest, TakingAThreadsEntryClosesTheGap) {
  // Start 126 puts the four entries in slots 126, 127, 0 and 1, so closing the gap moves entries
  // across the wrap.
  for (const size_t start : {size_t{0}, size_t{126}}) {
    TLogQueue queue;
    MoveHeaderTo(queue, start);
    queue.Push(Entry(1, "one a"));
    queue.Push(Entry(2, "two"));
    queue.Push(Entry(1, "one b"));
    queue.Push(Entry(3, std::string(3000, 't')));

    TLogItem taken;
    ASSERT_TRUE(queue.TakeFirst(OfThread(1), taken));
    EXPECT_EQ(taken.TextView(), "one a");
    // No entry belongs to thread 4, so TakeFirst returns false and leaves the queue untouched.
    EXPECT_FALSE(queue.TakeFirst(OfThread(4), taken));
    EXPECT_EQ(queue.Count(), 3u);
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"two", "one b", std::string(3000, 't')})) << start;
  }
}

}  // namespace
