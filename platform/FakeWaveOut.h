/*
 * Wave-out for tests: Volume starts at full on both channels, and Fails empties reads and refuses
 * writes. SetCount counts only successful writes.
 */
#pragma once

#include "platform/WaveOut.h"

class TFakeWaveOut final : public TWaveOut {
public:
  std::optional<uint32_t> GetVolume() const override {
    return Fails ? std::nullopt : std::optional<uint32_t>(Volume);
  }
  bool SetVolume(uint32_t volume) override {
    if (Fails)
      return false;
    Volume = volume;
    ++SetCount;
    return true;
  }

  uint32_t Volume = 0xFFFFFFFFu;
  bool Fails = false;
  int SetCount = 0;
};
