/*
 * Keeps a locked deque of owned packets, plus a running count, byte size and duration in atomics
 * that other threads read without the lock. Put moves the caller's reference into a freshly
 * allocated packet. The flush packet goes in as itself and advances the serial. Get hands the
 * flush packet back by pointing the caller's packet data at it. Start must run before any Put
 * succeeds, and Abort wakes every blocked Get.
 */
#include "player/PacketQueue.h"

namespace {
// Its address is the marker: it holds no data of its own and is never freed.
AVPacket gFlushPacket{};
std::once_flag gFlushOnce;
}  // namespace

AVPacket* FlushPacket() { return &gFlushPacket; }

void InitFlushPacket() {
  // Every open re-initialises it; it never changes once set, so do it once.
  std::call_once(gFlushOnce, [] { gFlushPacket.data = reinterpret_cast<uint8_t*>(&gFlushPacket); });
}

void TPacketQueue::Release(TNode& node) {
  if (node.pkt != FlushPacket()) fn::av_packet_free(&node.pkt);
}

int TPacketQueue::PutLocked(AVPacket* pkt) {
  if (FAbort) return -1;
  const bool flush = pkt == FlushPacket();
  AVPacket* held = pkt;
  if (!flush) {
    held = fn::av_packet_alloc();
    if (!held) return -1;
    fn::av_packet_move_ref(held, pkt);
  } else {
    ++FSerial;
  }
  FList.push_back(TNode{held, FSerial.load()});
  FNbPackets = static_cast<int>(FList.size());
  // Each node also counts its own size, so a flush packet adds sizeof(TNode) and nothing else.
  FSize += (flush ? 0 : held->size) + static_cast<int>(sizeof(TNode));
  FDuration += flush ? 0 : held->duration;
  FEof = false;
  FCond.notify_one();
  return 0;
}

int TPacketQueue::Put(AVPacket* pkt) {
  int ret;
  {
    std::lock_guard lock(FMutex);
    ret = PutLocked(pkt);
  }
  // A refused packet still holds its reference, so it is dropped here; after a success move_ref
  // has already left it empty.
  if (ret < 0 && pkt != FlushPacket()) fn::av_packet_unref(pkt);
  return ret;
}

int TPacketQueue::PutNull(int streamIndex) {
  TPacketPtr pkt(fn::av_packet_alloc());
  if (!pkt) return -1;
  pkt->stream_index = streamIndex;
  return Put(pkt.get());
}

int TPacketQueue::Get(AVPacket* pkt, bool block, int* serial) {
  std::unique_lock lock(FMutex);
  for (;;) {
    if (FAbort) return -1;
    if (!FList.empty()) {
      TNode node = FList.front();
      FList.pop_front();
      FNbPackets = static_cast<int>(FList.size());
      const bool flush = node.pkt == FlushPacket();
      FSize -= (flush ? 0 : node.pkt->size) + static_cast<int>(sizeof(TNode));
      FDuration -= flush ? 0 : node.pkt->duration;
      if (flush) {
        fn::av_packet_unref(pkt);
        pkt->data = FlushPacket()->data;
      } else {
        fn::av_packet_move_ref(pkt, node.pkt);
        fn::av_packet_free(&node.pkt);
      }
      if (serial) *serial = node.serial;
      return 1;
    }
    if (!block) return 0;
    FCond.wait(lock);
  }
}

void TPacketQueue::Flush() {
  std::lock_guard lock(FMutex);
  for (TNode& node : FList) Release(node);
  FList.clear();
  FNbPackets = 0;
  FSize = 0;
  FDuration = 0;
}

void TPacketQueue::Abort() {
  {
    std::lock_guard lock(FMutex);
    FAbort = true;
  }
  FCond.notify_all();
}

void TPacketQueue::Start() {
  std::lock_guard lock(FMutex);
  FAbort = false;
  PutLocked(FlushPacket());
}
