// The decoder record: turns queued packets into frames on the decoder's own thread and
// follows the packet queue's serials (packets of an older serial are dropped).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "player/FFHandles.h"
#include "player/FrameQueue.h"
#include "player/PacketQueue.h"
#include "medialib/WaitEvent.h"

struct TDecoder {
  TPacketPtr pkt;  // held back when the codec refused it
  TPacketQueue* queue = nullptr;
  TCodecContextPtr avctx;
  std::atomic<int> pkt_serial{-1};
  std::atomic<int> finished{0};  // serial at which the decoder drained, 0 while data flows
  bool packet_pending = false;
  TWaitEvent* empty_queue_cond = nullptr;  // the read loop's wake-up
  int64_t start_pts = AV_NOPTS_VALUE;
  AVRational start_pts_tb{0, 1};
  int64_t next_pts = AV_NOPTS_VALUE;
  AVRational next_pts_tb{0, 1};
  // Called on the decoder thread when it takes an end-of-stream marker.
  std::function<void()> on_end_marker;
  std::thread decoder_tid;
};

// 0, or -12 when the held-back packet cannot be allocated.
int DecoderInit(TDecoder& d, TCodecContextPtr avctx, TPacketQueue* queue, TWaitEvent* emptyQueueCond);
// Starts the queue (flush packet) and the thread named name; 0, or -12 with the system's
// text in AError when the thread cannot start.
int DecoderStart(TDecoder& d, const char* name, std::function<void()> body, std::string& AError);
void DecoderAbort(TDecoder& d, TFrameQueue& fq);
void DecoderDestroy(TDecoder& d);
enum class TDecodeOutcome {
  Frame,    // a frame came out
  Drained,  // the codec has given everything up to an end of stream
  Aborted,  // the packet queue was aborted
};
TDecodeOutcome DecodeFrame(TDecoder& d, AVFrame* frame);
