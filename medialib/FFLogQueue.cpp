/*
 * A ring of SLOTS preallocated entries guarded by FLock. FHeader marks the oldest entry and
 * FTailer the next free slot, and equal indices mean empty, so one slot always stays unused.
 */
#include "medialib/FFLogQueue.h"

namespace fflog {

TLogQueue::TLogQueue() : FList(std::make_unique<TLogItem[]>(SLOTS)) {}

bool TLogQueue::Append(TLogItem&& item) {
  bool kept = true;
  {
    std::lock_guard lock(FLock);
    const size_t slot = FTailer;
    FTailer = Next(FTailer);
    // A tail reaching the head means the ring was full: the oldest entry is cleared and dropped,
    // and false reports the loss.
    if (FTailer == FHeader) {
      FList[FHeader].Clear();
      FHeader = Next(FHeader);
      kept = false;
    }
    FList[slot] = std::move(item);
  }
  FEvent.notify_all();
  return kept;
}

bool TLogQueue::Take(TLogItem& out) {
  std::lock_guard lock(FLock);
  if (FHeader == FTailer) return false;
  out = std::move(FList[FHeader]);
  FHeader = Next(FHeader);
  return true;
}

bool TLogQueue::TakeFirstOfThread(uint64_t threadId, TLogItem& out) {
  std::lock_guard lock(FLock);
  for (size_t slot = FHeader; slot != FTailer; slot = Next(slot)) {
    if (FList[slot].ThreadID != threadId) continue;
    out = std::move(FList[slot]);
    // Later entries shift back one slot, and the last vacated slot becomes the tail.
    for (size_t later = Next(slot); later != FTailer; later = Next(later)) {
      FList[slot] = std::move(FList[later]);
      slot = later;
    }
    FTailer = slot;
    return true;
  }
  return false;
}

size_t TLogQueue::Count() const {
  std::lock_guard lock(FLock);
  return CountLocked();
}

void TLogQueue::WaitForEntry(const std::atomic<bool>& stop) {
  std::unique_lock lock(FLock);
  FEvent.wait(lock, [&] { return FHeader != FTailer || stop.load(); });
}

void TLogQueue::Wake() {
  // Taking the lock orders the caller's stop flag before the waiter's check.
  { std::lock_guard lock(FLock); }
  FEvent.notify_all();
}

}  // namespace fflog
