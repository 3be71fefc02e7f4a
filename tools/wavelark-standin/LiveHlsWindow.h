// The live view of a looped channel: segment n of the endless stream is loop segment
// n % count in replay n / count, and a segment is published once the wall clock has passed
// its end, so the playlist slides forward in real time and never ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/wavelark-standin/GeneratedAudio.h"

constexpr int LiveWindowSegments = 5;

class LiveHlsWindow {
 public:
  explicit LiveHlsWindow(const HlsLoop& loop);

  // The stream's own clock at `elapsed` seconds after the stand-in started. It starts a
  // little after the first loop, so the first playlist already crosses a replay boundary.
  double StreamSeconds(double elapsed) const;
  // Sequence number of the newest segment whose end the stream clock has passed.
  std::uint64_t NewestSegment(double streamSeconds) const;
  std::string Playlist(double streamSeconds) const;
  // The bytes of segment `sequence`, or nothing when it is not published or has expired.
  std::optional<std::string> Segment(std::uint64_t sequence, double streamSeconds) const;

 private:
  const HlsLoop& loop_;
  double loopSeconds_ = 0;
};
