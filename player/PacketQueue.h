// The hand-over of demuxed packets from the read thread to one decoder thread.
// A flush packet advances the queue's serial; packets carry the serial they were queued
// under so the decoder can drop whatever belongs to an older one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "player/FFHandles.h"

// The process-wide flush packet: recognised by identity, its data points to itself.
AVPacket* FlushPacket();
void InitFlushPacket();
inline bool IsFlushPacket(const AVPacket* pkt) {
  return pkt->data == reinterpret_cast<const uint8_t*>(FlushPacket());
}

class TPacketQueue {
 public:
  static constexpr int kMinFrames = 25;

  TPacketQueue() = default;
  ~TPacketQueue() { Flush(); }
  TPacketQueue(const TPacketQueue&) = delete;
  TPacketQueue& operator=(const TPacketQueue&) = delete;

  // Takes over the packet's reference (also when refused). -1 while aborted.
  int Put(AVPacket* pkt);
  // Queues the end-of-stream marker of a stream: an empty packet.
  int PutNull(int streamIndex);
  // 1 with a packet, 0 when empty and not blocking, -1 when aborted.
  int Get(AVPacket* pkt, bool block, int* serial);
  void Flush();
  void Abort();
  // Lets packets in again and queues the flush packet, advancing the serial.
  void Start();

  bool Aborted() const { return FAbort.load(); }
  int Serial() const { return FSerial.load(); }
  const std::atomic<int>* SerialRef() const { return &FSerial; }
  int NbPackets() const { return FNbPackets.load(); }
  int Size() const { return FSize.load(); }
  int64_t Duration() const { return FDuration.load(); }
  bool Eof() const { return FEof.load(); }
  // More than kMinFrames packets holding more than a second (or of unknown duration): the
  // reader may rest. A live stream sent in real time after a first burst must get there, or
  // the reader is woken by every piece the network brings.
  bool HasEnough(AVRational timeBase) const { return Holds(timeBase, kMinFrames, 1.0); }
  // Down to half a second: the decoder wakes the resting reader here, so that it reads half a
  // second per wake-up and neither side polls. The frame ring's 32 frames (0.7 s of AAC) play
  // on meanwhile.
  bool RunningLow(AVRational timeBase) const { return !Holds(timeBase, kMinFrames / 2, 0.5); }
  // At least seconds queued (false while the packets' durations are unknown).
  bool Reaches(AVRational timeBase, double seconds) const {
    return Duration() && av_q2d(timeBase) * static_cast<double>(Duration()) >= seconds;
  }
  void SetEof() { FEof = true; }

 private:
  bool Holds(AVRational timeBase, int packets, double seconds) const {
    return NbPackets() > packets && (!Duration() || av_q2d(timeBase) * static_cast<double>(Duration()) > seconds);
  }
  struct TNode {
    AVPacket* pkt;  // owned, or the flush packet itself
    int serial;
  };
  int PutLocked(AVPacket* pkt);
  static void Release(TNode& node);

  std::mutex FMutex;
  std::condition_variable FCond;
  std::deque<TNode> FList;
  std::atomic<int> FNbPackets{0};
  std::atomic<int> FSize{0};
  std::atomic<int64_t> FDuration{0};
  std::atomic<bool> FAbort{true};  // a new queue refuses packets until started
  std::atomic<int> FSerial{0};
  std::atomic<bool> FEof{false};
};
