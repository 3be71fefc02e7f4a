#include "player/AudioSink.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "medialib/AudioDeviceCloser.h"
#include "medialib/FFLog.h"
#include "medialib/SDL2Loader.h"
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

// The process-wide output gain: left on even, right on odd channels of interleaved samples.
void ApplyOutputGain(uint8_t* stream, int len, int channels, bool floatSamples) {
  const uint32_t gain = WaveOutGetVolume();
  if (gain == 0xFFFFFFFFu) return;
  const int32_t left = static_cast<int32_t>(gain & 0xFFFF);
  const int32_t right = static_cast<int32_t>(gain >> 16);
  const auto isRight = [channels](int i) { return channels > 1 && (i % channels) % 2 == 1; };
  if (floatSamples) {
    const float leftScale = static_cast<float>(left) / 0xFFFF;
    const float rightScale = static_cast<float>(right) / 0xFFFF;
    auto* samples = reinterpret_cast<float*>(stream);
    const int count = len / static_cast<int>(sizeof(float));
    // + 0: a silenced negative sample becomes 0, not -0, whose bytes are not zero.
    for (int i = 0; i < count; ++i) samples[i] = samples[i] * (isRight(i) ? rightScale : leftScale) + 0.0f;
    return;
  }
  auto* samples = reinterpret_cast<int16_t*>(stream);
  const int count = len / 2;
  for (int i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(static_cast<int32_t>(samples[i]) * (isRight(i) ? right : left) / 0xFFFF);
}
}  // namespace

bool TAudioSink::Open(const AVChannelLayout& wantedLayout, int wantedChannels, int wantedRate,
                      AVSampleFormat wantedFormat) {
  FHost.openStep(osOpenDevice);
  TChannelLayout layout;
  layout.Assign(wantedLayout);
  if (const char* env = fn::SDL_getenv("SDL_AUDIO_CHANNELS")) {
    wantedChannels = std::atoi(env);
    layout.SetDefault(wantedChannels);
  }
  if (!layout.Known() || layout.Channels() != wantedChannels) layout.SetDefault(wantedChannels);
  wantedChannels = layout.Channels();
  if (wantedRate <= 0 || wantedChannels <= 0) {
    GlobalLogger().Log(&FOwner, llError, "Invalid sample rate or channel count!");
    return false;
  }
  int rateIndex = static_cast<int>(std::size(kNextSampleRates)) - 1;
  while (rateIndex > 0 && kNextSampleRates[rateIndex] >= wantedRate) --rateIndex;

  SDL_AudioSpec wanted{};
  SDL_AudioSpec obtained{};
  wanted.channels = static_cast<Uint8>(wantedChannels);
  wanted.freq = wantedRate;
  const bool floatOut = wantedFormat == AV_SAMPLE_FMT_FLT;
  // SDL hands the device what it was asked for, converting itself where the hardware takes
  // another format.
  wanted.format = floatOut ? AUDIO_F32SYS : AUDIO_S16SYS;
  wanted.silence = 0;
  wanted.samples = static_cast<Uint16>(
      std::max(kMinBufferSamples, 2 << FloorLog2(static_cast<unsigned>(wanted.freq / 30))));
  wanted.callback = FillCallback;
  wanted.userdata = this;

  const std::string& device = FSettings.audioDevice;
  const char* deviceName = device.empty() ? nullptr : device.c_str();
  // Read before the open: the device comes back held, and the loader's lock is taken before
  // a device's, never after (AudioDevice.h).
  const std::vector<std::string> devices = SDLLoader().AudioDevices();
  // Devices of ours still being closed are paused: the new one opens beside them. An output
  // that takes one client at a time refuses it until they are closed, so a refusal first
  // waits for them and tries the same format again.
  bool waitedForCloses = false;
  while (!FDevice.Open(deviceName, wanted, obtained, FSettings.allowedChanges)) {
    if (!waitedForCloses) {
      waitedForCloses = true;
      if (AudioDeviceCloser().WaitIdle()) continue;
    }
    GlobalLogger().LogFmt(&FOwner, llWarning, "SDL_OpenAudio (%d channels, %d Hz): %s", wanted.channels,
                          wanted.freq, fn::SDL_GetError());
    wanted.channels = static_cast<Uint8>(kNextChannels[std::min(7, static_cast<int>(wanted.channels))]);
    if (!wanted.channels) {
      wanted.freq = kNextSampleRates[rateIndex];
      if (rateIndex > 0) --rateIndex;
      wanted.channels = static_cast<Uint8>(wantedChannels);
      if (!wanted.freq) {
        GlobalLogger().Log(&FOwner, llError, "No more combinations to try, audio open failed");
        return false;
      }
    }
    layout.SetDefault(wanted.channels);
  }
  if (obtained.format != wanted.format) {
    FDevice.Release();
    GlobalLogger().LogFmt(&FOwner, llError, "SDL advised audio format %d is not supported!", obtained.format);
    return false;
  }
  if (obtained.channels != wanted.channels) {
    layout.SetDefault(obtained.channels);
    if (!layout.Known()) {
      FDevice.Release();
      GlobalLogger().LogFmt(&FOwner, llError, "SDL advised channel count %d is not supported!", obtained.channels);
      return false;
    }
  }
  TAudioParams& out = FTarget;
  FDeviceFormat = obtained.format;
  out.fmt = floatOut ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
  out.freq = obtained.freq;
  out.channels = obtained.channels;
  out.channel_layout = layout;
  out.frame_size = fn::av_samples_get_buffer_size(nullptr, out.channels, 1, out.fmt, 1);
  out.bytes_per_sec = fn::av_samples_get_buffer_size(nullptr, out.channels, out.freq, out.fmt, 1);
  if (out.frame_size <= 0 || out.bytes_per_sec <= 0) {
    FDevice.Release();
    GlobalLogger().Log(&FOwner, llError, "av_samples_get_buffer_size failed");
    return false;
  }
  if (obtained.channels != wantedChannels)
    GlobalLogger().LogFmt(&FOwner, llInfo, "Audio channels changed from %d to %d (SDL advised)", wantedChannels,
                          obtained.channels);
  if (obtained.freq != wantedRate)
    GlobalLogger().LogFmt(&FOwner, llInfo, "Audio sample rate changed from %d to %d (SDL advised)", wantedRate,
                          obtained.freq);
  const std::string chosen = device.empty() && !devices.empty() ? devices.front() : device;
  if (chosen != device) FHost.deviceChosen(chosen);
  GlobalLogger().LogFmt(&FOwner, llInfo, "Current audio device [SDL audio id %u]: %s", FDevice.Id(),
                        chosen.c_str());

  FHardwareBufferSize = static_cast<int>(obtained.size);
  FSource = FTarget;
  FBufferSize = 0;
  FBufferIndex = 0;
  FDiffAvgCoef = std::exp(std::log(0.01) / 20);
  FDiffAvgCount = 0;
  FDiffThreshold = static_cast<double>(FHardwareBufferSize) / FTarget.bytes_per_sec;
  return true;
}

void TAudioSink::Close() {
  FDevice.Release();
  FResampler.reset();
  FBuffer = nullptr;
  FBufferSize = 0;
}

// With another clock as master, stretches or shrinks a frame by up to 10 % towards it once
// 20 differences have been averaged; with the audio clock as master the count stays.
int TAudioSink::Synchronize(int nbSamples) {
  if (FState.MasterSyncType() == stAudio) return nbSamples;
  const double diff = FState.audclk.Get() - FState.MasterClock();
  if (std::isnan(diff) || std::fabs(diff) >= 10.0) {
    FDiffAvgCount = 0;
    FDiffCum = 0;
    return nbSamples;
  }
  FDiffCum = diff + FDiffAvgCoef * FDiffCum;
  if (FDiffAvgCount < 20) {
    ++FDiffAvgCount;
    return nbSamples;
  }
  const double average = FDiffCum * (1.0 - FDiffAvgCoef);
  if (std::fabs(average) < FDiffThreshold) return nbSamples;
  const int wanted = nbSamples + static_cast<int>(diff * FSource.freq);
  return std::clamp(wanted, nbSamples * 90 / 100, nbSamples * 110 / 100);
}

int TAudioSink::NextBuffer() {
  TFrameQueue& sampq = FState.sampq;
  if (FState.paused || FState.audioq.Aborted()) return -1;

  const int64_t halfBuffer = 1000000LL * FHardwareBufferSize / FTarget.bytes_per_sec / 2;
  // Waits for the decoder's next frame, but no longer than half a device buffer after the
  // callback began: past that the device gets silence instead of running dry. Before the
  // playback's first frame there is nothing to run dry: a silent buffer then would only put
  // the sound a whole buffer late, so the wait is longer (a stop still ends it at once).
  // Once the wait is used up, or the decoder has finished and no frame will come, the rest
  // of the buffer is silence without a wait for each piece of it: an ended stream leaves
  // the device's thread to sleep in the device's own pacing, as it does while playing.
  const int64_t limit = FState.audio_frame_available ? halfBuffer : kFirstFrameWait;
  const int64_t left = FCallbackTime + limit - fn::av_gettime_relative();
  const bool nothingComing = FDecoder.finished == FState.audioq.Serial();
  if (left <= 0 || nothingComing) {
    if (sampq.Remaining() == 0) return -1;
  } else if (!sampq.WaitReadable(std::chrono::steady_clock::now() + std::chrono::microseconds(left))) {
    return -1;
  }
  TFFFrame* af;
  do {
    af = sampq.PeekReadable();
    if (!af) return FState.audioq.Aborted() ? -1 : AVERROR_EOF;
    sampq.Next();
  } while (af->serial != FState.audioq.Serial());

  AVFrame* frame = af->frame.get();
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  const int dataSize = fn::av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, format, 1);
  TChannelLayout frameLayout;
  if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    frameLayout.Assign(frame->ch_layout);
  else
    frameLayout.SetDefault(channels);
  const int wantedSamples = Synchronize(frame->nb_samples);

  TAudioParams& src = FSource;
  const TAudioParams& tgt = FTarget;
  if (format != src.fmt || !(frameLayout == src.channel_layout) || frame->sample_rate != src.freq ||
      (wantedSamples != frame->nb_samples && !FResampler)) {
    FResampler.reset();
    SwrContext* swr = nullptr;
    fn::swr_alloc_set_opts2(&swr, FTarget.channel_layout.Ptr(), tgt.fmt, tgt.freq, frameLayout.Ptr(), format,
                            frame->sample_rate, 0, nullptr);
    if (!swr || fn::swr_init(swr) < 0) {
      GlobalLogger().LogFmt(&FOwner, llError,
                            "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d channels!",
                            frame->sample_rate, fn::av_get_sample_fmt_name(format), channels, tgt.freq,
                            fn::av_get_sample_fmt_name(tgt.fmt), tgt.channels);
      fn::swr_free(&swr);
      return -1;
    }
    FResampler.reset(swr);
    src.channel_layout = frameLayout;
    src.channels = channels;
    src.freq = frame->sample_rate;
    src.fmt = format;
  }

  int resampledSize;
  if (FResampler) {
    const auto** in = const_cast<const uint8_t**>(frame->extended_data);
    const int outCount = static_cast<int>(static_cast<int64_t>(wantedSamples) * tgt.freq / frame->sample_rate + 256);
    const int outSize = fn::av_samples_get_buffer_size(nullptr, tgt.channels, outCount, tgt.fmt, 0);
    if (outSize < 0) {
      GlobalLogger().Log(&FOwner, llError, "av_samples_get_buffer_size() failed");
      return -1;
    }
    if (wantedSamples != frame->nb_samples &&
        fn::swr_set_compensation(FResampler.get(), (wantedSamples - frame->nb_samples) * tgt.freq / frame->sample_rate,
                                 wantedSamples * tgt.freq / frame->sample_rate) < 0) {
      GlobalLogger().Log(&FOwner, llError, "swr_set_compensation() failed");
      return -1;
    }
    if (!FResampled.Reserve(static_cast<size_t>(outSize))) {
      GlobalLogger().Log(&FOwner, llError, "av_fast_malloc() failed");
      return AVERROR(ENOMEM);
    }
    const int converted = fn::swr_convert(FResampler.get(), FResampled.Addr(), outCount, in, frame->nb_samples);
    if (converted < 0) {
      GlobalLogger().Log(&FOwner, llError, "swr_convert() failed");
      return -1;
    }
    if (converted == outCount) {
      GlobalLogger().Log(&FOwner, llWarning, "audio buffer is probably too small");
      if (fn::swr_init(FResampler.get()) < 0) FResampler.reset();
    }
    FBuffer = FResampled.Data();
    resampledSize = converted * tgt.channels * fn::av_get_bytes_per_sample(tgt.fmt);
  } else {
    FBuffer = frame->data[0];
    resampledSize = dataSize;
  }

  FClock = std::isnan(af->pts) ? NAN : af->pts + static_cast<double>(frame->nb_samples) / frame->sample_rate;
  FClockSerial = af->serial;
  if (af->pos >= 0) FState.last_frame_pos = af->pos;
  FState.audio_frame_available = true;
  return resampledSize;
}

void SDLCALL TAudioSink::FillCallback(void* opaque, Uint8* stream, int len) {
  static_cast<TAudioSink*>(opaque)->Fill(stream, len);
}

void TAudioSink::Fill(uint8_t* stream, int len) {
  const int64_t callbackTime = fn::av_gettime_relative();
  FCallbackTime = callbackTime;
  const int channels = FTarget.channels;
  bool audible = false;
  while (len > 0) {
    if (FBufferIndex >= FBufferSize) {
      const int size = NextBuffer();
      FLastBufferResult = size;
      if (FState.audioq.Aborted()) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
      }
      if (size < 0) {
        FBuffer = nullptr;
        FBufferSize = kMinBufferSamples / FTarget.frame_size * FTarget.frame_size;
      } else {
        if (FControls.hook)
          FHost.audioHook(std::isnan(FClock) ? kNoPts : static_cast<int64_t>(FClock * 1000000.0),
                          const_cast<uint8_t*>(FBuffer), size, FTarget.freq, channels);
        FBufferSize = size;
      }
      FBufferIndex = 0;
    }
    const int n = std::min(FBufferSize - FBufferIndex, len);
    audible = audible || FBuffer;
    const bool mute = FControls.mute;
    const int volume = FControls.volume;
    if (!mute && FBuffer && volume == SDL_MIX_MAXVOLUME) {
      std::memcpy(stream, FBuffer + FBufferIndex, static_cast<size_t>(n));
    } else {
      std::memset(stream, 0, static_cast<size_t>(n));
      if (!mute && FBuffer)
        fn::SDL_MixAudioFormat(stream, FBuffer + FBufferIndex, FDeviceFormat, static_cast<Uint32>(n), volume);
    }
    ApplyOutputGain(stream, n, channels, FDeviceFormat == AUDIO_F32SYS);
    len -= n;
    stream += n;
    FBufferIndex += n;
  }
  KeepClock(audible, callbackTime);
}

void TAudioSink::KeepClock(bool audible, int64_t callbackTime) {
  const int unplayed = FBufferSize - FBufferIndex;
  const double clock = FClock;
  if (!audible && !std::isnan(clock) && FDecoder.finished == FState.audioq.Serial() &&
      FState.sampq.Remaining() == 0) {
    // Played out: the clock stays at the end of the last frame instead of running on.
    if (!FClockStopped) {
      FState.audclk.Set(clock, FClockSerial);
      FHost.playedOut();
    }
    FState.audclk.SetPaused(true);
    FClockStopped = true;
    return;
  }
  if (FClockStopped && audible) {
    // Audio again after the end (a seek): the clock runs with the stream once more.
    FState.audclk.SetPaused(FState.paused);
    FClockStopped = false;
  }
  if (!std::isnan(clock) && FLastBufferResult != AVERROR_EOF) {
    FState.audclk.SetAt(clock - static_cast<double>(2 * FHardwareBufferSize + unplayed) / FTarget.bytes_per_sec,
                        FClockSerial, static_cast<double>(callbackTime) / 1000000.0);
    FState.extclk.SyncToSlave(FState.audclk);
    if (!FState.paused) FHost.positionMoved();
  }
}
