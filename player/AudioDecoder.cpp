/*
 * Opens the audio codec for a stream, optionally routes decoded frames through a filter graph, and
 * runs a decoder thread that pushes timed frames into the sample queue. Open comes before Start:
 * it fills the wanted output and, for filtered playback, builds a first graph from the codec's
 * parameters. Start records the device format and launches DecodeLoop, which rebuilds the graph
 * for that device format whenever the frame format changes. Close aborts the decoder record,
 * destroys it and drops the graph.
 */
#include "player/AudioDecoder.h"

#include <cmath>

#include "medialib/FFLog.h"
#include "medialib/FFOptions.h"
#include "medialib/Terminating.h"

namespace {
// Planar and packed forms of one sample type count as equal for mono.
bool AudioFormatsDiffer(AVSampleFormat fmt1, int channels1, AVSampleFormat fmt2, int channels2) {
  // For mono, planar and packed forms hold the same samples, so FLTP against FLT is no change. For
  // more channels, any difference in channel count or format counts.
  if (channels1 == 1 && channels2 == 1)
    return fn::av_get_packed_sample_fmt(fmt1) != fn::av_get_packed_sample_fmt(fmt2);
  return channels1 != channels2 || fmt1 != fmt2;
}

std::string LayoutText(const AVChannelLayout& layout) {
  // The buffer starts empty, so a failed describe yields "". Longer descriptions are cut to the
  // buffer's size.
  char buf[128] = "";
  fn::av_channel_layout_describe(&layout, buf, sizeof buf);
  return buf;
}

// The device takes float samples as they are, anything else as signed 16-bit.
AVSampleFormat OutputFormatFor(AVSampleFormat decoded) {
  // FLTP and FLT give FLT; S32, DBL and S16P give S16.
  return fn::av_get_packed_sample_fmt(decoded) == AV_SAMPLE_FMT_FLT ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
}

const char* SampleFormatName(int fmt) {
  const char* name = fn::av_get_sample_fmt_name(static_cast<AVSampleFormat>(fmt));
  // Unknown formats, including AV_SAMPLE_FMT_NONE, print as "none".
  return name ? name : "none";
}
}  // namespace

int TAudioDecoder::Open(AVFormatContext* ic, AVStream* st, TAudioOutputWanted& wanted) {
  // avctx is freed on every early return; on success DecoderInit takes it.
  TCodecContextPtr avctx(fn::avcodec_alloc_context3(nullptr));
  if (!avctx) return AVERROR(ENOMEM);
  int ret = fn::avcodec_parameters_to_context(avctx.get(), st->codecpar);
  if (ret < 0) return ret;
  // The packet time base is set before the codec is opened, so the decoder knows the stream's time
  // base.
  avctx->pkt_timebase = st->time_base;

  const std::string& forcedName = FSettings.audioCodec;
  const AVCodec* codec = forcedName.empty() ? fn::avcodec_find_decoder(avctx->codec_id)
                                            : fn::avcodec_find_decoder_by_name(forcedName.c_str());
  if (!codec) {
    if (!forcedName.empty())
      GlobalLogger().LogFmt(&FOwner, llError, "No codec could be found with name \"%s\"", forcedName.c_str());
    else
      GlobalLogger().LogFmt(&FOwner, llError, "No decoder could be found for codec %s",
                            fn::avcodec_get_name(avctx->codec_id));
    return AVERROR(EINVAL);
  }
  avctx->codec_id = codec->id;
  int streamLowres = FSettings.lowres;
  // A requested lowres above the codec's limit is clamped with a warning: lowres 3 with max_lowres
  // 1 opens with 1.
  if (streamLowres > codec->max_lowres) {
    GlobalLogger().LogFmt(&FOwner, llWarning, "The maximum value for lowres supported by the decoder is %d",
                          codec->max_lowres);
    streamLowres = codec->max_lowres;
  }
  avctx->lowres = streamLowres;
  if (FSettings.fast) avctx->flags2 |= AV_CODEC_FLAG2_FAST;

  TAVDictionaryPtr opts;
  ret = FilterCodecOptions(FSettings.codecOpts.Get(), avctx->codec_id, ic, st, codec, opts);
  if (ret < 0) return ret;
  TDictHolder codecOpts(opts.release());
  // Decoder threading defaults to "auto" unless the codec options already set threads.
  if (!fn::av_dict_get(codecOpts.Get(), "threads", nullptr, 0))
    fn::av_dict_set(codecOpts.Addr(), "threads", "auto", 0);
  if (streamLowres) fn::av_dict_set_int(codecOpts.Addr(), "lowres", streamLowres, 0);
  FHost.openStep(osOpenDecoder);
  ret = fn::avcodec_open2(avctx.get(), codec, codecOpts.Addr());
  if (ret < 0) {
    GlobalLogger().Log(&FOwner, llError, "avcodec_open2() failed.");
    return ret;
  }
  // avcodec_open2 removes the options it used, so any entry left names an option the codec does
  // not know, and opening fails.
  if (const AVDictionaryEntry* t = fn::av_dict_get(codecOpts.Get(), "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    GlobalLogger().LogFmt(&FOwner, llError, "Option %s not found.", t->key);
    return AVERROR_OPTION_NOT_FOUND;
  }

  wanted.format = OutputFormatFor(avctx->sample_fmt);
  // Without filters the graph would only convert what the sink's resampler converts anyway.
  FFiltered = !FSettings.disableAudioFilter && !FSettings.audioFilters.empty();
  if (!FFiltered) {
    wanted.sampleRate = avctx->sample_rate;
    wanted.channels = avctx->ch_layout.nb_channels;
    wanted.layout.Assign(avctx->ch_layout);
  } else {
    FFilterSrc.freq = avctx->sample_rate;
    FFilterSrc.channels = avctx->ch_layout.nb_channels;
    FFilterSrc.fmt = avctx->sample_fmt;
    FFilterSrc.channel_layout.Assign(avctx->ch_layout);
    // The first graph fixes only the output sample type. Rate, channels and layout are read back
    // from the sink, and the device is asked for those.
    ret = ConfigureFilters(nullptr, wanted.format);
    if (ret < 0) return ret;
    AVFilterContext* sink = FGraph.sink;
    wanted.sampleRate = fn::av_buffersink_get_sample_rate(sink);
    wanted.channels = fn::av_buffersink_get_channels(sink);
    fn::av_buffersink_get_ch_layout(sink, wanted.layout.Ptr());
  }
  // On success the codec context moves into FRecord, which is tied to the audio packet queue and
  // the read thread's wake-up condition.
  return DecoderInit(FRecord, std::move(avctx), &FState.audioq, &FState.continue_read_thread);
}

int TAudioDecoder::Start(AVFormatContext* ic, AVStream* st, const TAudioParams& deviceFormat) {
  FDeviceFormat = &deviceFormat;
  // For formats that cannot seek by search or by bytes and have no read_seek, the stream's start
  // time and time base go into the decoder record.
  if ((ic->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
      !ic->iformat->read_seek) {
    FRecord.start_pts = st->start_time;
    FRecord.start_pts_tb = st->time_base;
  }
  FRecord.on_end_marker = [this] {
    // The end marker is passed to the host only while FState.EndEventDone is still false.
    if (!FState.EndEventDone) FHost.endMarker();
  };
  FHost.openStep(osStartDecoder);
  std::string threadError;
  const int ret = DecoderStart(FRecord, "audio_decoder", [this] { DecodeLoop(); }, threadError);
  // A failed thread start is reported to the host with DecoderStart's message.
  if (ret < 0) FHost.threadFailed(threadError);
  return ret;
}

void TAudioDecoder::Close() {
  // DecoderAbort runs only once a queue has been attached, that is, after a successful
  // DecoderInit.
  if (FRecord.queue) DecoderAbort(FRecord, FState.sampq);
  DecoderDestroy(FRecord);
  FGraph.Reset();
}

int TAudioDecoder::ConfigureFilters(const TAudioParams* forcedOutput, AVSampleFormat outFormat) {
  return BuildAudioFilterGraph(FFilterSrc, outFormat, forcedOutput, FSettings.audioFilters, FSettings.filterThreads,
                               FSettings.swrOpts, FOwner, FGraph);
}

bool TAudioDecoder::QueueFrame(AVFrame* frame, AVRational tb) {
  TFrameQueue& sampq = FState.sampq;
  // Once the ring is full, decode again when three quarters of it are free: a batch per
  // wake-up, with a quarter (8 frames: about 170 ms of 48 kHz AAC) still to play meanwhile.
  TFFFrame* af = sampq.PeekWritable(sampq.MaxSize() * 3 / 4);
  // A null slot returns false, which ends DecodeLoop.
  if (!af) return false;
  // pts in seconds: 4800 at time base 1/48000 is 0.1. A missing pts becomes NAN.
  af->pts = frame->pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(frame->pts) * av_q2d(tb);
  af->pos = frame->pkt_pos;
  af->serial = FRecord.pkt_serial;
  // Duration follows the frame: 1024 samples at 48000 Hz is about 21.3 ms.
  af->duration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
  fn::av_frame_move_ref(af->frame.get(), frame);
  sampq.Push();
  return true;
}

void TAudioDecoder::DecodeLoop() {
  TFramePtr frame(fn::av_frame_alloc());
  if (!frame) return;
  // -1 matches no packet serial, so with resetFilterAfterSeeking the first filtered frame always
  // rebuilds the graph.
  int lastSerial = -1;
  int ret = 0;
  do {
    const TDecodeOutcome outcome = DecodeFrame(FRecord, frame.get());
    if (outcome == TDecodeOutcome::Aborted) break;
    // A continue in this do-while still tests the loop condition, using ret from the last filter
    // step, which stays 0 on the unfiltered path.
    if (outcome == TDecodeOutcome::Drained) continue;
    if (!FFiltered) {
      // Unfiltered frames keep the decoder's timestamps, counted in samples with time base
      // 1/sample rate.
      if (!QueueFrame(frame.get(), AVRational{1, frame->sample_rate})) break;
      continue;
    }
    TAudioParams& src = FFilterSrc;
    TChannelLayout frameLayout;
    frameLayout.Assign(frame->ch_layout);
    const int frameChannels = frame->ch_layout.nb_channels;
    const auto frameFormat = static_cast<AVSampleFormat>(frame->format);
    const bool reconfigure =
        AudioFormatsDiffer(src.fmt, src.channels, frameFormat, frameChannels) ||
        !(src.channel_layout == frameLayout) || src.freq != frame->sample_rate ||
        (FRecord.pkt_serial != lastSerial && FSettings.resetFilterAfterSeeking);
    if (reconfigure) {
      GlobalLogger().LogFmt(
          &FOwner, llDebug,
          "Audio frame changed from rate:%d ch:%d fmt:%s layout:%s serial:%d to rate:%d ch:%d fmt:%s layout:%s serial:%d",
          src.freq, src.channels, SampleFormatName(src.fmt), LayoutText(src.channel_layout.Get()).c_str(),
          lastSerial, frame->sample_rate, frameChannels, SampleFormatName(frameFormat),
          LayoutText(frameLayout.Get()).c_str(), FRecord.pkt_serial.load());
      src.fmt = frameFormat;
      src.channels = frameChannels;
      src.channel_layout = frameLayout;
      src.freq = frame->sample_rate;
      lastSerial = FRecord.pkt_serial;
      // After any change, the graph's output is pinned to the whole device format, so the device
      // keeps getting what it was opened with.
      ret = ConfigureFilters(FDeviceFormat, FDeviceFormat->fmt);
      if (ret < 0) break;
    }
    ret = fn::av_buffersrc_add_frame(FGraph.source, frame.get());
    if (ret < 0) break;
    bool refused = false;
    // Drains every ready frame from the sink. The loop ends on EAGAIN, EOF or an error, which is
    // left in ret.
    while (!Terminating() && (ret = fn::av_buffersink_get_frame_flags(FGraph.sink, frame.get(), 0)) >= 0) {
      const AVRational tb = fn::av_buffersink_get_time_base(FGraph.sink);
      if (!QueueFrame(frame.get(), tb)) {
        refused = true;
        break;
      }
      // Draining stops once the packet queue's serial differs from the record's, as after a seek.
      if (FState.audioq.Serial() != FRecord.pkt_serial) break;
    }
    if (refused) break;
    // EOF from the sink marks the record finished for the current packet serial.
    if (ret == AVERROR_EOF) FRecord.finished = FRecord.pkt_serial.load();
  } while (ret >= 0 || ret == AVERROR(EAGAIN) || ret == AVERROR_EOF);
  // The graph is freed on the decoder thread once the loop ends.
  FGraph.Reset();
}
