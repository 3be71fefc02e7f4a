// A bounded ring of decoded frames between one decoder thread (the producer) and one
// consumer. keep_last keeps the most recently consumed frame readable.
#pragma once

#include <array>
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
  static constexpr int kMaxSlots = 16;

  // 0, or -12 when a frame cannot be allocated.
  int Init(TPacketQueue* pktq, int maxSize, bool keepLast);
  // The slot to fill, waiting while the ring is full; nullptr once the packet queue aborts.
  TFFFrame* PeekWritable();
  void Push();
  // The next frame to consume, waiting for one; nullptr when aborted or at end of stream.
  TFFFrame* PeekReadable();
  void Next();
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
  std::mutex FMutex;
  std::condition_variable FCond;
  TPacketQueue* FPktq = nullptr;
};
