/*
 * Maps wall-clock time onto an endless run of segments cut from one finite loop. The constructor
 * sums the loop length once. StreamSeconds shifts elapsed time forward, NewestSegment turns stream
 * time into a sequence number, and Playlist and Segment both derive from that number. The loop is
 * held by reference and must outlive the window.
 */
#include "tools/wavelark-standin/LiveHlsWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Older segments stay fetchable for a while so a slow reader is not cut off.
constexpr std::uint64_t KeptSegments = 3 * LiveWindowSegments;

}  // namespace

LiveHlsWindow::LiveHlsWindow(const HlsLoop& loop) : loop_(loop) {
  for (const auto& segment : loop_.segments) loopSeconds_ += segment.seconds;
}

double LiveHlsWindow::StreamSeconds(double elapsed) const {
  double start = loopSeconds_;
  // One full loop plus up to three segments in.
  const std::size_t lead = std::min<std::size_t>(3, loop_.segments.size());
  for (std::size_t i = 0; i < lead; ++i) start += loop_.segments[i].seconds;
  // A hair past the boundary so rounding cannot hide the segment that just ended.
  return start + 1e-6 + std::max(0.0, elapsed);
}

std::uint64_t LiveHlsWindow::NewestSegment(double streamSeconds) const {
  const std::uint64_t count = loop_.segments.size();
  // Whole replays, then segments already ended in the current one: segments 4, 4, 2 s at 23.5 s
  // give loops 2, rest 3.5, none ended, total 6, newest 5.
  const auto loops = static_cast<std::uint64_t>(std::floor(streamSeconds / loopSeconds_));
  double rest = streamSeconds - static_cast<double>(loops) * loopSeconds_;
  std::uint64_t ended = 0;
  for (const auto& segment : loop_.segments) {
    if (segment.seconds > rest) break;
    rest -= segment.seconds;
    ++ended;
  }
  const std::uint64_t total = loops * count + ended;
  // Before any segment has ended, 0 is returned instead of wrapping below zero.
  return total == 0 ? 0 : total - 1;
}

std::string LiveHlsWindow::Playlist(double streamSeconds) const {
  const std::uint64_t newest = NewestSegment(streamSeconds);
  // Names the newest five sequences, fewer at the start: newest 7 gives 3 to 7.
  const std::uint64_t first =
      newest + 1 >= LiveWindowSegments ? newest + 1 - LiveWindowSegments : 0;
  long target = 1;
  // Longest segment, rounded, and at least 1.
  for (const auto& segment : loop_.segments)
    target = std::max(target, std::lround(segment.seconds));

  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(target) +
                     "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
  for (std::uint64_t n = first; n <= newest; ++n) {
    char extinf[48];
    std::snprintf(extinf, sizeof extinf, "#EXTINF:%.6f,\n",
                  loop_.segments[n % loop_.segments.size()].seconds);
    text += extinf;
    text += "seg/" + std::to_string(n) + ".ts\n";
  }
  return text;
}

std::optional<std::string> LiveHlsWindow::Segment(std::uint64_t sequence,
                                                  double streamSeconds) const {
  const std::uint64_t newest = NewestSegment(streamSeconds);
  // Serves the newest fifteen sequences, wider than the playlist, so a segment just dropped from
  // it still loads.
  if (sequence > newest || sequence + KeptSegments <= newest) return std::nullopt;
  const std::uint64_t count = loop_.segments.size();
  return ShiftTsSegment(loop_.segments[sequence % count].bytes, sequence / count, loop_.loopTicks,
                        loop_.counterSteps);
}
