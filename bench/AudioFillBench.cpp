// The per-buffer work of the audio callback on one device buffer (2048 stereo 16-bit frames,
// what the player asks SDL for at 44.1 and 48 kHz): at volume 128 it copies the samples, below
// that it clears the buffer and mixes the samples in at the volume through SDL. The callback
// itself and its output-gain step are private to the player, so this runs the same calls
// on the same buffer sizes: SDL's mixer bound by the media library, and memcpy.
#include <benchmark/benchmark.h>

#include <SDL2/SDL_audio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "medialib/FFFunctions.h"
#include "medialib/FFLoad.h"

namespace {

constexpr int kDeviceBytes = 2048 * 2 * 2;

std::vector<uint8_t> ToneBuffer() {
  std::vector<int16_t> samples(kDeviceBytes / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(12000 * std::sin(static_cast<double>(i / 2) * 0.0628));
  std::vector<uint8_t> bytes(kDeviceBytes);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

void BM_AudioFill(benchmark::State& state) {
  const int volume = static_cast<int>(state.range(0));
  if (!FFLoader().Load(SDL2)) {
    state.SkipWithError(FFLoader().LastErrMsg().c_str());
    return;
  }
  const std::vector<uint8_t> source = ToneBuffer();
  std::vector<uint8_t> device(kDeviceBytes);
  for (auto _ : state) {
    if (volume == SDL_MIX_MAXVOLUME) {
      std::memcpy(device.data(), source.data(), device.size());
    } else {
      std::memset(device.data(), 0, device.size());
      fn::SDL_MixAudioFormat(device.data(), source.data(), AUDIO_S16SYS,
                             static_cast<Uint32>(device.size()), volume);
    }
    benchmark::DoNotOptimize(device.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kDeviceBytes);
}
BENCHMARK(BM_AudioFill)->Arg(128)->Arg(64);

}  // namespace
