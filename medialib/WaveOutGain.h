// The program's own output gain, standing in for the wave-out volume of device 0:
// one process-wide value, low 16 bits left, high 16 bits right, 0xFFFF full. The audio
// output applies it after the player's own volume.
#pragma once

#include <atomic>
#include <cstdint>

inline std::atomic<uint32_t> gWaveOutGain{0xFFFFFFFFu};

inline uint32_t WaveOutGetVolume() { return gWaveOutGain.load(std::memory_order_relaxed); }
inline void WaveOutSetVolume(uint32_t value) { gWaveOutGain.store(value, std::memory_order_relaxed); }
