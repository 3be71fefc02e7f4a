// The SDL audio device: opening it with the fallback tables, and the callback that hands
// it resampled, volume-scaled samples (or silence) from the sample frame queue.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "medialib/AudioDeviceCloser.h"
#include "medialib/SDL2Loader.h"
#include "player/FFBasePlay.h"
#include "medialib/WaveOutGain.h"

namespace {
constexpr int kMinBufferSamples = 512;
// Microseconds the device's first callback waits for the first decoded frame.
constexpr int64_t kFirstFrameWait = 500000;
constexpr int kNextChannels[] = {0, 0, 1, 6, 2, 6, 4, 6};
constexpr int kNextSampleRates[] = {0, 44100, 48000, 96000, 192000};

int FloorLog2(unsigned v) {
  int n = 0;
  while (v >>= 1) ++n;
  return n;
}

// The process-wide output gain: left on even, right on odd channels of interleaved 16-bit.
void ApplyOutputGain(uint8_t* stream, int len, int channels) {
  const uint32_t gain = WaveOutGetVolume();
  if (gain == 0xFFFFFFFFu) return;
  const int32_t left = static_cast<int32_t>(gain & 0xFFFF);
  const int32_t right = static_cast<int32_t>(gain >> 16);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  const int count = len / 2;
  for (int i = 0; i < count; ++i) {
    const int32_t g = (channels > 1 && (i % channels) % 2 == 1) ? right : left;
    samples[i] = static_cast<int16_t>(static_cast<int32_t>(samples[i]) * g / 0xFFFF);
  }
}
}  // namespace

int TFFBasePlayer::OpenAudioOutput(TVideoState& is, const AVChannelLayout& wantedLayout, int wantedChannels,
                                   int wantedRate, TAudioParams& out) {
  TChannelLayout layout;
  layout.Assign(wantedLayout);
  if (const char* env = fn::SDL_getenv("SDL_AUDIO_CHANNELS")) {
    wantedChannels = std::atoi(env);
    layout.SetDefault(wantedChannels);
  }
  if (!layout.Known() || layout.Channels() != wantedChannels) layout.SetDefault(wantedChannels);
  wantedChannels = layout.Channels();
  if (wantedRate <= 0 || wantedChannels <= 0) {
    GlobalLogger().Log(this, llError, "Invalid sample rate or channel count!");
    return -1;
  }
  int rateIndex = static_cast<int>(std::size(kNextSampleRates)) - 1;
  while (rateIndex > 0 && kNextSampleRates[rateIndex] >= wantedRate) --rateIndex;

  SDL_AudioSpec wanted{};
  SDL_AudioSpec obtained{};
  wanted.channels = static_cast<Uint8>(wantedChannels);
  wanted.freq = wantedRate;
  wanted.format = AUDIO_S16SYS;
  wanted.silence = 0;
  wanted.samples = static_cast<Uint16>(
      std::max(kMinBufferSamples, 2 << FloorLog2(static_cast<unsigned>(wanted.freq / 30))));
  wanted.callback = FillAudioBuffer;
  wanted.userdata = &is;

  const std::string device = FAudioDevice.Get();
  const char* deviceName = device.empty() ? nullptr : device.c_str();
  // Read before the open: the device comes back held, and the loader's lock is taken before
  // a device's, never after (AudioDevice.h).
  const std::vector<std::string> devices = SDLLoader().AudioDevices();
  TAudioDevice& dev = is.audio_dev;
  // Devices of ours still being closed are paused: the new one opens beside them. An output
  // that takes one client at a time refuses it until they are closed, so a refusal first
  // waits for them and tries the same format again.
  bool waitedForCloses = false;
  while (!dev.Open(deviceName, wanted, obtained, FSDLAllowedChangesFlag)) {
    if (!waitedForCloses) {
      waitedForCloses = true;
      if (AudioDeviceCloser().WaitIdle()) continue;
    }
    GlobalLogger().LogFmt(this, llWarning, "SDL_OpenAudio (%d channels, %d Hz): %s", wanted.channels,
                          wanted.freq, fn::SDL_GetError());
    wanted.channels = static_cast<Uint8>(kNextChannels[std::min(7, static_cast<int>(wanted.channels))]);
    if (!wanted.channels) {
      wanted.freq = kNextSampleRates[rateIndex];
      if (rateIndex > 0) --rateIndex;
      wanted.channels = static_cast<Uint8>(wantedChannels);
      if (!wanted.freq) {
        GlobalLogger().Log(this, llError, "No more combinations to try, audio open failed");
        return -1;
      }
    }
    layout.SetDefault(wanted.channels);
  }
  if (obtained.format != AUDIO_S16SYS) {
    dev.Release();
    GlobalLogger().LogFmt(this, llError, "SDL advised audio format %d is not supported!", obtained.format);
    return -1;
  }
  if (obtained.channels != wanted.channels) {
    layout.SetDefault(obtained.channels);
    if (!layout.Known()) {
      dev.Release();
      GlobalLogger().LogFmt(this, llError, "SDL advised channel count %d is not supported!", obtained.channels);
      return -1;
    }
  }
  out.fmt = AV_SAMPLE_FMT_S16;
  out.freq = obtained.freq;
  out.channels = obtained.channels;
  out.channel_layout = layout;
  out.frame_size = fn::av_samples_get_buffer_size(nullptr, out.channels, 1, out.fmt, 1);
  out.bytes_per_sec = fn::av_samples_get_buffer_size(nullptr, out.channels, out.freq, out.fmt, 1);
  if (out.frame_size <= 0 || out.bytes_per_sec <= 0) {
    dev.Release();
    GlobalLogger().Log(this, llError, "av_samples_get_buffer_size failed");
    return -1;
  }
  if (obtained.channels != wantedChannels)
    GlobalLogger().LogFmt(this, llInfo, "Audio channels changed from %d to %d (SDL advised)", wantedChannels,
                          obtained.channels);
  if (obtained.freq != wantedRate)
    GlobalLogger().LogFmt(this, llInfo, "Audio sample rate changed from %d to %d (SDL advised)", wantedRate,
                          obtained.freq);
  FAudioDeviceID = dev.Id();
  if (device.empty() && !devices.empty()) FAudioDevice.Set(devices.front());
  GlobalLogger().LogFmt(this, llInfo, "Current audio device [SDL audio id %u]: %s", dev.Id(),
                        FAudioDevice.Get().c_str());
  return static_cast<int>(obtained.size);
}

// With another clock as master, stretches or shrinks a frame by up to 10 % towards it once
// 20 differences have been averaged; with the audio clock as master the count stays.
int TFFBasePlayer::SynchronizeAudio(TVideoState& is, int nbSamples) {
  if (GetMasterSyncType(is) == stAudio) return nbSamples;
  const double diff = is.audclk.Get() - GetMasterClock(is);
  if (std::isnan(diff) || std::fabs(diff) >= 10.0) {
    is.audio_diff_avg_count = 0;
    is.audio_diff_cum = 0;
    return nbSamples;
  }
  is.audio_diff_cum = diff + is.audio_diff_avg_coef * is.audio_diff_cum;
  if (is.audio_diff_avg_count < 20) {
    ++is.audio_diff_avg_count;
    return nbSamples;
  }
  const double average = is.audio_diff_cum * (1.0 - is.audio_diff_avg_coef);
  if (std::fabs(average) < is.audio_diff_threshold) return nbSamples;
  const int wanted = nbSamples + static_cast<int>(diff * is.audio_src.freq);
  return std::clamp(wanted, nbSamples * 90 / 100, nbSamples * 110 / 100);
}

int TFFBasePlayer::NextAudioBuffer(TVideoState& is) {
  if (is.paused || is.audioq.Aborted()) return -1;

  const int64_t halfBuffer =
      1000000LL * is.audio_hw_buf_size / is.audio_tgt.bytes_per_sec / 2;
  // Waits for the decoder's next frame, but no longer than half a device buffer after the
  // callback began: past that the device gets silence instead of running dry. Before the
  // playback's first frame there is nothing to run dry: a silent buffer then would only put
  // the sound a whole buffer late, so the wait is longer (a stop still ends it at once).
  // Once the wait is used up, or the decoder has finished and no frame will come, the rest
  // of the buffer is silence without a wait for each piece of it: an ended stream leaves
  // the device's thread to sleep in the device's own pacing, as it does while playing.
  const int64_t limit = is.audio_frame_available ? halfBuffer : kFirstFrameWait;
  const int64_t left = Faudio_callback_time + limit - fn::av_gettime_relative();
  const bool nothingComing = is.auddec.finished == is.audioq.Serial();
  if (left <= 0 || nothingComing) {
    if (is.sampq.Remaining() == 0) return -1;
  } else if (!is.sampq.WaitReadable(std::chrono::steady_clock::now() + std::chrono::microseconds(left))) {
    return -1;
  }
  TFFFrame* af;
  do {
    af = is.sampq.PeekReadable();
    if (!af) return is.audioq.Aborted() ? -1 : AVERROR_EOF;
    is.sampq.Next();
  } while (af->serial != is.audioq.Serial());

  AVFrame* frame = af->frame.get();
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  const int dataSize = fn::av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, format, 1);
  TChannelLayout frameLayout;
  if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    frameLayout.Assign(frame->ch_layout);
  else
    frameLayout.SetDefault(channels);
  const int wantedSamples = SynchronizeAudio(is, frame->nb_samples);

  TAudioParams& src = is.audio_src;
  if (format != src.fmt || !(frameLayout == src.channel_layout) || frame->sample_rate != src.freq ||
      (wantedSamples != frame->nb_samples && !is.swr_ctx)) {
    is.swr_ctx.reset();
    SwrContext* swr = nullptr;
    TAudioParams& tgt = is.audio_tgt;
    fn::swr_alloc_set_opts2(&swr, tgt.channel_layout.Ptr(), tgt.fmt, tgt.freq, frameLayout.Ptr(), format,
                            frame->sample_rate, 0, nullptr);
    if (!swr || fn::swr_init(swr) < 0) {
      GlobalLogger().LogFmt(this, llError,
                            "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d channels!",
                            frame->sample_rate, fn::av_get_sample_fmt_name(format), channels, tgt.freq,
                            fn::av_get_sample_fmt_name(tgt.fmt), tgt.channels);
      fn::swr_free(&swr);
      return -1;
    }
    is.swr_ctx.reset(swr);
    src.channel_layout = frameLayout;
    src.channels = channels;
    src.freq = frame->sample_rate;
    src.fmt = format;
  }

  int resampledSize;
  if (is.swr_ctx) {
    const TAudioParams& tgt = is.audio_tgt;
    const auto** in = const_cast<const uint8_t**>(frame->extended_data);
    const int outCount = static_cast<int>(static_cast<int64_t>(wantedSamples) * tgt.freq / frame->sample_rate + 256);
    const int outSize = fn::av_samples_get_buffer_size(nullptr, tgt.channels, outCount, tgt.fmt, 0);
    if (outSize < 0) {
      GlobalLogger().Log(this, llError, "av_samples_get_buffer_size() failed");
      return -1;
    }
    if (wantedSamples != frame->nb_samples &&
        fn::swr_set_compensation(is.swr_ctx.get(),
                                 (wantedSamples - frame->nb_samples) * tgt.freq / frame->sample_rate,
                                 wantedSamples * tgt.freq / frame->sample_rate) < 0) {
      GlobalLogger().Log(this, llError, "swr_set_compensation() failed");
      return -1;
    }
    fn::av_fast_malloc(&is.audio_buf1, &is.audio_buf1_size, static_cast<size_t>(outSize));
    if (!is.audio_buf1) {
      GlobalLogger().Log(this, llError, "av_fast_malloc() failed");
      return AVERROR(ENOMEM);
    }
    uint8_t** out = &is.audio_buf1;
    const int converted = fn::swr_convert(is.swr_ctx.get(), out, outCount, in, frame->nb_samples);
    if (converted < 0) {
      GlobalLogger().Log(this, llError, "swr_convert() failed");
      return -1;
    }
    if (converted == outCount) {
      GlobalLogger().Log(this, llWarning, "audio buffer is probably too small");
      if (fn::swr_init(is.swr_ctx.get()) < 0) is.swr_ctx.reset();
    }
    is.audio_buf = is.audio_buf1;
    resampledSize = converted * tgt.channels * fn::av_get_bytes_per_sample(tgt.fmt);
  } else {
    is.audio_buf = frame->data[0];
    resampledSize = dataSize;
  }

  is.audio_clock = std::isnan(af->pts) ? NAN : af->pts + static_cast<double>(frame->nb_samples) / frame->sample_rate;
  is.audio_clock_serial = af->serial;
  if (af->pos >= 0) is.last_frame_pos = af->pos;
  is.audio_frame_available = true;
  return resampledSize;
}

void SDLCALL TFFBasePlayer::FillAudioBuffer(void* opaque, Uint8* stream, int len) {
  auto* is = static_cast<TVideoState*>(opaque);
  is->Owner->FillAudio(*is, stream, len);
}

void TFFBasePlayer::FillAudio(TVideoState& is, uint8_t* stream, int len) {
  const int64_t callbackTime = fn::av_gettime_relative();
  Faudio_callback_time = callbackTime;
  const int channels = is.audio_tgt.channels;
  bool audible = false;
  while (len > 0) {
    if (is.audio_buf_index >= is.audio_buf_size) {
      const int size = NextAudioBuffer(is);
      is.last_buffer_result = size;
      if (is.audioq.Aborted()) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
      }
      if (size < 0) {
        is.audio_buf = nullptr;
        is.audio_buf_size = kMinBufferSamples / is.audio_tgt.frame_size * is.audio_tgt.frame_size;
      } else {
        if (FAudioHook) {
          if (auto hook = FOnAudioHook.Get()) {
            const double clock = is.audio_clock;
            hook(this, std::isnan(clock) ? kNoPts : static_cast<int64_t>(clock * 1000000.0),
                 const_cast<uint8_t*>(is.audio_buf), size, is.audio_tgt.freq, channels);
          }
        }
        is.audio_buf_size = size;
      }
      is.audio_buf_index = 0;
    }
    const int n = std::min(is.audio_buf_size - is.audio_buf_index, len);
    audible = audible || is.audio_buf;
    const bool mute = FMute;
    const int volume = FAudioVolume;
    if (!mute && is.audio_buf && volume == SDL_MIX_MAXVOLUME) {
      std::memcpy(stream, is.audio_buf + is.audio_buf_index, static_cast<size_t>(n));
    } else {
      std::memset(stream, 0, static_cast<size_t>(n));
      if (!mute && is.audio_buf)
        fn::SDL_MixAudioFormat(stream, is.audio_buf + is.audio_buf_index, AUDIO_S16SYS, static_cast<Uint32>(n),
                               volume);
    }
    ApplyOutputGain(stream, n, channels);
    len -= n;
    stream += n;
    is.audio_buf_index += n;
  }
  is.audio_write_buf_size = is.audio_buf_size - is.audio_buf_index;
  const double clock = is.audio_clock;
  if (!audible && !std::isnan(clock) && is.auddec.finished == is.audioq.Serial() &&
      is.sampq.Remaining() == 0) {
    // Played out: the clock stays at the end of the last frame instead of running on.
    if (!is.audio_clock_stopped) {
      is.audclk.Set(clock, is.audio_clock_serial);
      FEventQueue.Wake();
    }
    is.audclk.SetPaused(true);
    is.audio_clock_stopped = true;
    return;
  }
  if (is.audio_clock_stopped && audible) {
    // Audio again after the end (a seek): the clock runs with the stream once more.
    is.audclk.SetPaused(is.paused);
    is.audio_clock_stopped = false;
  }
  if (!std::isnan(clock) && is.last_buffer_result != AVERROR_EOF) {
    is.audclk.SetAt(clock - static_cast<double>(2 * is.audio_hw_buf_size + is.audio_write_buf_size) /
                                is.audio_tgt.bytes_per_sec,
                    is.audio_clock_serial, static_cast<double>(callbackTime) / 1000000.0);
    is.extclk.SyncToSlave(is.audclk);
    // The position has moved: the play thread reports it to whoever watches it. Nobody
    // watching, it sleeps; CurrentPTS reads the clock itself.
    if (!is.paused && PositionWatched()) FEventQueue.Wake();
  }
}
