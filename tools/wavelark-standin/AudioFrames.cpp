/*
 * Walks an MP3 or ADTS byte stream frame by frame and reads each frame's length from its own
 * header. It returns views into the caller's bytes, so those bytes must outlive the result.
 */
#include "tools/wavelark-standin/AudioFrames.h"

#include <cstddef>

namespace {

std::size_t Mp3FrameBytes(const unsigned char* h) {
  // MPEG-1 Layer III only: what the stand-in makes.
  if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA) return 0;
  static constexpr int Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static constexpr int Rates[4] = {44100, 48000, 32000, 0};
  const int kbps = Kbps[h[2] >> 4];
  const int rate = Rates[(h[2] >> 2) & 3];
  if (kbps == 0 || rate == 0) return 0;
  // The Layer III length is 144000 × kbps / rate plus the padding bit; for example 128 kbps at
  // 44100 Hz gives 417 bytes, or 418 when padded.
  return static_cast<std::size_t>(144000 * kbps / rate + ((h[2] >> 1) & 1));
}

std::size_t AdtsFrameBytes(const unsigned char* h) {
  if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return 0;
  return (static_cast<std::size_t>(h[3] & 3) << 11) | (static_cast<std::size_t>(h[4]) << 3) |
         (h[5] >> 5);
}

}  // namespace

std::optional<std::vector<std::string_view>> SplitFrames(std::string_view bytes,
                                                         const std::string& codec) {
  const bool mp3 = codec == "mp3";
  const std::size_t headerBytes = mp3 ? 4 : 7;
  std::vector<std::string_view> frames;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < headerBytes) return std::nullopt;
    const auto* header = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::size_t size = mp3 ? Mp3FrameBytes(header) : AdtsFrameBytes(header);
    // A zero from a rejected header also fails here, since it is below headerBytes.
    if (size < headerBytes || size > bytes.size() - at) return std::nullopt;
    frames.push_back(bytes.substr(at, size));
    at += size;
  }
  return frames;
}
