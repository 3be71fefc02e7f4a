/*
 * Reads and writes the process-wide output gain; setting it cannot fail, so SetVolume returns
 * true.
 */
#include "platform/GainWaveOut.h"

#include "medialib/WaveOutGain.h"

std::optional<uint32_t> TGainWaveOut::GetVolume() const { return WaveOutGetVolume(); }

bool TGainWaveOut::SetVolume(uint32_t volume) {
  WaveOutSetVolume(volume);
  return true;
}
