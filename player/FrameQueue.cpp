/*
 * The ring's slots hold AVFrames allocated once in Init and filled in place. The producer calls
 * PeekWritable, fills the slot and calls Push; the consumer calls PeekReadable, uses the frame and
 * calls Next. Both sides share one mutex and one condition variable, and FWakeAt keeps a producer
 * that asked for several slots asleep until that many are free. An abort of the packet queue
 * releases every wait.
 */
#include "player/FrameQueue.h"

#include <algorithm>

int TFrameQueue::Init(TPacketQueue* pktq, int maxSize, bool keepLast) {
  FPktq = pktq;
  // The ring is a fixed array, so the size is capped: a maxSize of 40 gives 32 slots.
  FMaxSize = std::min(maxSize, kMaxSlots);
  FWakeAt = FMaxSize - 1;
  FKeepLast = keepLast;
  for (int i = 0; i < FMaxSize; ++i) {
    FQueue[i].frame.reset(fn::av_frame_alloc());
    if (!FQueue[i].frame) return AVERROR(ENOMEM);
  }
  return 0;
}

TFFFrame* TFrameQueue::PeekWritable(int room) {
  std::unique_lock lock(FMutex);
  if (FSize >= FMaxSize) {
    // Example: with 16 slots and room 4, the producer sleeps until the size drops to 12.
    FWakeAt = std::max(0, FMaxSize - room);
    FCond.wait(lock, [this] { return FSize <= FWakeAt || FPktq->Aborted(); });
    FWakeAt = FMaxSize - 1;
  }
  if (FPktq->Aborted()) return nullptr;
  return &FQueue[FWindex];
}

void TFrameQueue::Push() {
  // Only the producer moves FWindex, so it changes outside the lock; FSize is shared with the
  // consumer and changes under it.
  if (++FWindex == FMaxSize) FWindex = 0;
  std::lock_guard lock(FMutex);
  ++FSize;
  FCond.notify_one();
}

TFFFrame* TFrameQueue::PeekReadable() {
  std::unique_lock lock(FMutex);
  FCond.wait(lock, [this] {
    return FSize - FRindexShown > 0 || FPktq->Aborted() || FPktq->Eof();
  });
  // End of stream wakes the wait, but a frame still queued is returned before nullptr.
  if (FPktq->Aborted() || FSize - FRindexShown <= 0) return nullptr;
  return &FQueue[(FRindex + FRindexShown) % FMaxSize];
}

void TFrameQueue::Next() {
  // With keep_last, the first Next only marks the frame as shown, so it stays in the ring and
  // readable. Later calls free the oldest slot.
  if (FKeepLast && !FRindexShown) {
    // Remaining() reads it under the lock from other threads (the read loop).
    std::lock_guard lock(FMutex);
    FRindexShown = 1;
    return;
  }
  fn::av_frame_unref(FQueue[FRindex].frame.get());
  if (++FRindex == FMaxSize) FRindex = 0;
  std::lock_guard lock(FMutex);
  --FSize;
  // Only the producer can be waiting here, and only for the room it asked for.
  if (FSize <= FWakeAt) FCond.notify_one();
}

bool TFrameQueue::WaitReadable(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(FMutex);
  return FCond.wait_until(lock, deadline, [this] { return FSize - FRindexShown > 0 || FPktq->Aborted(); }) &&
         !FPktq->Aborted();
}

int TFrameQueue::Remaining() {
  std::lock_guard lock(FMutex);
  return FSize - FRindexShown;
}

void TFrameQueue::Signal() {
  { std::lock_guard lock(FMutex); }
  FCond.notify_all();
}
