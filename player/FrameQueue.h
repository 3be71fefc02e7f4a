// A bounded ring of decoded frames between one decoder thread (the producer) and one
// consumer. keep_last keeps the most recently consumed frame readable.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "player/FFHandles.h"
#include "player/PacketQueue.h"

struct TFFFrame {
  TFramePtr frame;
  int serial = 0;
  double pts = 0;       // seconds, NaN when unknown
  double duration = 0;  // seconds
  int64_t pos = -1;     // byte position of the packet
};

class TFrameQueue {
 public:
  static constexpr int kMaxSlots = 32;

  // 0, or -12 when a frame cannot be allocated.
  int Init(TPacketQueue* pktq, int maxSize, bool keepLast);
  // The slot to fill; nullptr once the packet queue aborts. On a full ring it waits until
  // `room` slots are free, so a producer that asks for more wakes once per batch.
  TFFFrame* PeekWritable(int room = 1);
  int MaxSize() const { return FMaxSize; }
  void Push();
  // The next frame to consume, waiting for one; nullptr when aborted or at end of stream.
  TFFFrame* PeekReadable();
  void Next();
  // True once a frame is readable; false at the deadline or on abort.
  bool WaitReadable(std::chrono::steady_clock::time_point deadline);
  int Remaining();
  // Wakes every waiter (used when aborting).
  void Signal();

 private:
  std::array<TFFFrame, kMaxSlots> FQueue;
  int FRindex = 0;
  int FWindex = 0;
  int FSize = 0;
  int FMaxSize = 0;
  bool FKeepLast = false;
  int FRindexShown = 0;  // written by the consumer, under FMutex
  int FWakeAt = 0;       // the size at which a waiting producer is woken, under FMutex
  std::mutex FMutex;
  std::condition_variable FCond;
  TPacketQueue* FPktq = nullptr;
};
