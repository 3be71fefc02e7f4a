// The audio component: decoder, filter graph and device opened for the selected stream,
// and the "audio_decoder" thread that fills the sample frame queue.
#include <cmath>

#include "medialib/FFOptions.h"
#include "medialib/Terminating.h"
#include "player/FFBasePlay.h"

namespace {
// Planar and packed forms of one sample type count as equal for mono.
bool AudioFormatsDiffer(AVSampleFormat fmt1, int channels1, AVSampleFormat fmt2, int channels2) {
  // Mono planar and packed forms of one type reduce to the same packed format, so mono fltp
  // against mono flt counts as equal; with more channels, any difference in format or channel
  // count counts.
  if (channels1 == 1 && channels2 == 1)
    return fn::av_get_packed_sample_fmt(fmt1) != fn::av_get_packed_sample_fmt(fmt2);
  return channels1 != channels2 || fmt1 != fmt2;
}

std::string LayoutText(const AVChannelLayout& layout) {
  // Starts empty so that a layout the library cannot describe logs as an empty text.
  char buf[128] = "";
  fn::av_channel_layout_describe(&layout, buf, sizeof buf);
  return buf;
}

const char* SampleFormatName(int fmt) {
  const char* name = fn::av_get_sample_fmt_name(static_cast<AVSampleFormat>(fmt));
  // Formats without a name, such as AV_SAMPLE_FMT_NONE, log as "none".
  return name ? name : "none";
}
}  // namespace

int TFFBasePlayer::OpenStreamComponent(TVideoState& is, int streamIndex) {
  AVFormatContext* ic = is.ic;
  // Only an existing stream index of this file is accepted.
  if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= ic->nb_streams) return -1;
  AVStream* st = ic->streams[streamIndex];
  // Only audio streams are opened here; any other type is refused with -1.
  if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return -1;

  TCodecContextPtr avctx(fn::avcodec_alloc_context3(nullptr));
  if (!avctx) return AVERROR(ENOMEM);
  int ret = fn::avcodec_parameters_to_context(avctx.get(), st->codecpar);
  if (ret < 0) return ret;
  // ReceiveFrames rescales frame pts from pkt_timebase to 1/sample_rate, so it must hold the
  // stream's time base.
  avctx->pkt_timebase = st->time_base;

  const std::string forcedName = FAudioCodecName.Get();
  const AVCodec* codec = forcedName.empty() ? fn::avcodec_find_decoder(avctx->codec_id)
                                            : fn::avcodec_find_decoder_by_name(forcedName.c_str());
  if (!codec) {
    if (!forcedName.empty())
      GlobalLogger().LogFmt(this, llError, "No codec could be found with name \"%s\"", forcedName.c_str());
    else
      GlobalLogger().LogFmt(this, llError, "No decoder could be found for codec %s",
                            fn::avcodec_get_name(avctx->codec_id));
    return AVERROR(EINVAL);
  }
  // Keeps the context's codec id in step with the decoder actually found, which may differ when a
  // codec name is forced.
  avctx->codec_id = codec->id;
  int streamLowres = Flowres;
  // Clamped to what the decoder supports: Flowres 3 with max_lowres 0 opens with lowres 0 and a
  // warning.
  if (streamLowres > codec->max_lowres) {
    GlobalLogger().LogFmt(this, llWarning, "The maximum value for lowres supported by the decoder is %d",
                          codec->max_lowres);
    streamLowres = codec->max_lowres;
  }
  avctx->lowres = streamLowres;
  if (Ffast) avctx->flags2 |= AV_CODEC_FLAG2_FAST;

  TAVDictionaryPtr opts;
  {
    // The options are locked because opt_default can change them from another thread.
    std::lock_guard lock(FOptionsLock);
    ret = FilterCodecOptions(FOptions->codec_opts(), avctx->codec_id, ic, st, codec, opts);
  }
  if (ret < 0) return ret;
  AVDictionary* rawOpts = opts.release();
  TDictHolder codecOpts(rawOpts);
  // Decoding threads default to "auto" unless the options already name a count.
  if (!fn::av_dict_get(codecOpts.Get(), "threads", nullptr, 0))
    fn::av_dict_set(codecOpts.Addr(), "threads", "auto", 0);
  if (streamLowres) fn::av_dict_set_int(codecOpts.Addr(), "lowres", streamLowres, 0);
  EnterOpenStep(osOpenDecoder);
  // avcodec_open2 removes the entries it used from codecOpts, so whatever is left afterwards was
  // not recognised.
  ret = fn::avcodec_open2(avctx.get(), codec, codecOpts.Addr());
  if (ret < 0) {
    GlobalLogger().Log(this, llError, "avcodec_open2() failed.");
    return ret;
  }
  // A leftover entry fails the open with AVERROR_OPTION_NOT_FOUND instead of being ignored.
  if (const AVDictionaryEntry* t = fn::av_dict_get(codecOpts.Get(), "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    GlobalLogger().LogFmt(this, llError, "Option %s not found.", t->key);
    return AVERROR_OPTION_NOT_FOUND;
  }

  is.eof = false;
  // Lets the demuxer deliver this stream's packets again; CloseStreamComponent sets AVDISCARD_ALL.
  st->discard = AVDISCARD_DEFAULT;

  int sampleRate = 0, channels = 0;
  TChannelLayout layout;
  // Without filters the device is asked for the codec's own rate and layout; otherwise for what
  // the filter graph's sink puts out.
  if (FDisableAudioFilter) {
    sampleRate = avctx->sample_rate;
    channels = avctx->ch_layout.nb_channels;
    layout.Assign(avctx->ch_layout);
  } else {
    is.audio_filter_src.freq = avctx->sample_rate;
    is.audio_filter_src.channels = avctx->ch_layout.nb_channels;
    is.audio_filter_src.fmt = avctx->sample_fmt;
    is.audio_filter_src.channel_layout.Assign(avctx->ch_layout);
    ret = ConfigureAudioFilters(is, FAudioFilters.Get(), false);
    if (ret < 0) return ret;
    AVFilterContext* sink = is.out_audio_filter;
    sampleRate = fn::av_buffersink_get_sample_rate(sink);
    channels = fn::av_buffersink_get_channels(sink);
    fn::av_buffersink_get_ch_layout(sink, layout.Ptr());
  }

  EnterOpenStep(osOpenDevice);
  // The device comes back held (AudioDevice.h): its callback waits for the un-pause below,
  // so its first buffer asks for sound instead of going out silent.
  ret = OpenAudioOutput(is, layout.Get(), channels, sampleRate, is.audio_tgt);
  if (ret < 0) return ret;

  is.audio_hw_buf_size = ret;
  // The resampler source starts equal to the target, so frames already in the device's format need
  // no conversion.
  is.audio_src = is.audio_tgt;
  is.audio_buf_size = 0;
  is.audio_buf_index = 0;
  // 0.01 to the power 1/20, about 0.794, so a difference measured now weighs 1 % after 20 more
  // measurements.
  is.audio_diff_avg_coef = std::exp(std::log(0.01) / 20);
  is.audio_diff_avg_count = 0;
  // The hardware buffer in seconds: 4096 bytes at 176400 bytes per second give about 0.023 s.
  is.audio_diff_threshold = static_cast<double>(is.audio_hw_buf_size) / is.audio_tgt.bytes_per_sec;

  is.audio_stream = streamIndex;
  is.audio_st = st;
  is.AudioDuration = st->duration != AV_NOPTS_VALUE
                         ? fn::av_rescale_q(st->duration, st->time_base, AVRational{1, AV_TIME_BASE})
                         : -1;

  // Open from here on, device and all: a failure below closes the component again.
  is.audio_component_open = true;
  // The flag is set first because CloseStreamComponent does nothing unless it is set, and a
  // failure here must close the device again.
  ret = DecoderInit(is.auddec, std::move(avctx), &is.audioq, &is.continue_read_thread);
  if (ret < 0) {
    CloseStreamComponent(is, streamIndex);
    return ret;
  }
  // For inputs that can only seek through read_seek and lack one, the stream's start time becomes
  // start_pts, which DecodeFrame restores as next_pts after each flush packet.
  if ((ic->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
      !ic->iformat->read_seek) {
    is.auddec.start_pts = st->start_time;
    is.auddec.start_pts_tb = st->time_base;
  }
  is.auddec.on_end_marker = [this, &is] {
    if (!is.EndEventDone) UpdatePosition();
  };
  EnterOpenStep(osStartDecoder);
  std::string threadError;
  ret = DecoderStart(is.auddec, "audio_decoder", [this, &is] { AudioDecodeLoop(is); }, threadError);
  if (ret < 0) {
    ReportThreadFailure(threadError, llError);
    CloseStreamComponent(is, streamIndex);
    return ret;
  }
  // The device is released from its hold only after the decoder thread runs, so its first callback
  // finds frames coming.
  is.audio_dev.Start();
  return 0;
}

void TFFBasePlayer::CloseStreamComponent(TVideoState& is, int streamIndex) {
  // Only the open audio stream is closed; a second call returns at once.
  if (!is.audio_component_open || streamIndex != is.audio_stream) return;
  // Aborting the queue and waking the frame queue lets the decoder thread end; DecoderAbort joins
  // it before anything is freed.
  DecoderAbort(is.auddec, is.sampq);
  // The device stops calling back before the decoder and the buffers it reads go.
  if (FAudioDeviceID == is.audio_dev.Id()) FAudioDeviceID = 0;
  is.audio_dev.Release();
  DecoderDestroy(is.auddec);
  is.swr_ctx.reset();
  if (is.audio_buf1) fn::av_freep(&is.audio_buf1);
  is.audio_buf1_size = 0;
  is.audio_buf = nullptr;
  is.audio_buf_size = 0;
  is.agraph.reset();
  if (AVFormatContext* ic = is.ic) ic->streams[streamIndex]->discard = AVDISCARD_ALL;
  is.audio_st = nullptr;
  is.audio_stream = -1;
  is.AudioDuration = -1;
  is.audio_component_open = false;
}

bool TFFBasePlayer::QueueAudioFrame(TVideoState& is, AVFrame* frame, AVRational tb) {
  // Once the ring is full, decode again when half of it is free: a batch per wake-up.
  TFFFrame* af = is.sampq.PeekWritable(is.sampq.MaxSize() / 2);
  // No writable slot: the caller stops decoding.
  if (!af) return false;
  // Seconds: pts 96000 in 1/48000 gives 2.0; a frame without pts carries NaN.
  af->pts = frame->pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(frame->pts) * av_q2d(tb);
  af->pos = frame->pkt_pos;
  af->serial = is.auddec.pkt_serial;
  // 1024 samples at 48000 Hz last about 0.0213 s.
  af->duration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
  // The frame's data moves into the slot, leaving frame blank for the next decode.
  fn::av_frame_move_ref(af->frame.get(), frame);
  is.sampq.Push();
  return true;
}

void TFFBasePlayer::AudioDecodeLoop(TVideoState& is) {
  TFramePtr frame(fn::av_frame_alloc());
  if (!frame) return;
  // -1 matches no real serial, so with FResetFilterAfterSeeking set the first frame always
  // rebuilds the graph.
  int lastSerial = -1;
  int ret = 0;
  do {
    const TDecodeOutcome outcome = DecodeFrame(is.auddec, frame.get());
    if (outcome == TDecodeOutcome::Aborted) break;
    if (outcome == TDecodeOutcome::Drained) continue;
    if (FDisableAudioFilter) {
      // Unfiltered frames keep the 1/sample_rate time base that ReceiveFrames gave their pts.
      if (!QueueAudioFrame(is, frame.get(), AVRational{1, frame->sample_rate})) break;
      continue;
    }
    TAudioParams& src = is.audio_filter_src;
    TChannelLayout frameLayout;
    frameLayout.Assign(frame->ch_layout);
    const int frameChannels = frame->ch_layout.nb_channels;
    const auto frameFormat = static_cast<AVSampleFormat>(frame->format);
    // The graph is rebuilt when the frame's format, channels, layout or rate differ from what it
    // was built for, or after a serial change when FResetFilterAfterSeeking is set.
    const bool reconfigure =
        AudioFormatsDiffer(src.fmt, src.channels, frameFormat, frameChannels) ||
        !(src.channel_layout == frameLayout) || src.freq != frame->sample_rate ||
        (is.auddec.pkt_serial != lastSerial && FResetFilterAfterSeeking);
    if (reconfigure) {
      GlobalLogger().LogFmt(
          this, llDebug,
          "Audio frame changed from rate:%d ch:%d fmt:%s layout:%s serial:%d to rate:%d ch:%d fmt:%s layout:%s serial:%d",
          src.freq, src.channels, SampleFormatName(src.fmt), LayoutText(src.channel_layout.Get()).c_str(),
          lastSerial, frame->sample_rate, frameChannels, SampleFormatName(frameFormat),
          LayoutText(frameLayout.Get()).c_str(), is.auddec.pkt_serial.load());
      src.fmt = frameFormat;
      src.channels = frameChannels;
      src.channel_layout = frameLayout;
      src.freq = frame->sample_rate;
      lastSerial = is.auddec.pkt_serial;
      ret = ConfigureAudioFilters(is, FAudioFilters.Get(), true);
      if (ret < 0) break;
    }
    ret = fn::av_buffersrc_add_frame(is.in_audio_filter, frame.get());
    if (ret < 0) break;
    bool refused = false;
    // Pulls every frame the graph has ready until it reports EAGAIN or EOF, or the process
    // terminates.
    while (!Terminating() && (ret = fn::av_buffersink_get_frame_flags(is.out_audio_filter, frame.get(), 0)) >= 0) {
      const AVRational tb = fn::av_buffersink_get_time_base(is.out_audio_filter);
      if (!QueueAudioFrame(is, frame.get(), tb)) {
        refused = true;
        break;
      }
      // Once a seek has moved the queue's serial on, no more frames of the old one are pulled.
      if (is.audioq.Serial() != is.auddec.pkt_serial) break;
    }
    if (refused) break;
    // EOF from the sink marks the decoder finished at the current packet serial.
    if (ret == AVERROR_EOF) is.auddec.finished = is.auddec.pkt_serial.load();
  } while (ret >= 0 || ret == AVERROR(EAGAIN) || ret == AVERROR_EOF);
  // The graph belongs to this thread and goes with it; the filter pointers are cleared so nothing
  // uses them after.
  is.agraph.reset();
  is.in_audio_filter = nullptr;
  is.out_audio_filter = nullptr;
}
