// The audio sink stage: the SDL device, its callback, the resampler to the device's format,
// volume, mute and the output gain, and the audio clock. The device plays packed float
// when the decoder gives float, so that no conversion to 16 bits runs, and signed 16-bit
// otherwise.
//
// Thread map:
// - the opening thread (the read thread, or the caller for an open in its thread): Open and
//   Start, before the playback is published; Format() is read only afterwards.
// - SDL's audio callback: Fill and what it calls; it alone touches the fields marked as its
//   own, and it sets the stream state's audio clock and frame position.
// - the closer (TPlayback::Close, once the queues are aborted): Close, which stops the
//   callback before anything it reads goes.
// - the player's controls (volume, mute, hook) are atomics the player writes at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "medialib/AudioDevice.h"
#include "medialib/FFBaseComponent.h"
#include "player/AudioParams.h"
#include "player/Decoder.h"
#include "player/FFHandles.h"
#include "player/PlaybackSettings.h"
#include "player/StreamState.h"

// What the player sets live for the sound of every playback.
struct TSinkControls {
  std::atomic<TAudioVolume> volume{128};
  std::atomic<bool> mute{false};
  std::atomic<bool> hook{false};  // the audio hook is called with every buffer
};

// What the sink asks of the player.
struct TAudioSinkHost {
  std::function<void(TOpenStep)> openStep;                      // the opening thread
  std::function<void(const std::string& device)> deviceChosen;  // the opening thread
  // The audio callback: each decoded buffer while the hook is on (pts in microseconds).
  std::function<void(int64_t pts, uint8_t* samples, int size, int rate, int channels)> audioHook;
  std::function<void()> positionMoved;  // the audio callback, when the clock has moved
  std::function<void()> playedOut;      // the audio callback, once the stream is played out
};

class TAudioSink {
 public:
  TAudioSink(TStreamState& state, const TDecoder& decoder, const TPlaybackSettings& settings,
             const TSinkControls& controls, const TFFBaseComponent& owner, TAudioSinkHost host)
      : FState(state), FDecoder(decoder), FSettings(settings), FControls(controls), FOwner(owner),
        FHost(std::move(host)) {}
  ~TAudioSink() { Close(); }
  TAudioSink(const TAudioSink&) = delete;
  TAudioSink& operator=(const TAudioSink&) = delete;

  // Opens the device, which comes back held (AudioDevice.h): its callback waits for Start,
  // so its first buffer asks for sound instead of going out silent. False, logged, when
  // no format of the fallback tables opens.
  bool Open(const AVChannelLayout& wantedLayout, int wantedChannels, int wantedRate, AVSampleFormat wantedFormat);
  void Start() { FDevice.Start(); }
  // The device stops calling back; its close is handed on (AudioDeviceCloser.h).
  void Close();
  const TAudioParams& Format() const { return FTarget; }

 private:
  static void SDLCALL FillCallback(void* opaque, Uint8* stream, int len);
  void Fill(uint8_t* stream, int len);
  int NextBuffer();
  int Synchronize(int nbSamples);
  void KeepClock(bool audible, int64_t callbackTime);

  TStreamState& FState;
  const TDecoder& FDecoder;
  const TPlaybackSettings& FSettings;
  const TSinkControls& FControls;
  const TFFBaseComponent& FOwner;
  const TAudioSinkHost FHost;

  TAudioParams FTarget;  // the device's format
  SDL_AudioFormat FDeviceFormat = AUDIO_S16SYS;
  int FHardwareBufferSize = 0;
  // The callback's own.
  TAudioParams FSource;  // of the frames the resampler was made for
  TSwrPtr FResampler;
  TAVBuffer FResampled;
  const uint8_t* FBuffer = nullptr;  // the buffer in play: a frame's data or FResampled
  int FBufferSize = 0;
  int FBufferIndex = 0;
  int FLastBufferResult = 0;
  int64_t FCallbackTime = 0;
  double FClock = 0;  // the end of the buffer in play, in seconds
  int FClockSerial = -1;
  bool FClockStopped = false;  // held at the end of the played-out stream
  double FDiffCum = 0;
  double FDiffAvgCoef = 0;
  double FDiffThreshold = 0;
  int FDiffAvgCount = 0;
  // Last: released first, so that the callback has stopped before what it reads goes.
  TAudioDevice FDevice;
};
