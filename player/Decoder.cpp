/*
 * Runs a decoder over its packet queue: DecoderInit fills the record, DecoderStart starts the
 * queue and the thread, DecodeFrame is called in a loop on that thread, and DecoderAbort then
 * DecoderDestroy take it down in that order. DecodeFrame alternates between taking frames from the
 * codec and feeding it packets, dropping any packet whose serial the queue has moved past, and
 * gives each frame a pts in 1/sample_rate, predicted from the last frame when missing.
 */
#include "player/Decoder.h"

#include <optional>

#include "player/ThreadStart.h"

int DecoderInit(TDecoder& d, TCodecContextPtr avctx, TPacketQueue* queue, TWaitEvent* emptyQueueCond) {
  d.avctx = std::move(avctx);
  d.queue = queue;
  d.empty_queue_cond = emptyQueueCond;
  d.start_pts = AV_NOPTS_VALUE;
  d.pkt_serial = -1;
  d.finished = 0;
  d.packet_pending = false;
  d.pkt.reset(fn::av_packet_alloc());
  return d.pkt ? 0 : AVERROR(ENOMEM);
}

int DecoderStart(TDecoder& d, const char* name, std::function<void()> body, std::string& AError) {
  d.queue->Start();
  return StartThread(d.decoder_tid, name, std::move(body), AError) ? 0 : AVERROR(ENOMEM);
}

void DecoderAbort(TDecoder& d, TFrameQueue& fq) {
  d.queue->Abort();
  // The abort frees a thread blocked on the packet queue and Signal one waiting for a frame slot;
  // only then can the join end.
  fq.Signal();
  if (d.decoder_tid.joinable()) d.decoder_tid.join();
  // Flushed after the join, so no packet is taken while the queue empties.
  d.queue->Flush();
}

void DecoderDestroy(TDecoder& d) {
  d.pkt.reset();
  d.avctx.reset();
}

namespace {
// What the codec has ready; nothing when it needs more input.
std::optional<TDecodeOutcome> ReceiveFrames(TDecoder& d, AVFrame* frame) {
  AVCodecContext* ctx = d.avctx.get();
  for (;;) {
    if (d.queue->Aborted()) return TDecodeOutcome::Aborted;
    int ret = fn::avcodec_receive_frame(ctx, frame);
    if (ret >= 0) {
      const AVRational tb{1, frame->sample_rate};
      if (frame->pts != AV_NOPTS_VALUE)
        frame->pts = fn::av_rescale_q(frame->pts, ctx->pkt_timebase, tb);
      else if (d.next_pts != AV_NOPTS_VALUE)
        frame->pts = fn::av_rescale_q(d.next_pts, d.next_pts_tb, tb);
      if (frame->pts != AV_NOPTS_VALUE) {
        d.next_pts = frame->pts + frame->nb_samples;
        d.next_pts_tb = tb;
      }
      return TDecodeOutcome::Frame;
    }
    if (ret == AVERROR_EOF) {
      // A drained codec records the serial it ended at and is flushed so it accepts packets again.
      d.finished = d.pkt_serial.load();
      fn::avcodec_flush_buffers(ctx);
      return TDecodeOutcome::Drained;
    }
    // EAGAIN, or any decoding error: drop what the codec had and ask for the next packet.
    return std::nullopt;
  }
}
}  // namespace

TDecodeOutcome DecodeFrame(TDecoder& d, AVFrame* frame) {
  AVPacket* pkt = d.pkt.get();
  for (;;) {
    // Frames are only taken while the packet serial is current; after a seek the codec is first
    // fed the new serial's packets, beginning with its flush packet.
    if (d.queue->Serial() == d.pkt_serial) {
      if (const auto outcome = ReceiveFrames(d, frame)) return *outcome;
    }
    for (;;) {
      // Wakes the read loop when the queue runs low, so it fills it before the decoder waits.
      if (d.empty_queue_cond && d.queue->RunningLow(d.avctx->pkt_timebase)) d.empty_queue_cond->Set();
      if (d.packet_pending) {
        d.packet_pending = false;
      } else {
        int serial = 0;
        // Blocks until a packet arrives; a negative result means the queue was aborted.
        if (d.queue->Get(pkt, true, &serial) < 0) return TDecodeOutcome::Aborted;
        d.pkt_serial = serial;
      }
      // Packets of a serial the queue has moved past are dropped here.
      if (d.queue->Serial() == d.pkt_serial) break;
      fn::av_packet_unref(pkt);
    }
    // A flush packet resets the codec, clears finished and starts the pts prediction from
    // start_pts again.
    if (IsFlushPacket(pkt)) {
      fn::avcodec_flush_buffers(d.avctx.get());
      d.finished = 0;
      d.next_pts = d.start_pts;
      d.next_pts_tb = d.start_pts_tb;
      fn::av_packet_unref(pkt);
      continue;
    }
    // A packet with no data and size 0 is the end-of-stream marker that makes the codec drain.
    const bool endMarker = !pkt->data && pkt->size == 0;
    if (fn::avcodec_send_packet(d.avctx.get(), pkt) == AVERROR(EAGAIN)) {
      fn::av_log(d.avctx.get(), AV_LOG_ERROR,
                 "Receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
      // The refused packet is kept and sent again on the next round, after the codec has given up
      // frames.
      d.packet_pending = true;
    } else {
      if (endMarker && d.on_end_marker) d.on_end_marker();
      fn::av_packet_unref(pkt);
    }
  }
}
