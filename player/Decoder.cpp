#include "player/Decoder.h"

#include "player/ThreadStart.h"

int DecoderInit(TDecoder& d, TCodecContextPtr avctx, TPacketQueue* queue, TReadWakeup* emptyQueueCond) {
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
  fq.Signal();
  if (d.decoder_tid.joinable()) d.decoder_tid.join();
  d.queue->Flush();
}

void DecoderDestroy(TDecoder& d) {
  d.pkt.reset();
  d.avctx.reset();
}

namespace {
// Receives what the codec has ready: 1 frame, 0 drained, -1 aborted, AVERROR(EAGAIN) needs input.
int ReceiveFrames(TDecoder& d, AVFrame* frame) {
  AVCodecContext* ctx = d.avctx.get();
  for (;;) {
    if (d.queue->Aborted()) return -1;
    int ret = fn::avcodec_receive_frame(ctx, frame);
    if (ret >= 0) {
      if (ctx->codec_type == AVMEDIA_TYPE_AUDIO) {
        const AVRational tb{1, frame->sample_rate};
        if (frame->pts != AV_NOPTS_VALUE)
          frame->pts = fn::av_rescale_q(frame->pts, ctx->pkt_timebase, tb);
        else if (d.next_pts != AV_NOPTS_VALUE)
          frame->pts = fn::av_rescale_q(d.next_pts, d.next_pts_tb, tb);
        if (frame->pts != AV_NOPTS_VALUE) {
          d.next_pts = frame->pts + frame->nb_samples;
          d.next_pts_tb = tb;
        }
      } else if (ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (d.decoder_reorder_pts == -1)
          frame->pts = frame->best_effort_timestamp;
        else if (!d.decoder_reorder_pts)
          frame->pts = frame->pkt_dts;
      }
      return 1;
    }
    if (ret == AVERROR_EOF) {
      d.finished = d.pkt_serial.load();
      fn::avcodec_flush_buffers(ctx);
      return 0;
    }
    if (ret == AVERROR(EAGAIN)) return ret;
    // Any other decoding error: drop what the codec had and ask for the next packet.
    return AVERROR(EAGAIN);
  }
}
}  // namespace

int DecodeFrame(TDecoder& d, AVFrame* frame) {
  AVPacket* pkt = d.pkt.get();
  for (;;) {
    if (d.queue->Serial() == d.pkt_serial) {
      const int ret = ReceiveFrames(d, frame);
      if (ret != AVERROR(EAGAIN)) return ret;
    }
    for (;;) {
      if (d.empty_queue_cond && d.queue->RunningLow(d.avctx->pkt_timebase)) d.empty_queue_cond->Notify();
      if (d.packet_pending) {
        d.packet_pending = false;
      } else {
        int serial = 0;
        if (d.queue->Get(pkt, true, &serial) < 0) return -1;
        d.pkt_serial = serial;
      }
      if (d.queue->Serial() == d.pkt_serial) break;
      fn::av_packet_unref(pkt);
    }
    if (IsFlushPacket(pkt)) {
      fn::avcodec_flush_buffers(d.avctx.get());
      d.finished = 0;
      d.next_pts = d.start_pts;
      d.next_pts_tb = d.start_pts_tb;
      fn::av_packet_unref(pkt);
      continue;
    }
    const bool endMarker = !pkt->data && pkt->size == 0;
    if (fn::avcodec_send_packet(d.avctx.get(), pkt) == AVERROR(EAGAIN)) {
      fn::av_log(d.avctx.get(), AV_LOG_ERROR,
                 "Receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
      d.packet_pending = true;
    } else {
      if (endMarker && d.on_end_marker) d.on_end_marker();
      fn::av_packet_unref(pkt);
    }
  }
}
