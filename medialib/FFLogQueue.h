// A ring of 128 preallocated log entries; it holds at most 127, and a full ring drops its
// oldest entry to make room, so a reporting thread never waits for the reader.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "medialib/FFLogItem.h"

namespace fflog {

class TLogQueue {
 public:
  static constexpr size_t SLOTS = 128;

  TLogQueue();
  TLogQueue(const TLogQueue&) = delete;
  TLogQueue& operator=(const TLogQueue&) = delete;

  // Returns false when the ring was full and its oldest entry was dropped.
  bool Append(TLogItem&& item);
  // Takes the oldest entry; false when the ring is empty.
  bool Take(TLogItem& out);
  // Takes the oldest entry of one thread; the entries after it move up one slot.
  bool TakeFirstOfThread(uint64_t threadId, TLogItem& out);
  size_t Count() const;

  // Blocks until an entry is queued or stop is set; whoever sets stop calls Wake.
  void WaitForEntry(const std::atomic<bool>& stop);
  void Wake();

 private:
  size_t Next(size_t slot) const { return (slot + 1) % SLOTS; }
  size_t CountLocked() const { return (FTailer + SLOTS - FHeader) % SLOTS; }

  mutable std::mutex FLock;
  std::condition_variable FEvent;  // signalled whenever an entry is appended
  std::unique_ptr<TLogItem[]> FList;
  size_t FHeader = 0;  // oldest entry; the ring is empty when FHeader == FTailer
  size_t FTailer = 0;  // next free slot
};

}  // namespace fflog
