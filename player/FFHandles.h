// Owners for the FFmpeg handles the player holds; each frees through the bound function.
#pragma once

#include <memory>

#include "medialib/FFFunctions.h"

struct TPacketFree {
  void operator()(AVPacket* p) const { fn::av_packet_free(&p); }
};
struct TFrameFree {
  void operator()(AVFrame* p) const { fn::av_frame_free(&p); }
};
struct TCodecContextFree {
  void operator()(AVCodecContext* p) const { fn::avcodec_free_context(&p); }
};
struct TFilterGraphFree {
  void operator()(AVFilterGraph* p) const { fn::avfilter_graph_free(&p); }
};
struct TSwrFree {
  void operator()(SwrContext* p) const { fn::swr_free(&p); }
};
struct TDictFree {
  void operator()(AVDictionary* p) const { fn::av_dict_free(&p); }
};
// A format context that avformat_open_input opened; before that it is only allocated.
struct TInputClose {
  void operator()(AVFormatContext* p) const { fn::avformat_close_input(&p); }
};

using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextFree>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphFree>;
using TSwrPtr = std::unique_ptr<SwrContext, TSwrFree>;
using TDictPtr = std::unique_ptr<AVDictionary, TDictFree>;
using TInputPtr = std::unique_ptr<AVFormatContext, TInputClose>;

// A dictionary handed to FFmpeg by address; frees whatever FFmpeg leaves in it.
class TDictHolder {
 public:
  TDictHolder() = default;
  explicit TDictHolder(AVDictionary* d) : FDict(d) {}
  ~TDictHolder() { if (FDict) fn::av_dict_free(&FDict); }
  TDictHolder(const TDictHolder&) = delete;
  TDictHolder& operator=(const TDictHolder&) = delete;
  TDictHolder(TDictHolder&& other) noexcept : FDict(other.FDict) { other.FDict = nullptr; }
  AVDictionary** Addr() { return &FDict; }
  AVDictionary* Get() const { return FDict; }

 private:
  AVDictionary* FDict = nullptr;
};

// A buffer grown with av_fast_malloc and freed with av_freep.
class TAVBuffer {
 public:
  TAVBuffer() = default;
  ~TAVBuffer() { if (FData) fn::av_freep(&FData); }
  TAVBuffer(const TAVBuffer&) = delete;
  TAVBuffer& operator=(const TAVBuffer&) = delete;
  // False when the buffer cannot grow to size bytes (it is then empty).
  bool Reserve(size_t size) {
    fn::av_fast_malloc(&FData, &FSize, size);
    return FData != nullptr;
  }
  uint8_t* Data() const { return FData; }
  uint8_t** Addr() { return &FData; }

 private:
  uint8_t* FData = nullptr;
  unsigned FSize = 0;
};
