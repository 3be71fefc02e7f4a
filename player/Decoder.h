// The decoder record: turns queued packets into frames on the decoder's own thread and
// follows the packet queue's serials (packets of an older serial are dropped).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>

#include "player/FFHandles.h"
#include "player/FrameQueue.h"
#include "player/PacketQueue.h"

struct TDecoder {
  TPacketPtr pkt;  // held back when the codec refused it
  TPacketQueue* queue = nullptr;
  TCodecContextPtr avctx;
  std::atomic<int> pkt_serial{-1};
  std::atomic<int> finished{0};  // serial at which the decoder drained, 0 while data flows
  bool packet_pending = false;
  std::condition_variable* empty_queue_cond = nullptr;
  int64_t start_pts = AV_NOPTS_VALUE;
  AVRational start_pts_tb{0, 1};
  int64_t next_pts = AV_NOPTS_VALUE;
  AVRational next_pts_tb{0, 1};
  int decoder_reorder_pts = -1;  // video only: which timestamp a picture gets
  // Called on the decoder thread when it takes an end-of-stream marker.
  std::function<void()> on_end_marker;
  std::thread decoder_tid;
};

// 0, or -12 when the held-back packet cannot be allocated.
int DecoderInit(TDecoder& d, TCodecContextPtr avctx, TPacketQueue* queue,
                std::condition_variable* emptyQueueCond);
// Starts the queue (flush packet) and the thread; 0, or -12 when the thread cannot start.
int DecoderStart(TDecoder& d, std::function<void()> body);
void DecoderAbort(TDecoder& d, TFrameQueue& fq);
void DecoderDestroy(TDecoder& d);
// 1 a frame, 0 finished or nothing from this packet, -1 aborted.
int DecodeFrame(TDecoder& d, AVFrame* frame);
