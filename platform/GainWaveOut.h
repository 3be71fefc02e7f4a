// On Linux the wave-out volume is the program's own output gain, applied by the audio output
// after the player's volume.
#pragma once

#include "platform/WaveOut.h"

class TGainWaveOut final : public TWaveOut {
public:
  std::optional<uint32_t> GetVolume() const override;
  bool SetVolume(uint32_t volume) override;
};
