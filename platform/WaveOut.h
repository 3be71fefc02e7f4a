// The wave-out volume of device 0: a 32-bit value, low 16 bits left, high 16 bits right,
// 0xFFFF full.
#pragma once

#include <cstdint>
#include <optional>

class TWaveOut {
public:
  virtual ~TWaveOut() = default;

  // nullopt when the volume cannot be read.
  virtual std::optional<uint32_t> GetVolume() const = 0;
  // False when the volume cannot be set.
  virtual bool SetVolume(uint32_t volume) = 0;
};
