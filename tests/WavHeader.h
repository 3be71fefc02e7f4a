// The 44-byte header of a 16-bit stereo PCM WAV file, for the tests' own streams.
#pragma once

#include <cstdint>
#include <string>

inline std::string StereoWavHeader(uint32_t rate, uint32_t dataBytes) {
  std::string header("RIFF");
  const auto u32 = [&header](uint32_t v) { header.append(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&header](uint16_t v) { header.append(reinterpret_cast<const char*>(&v), 2); };
  u32(36 + dataBytes);
  header.append("WAVEfmt ");
  u32(16);
  u16(1);         // PCM
  u16(2);         // channels
  u32(rate);
  u32(rate * 4);  // bytes a second
  u16(4);         // bytes a frame
  u16(16);        // bits a sample
  header.append("data");
  u32(dataBytes);
  return header;
}
