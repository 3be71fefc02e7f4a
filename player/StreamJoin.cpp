#include "player/StreamJoin.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// Collected while no frame boundary shows; past this the bytes go on as they are.
constexpr size_t kMaxSyncSearch = 64 * 1024;

// The length of the MPEG audio frame whose header starts bytes, or nothing if it is none.
std::optional<size_t> MpegFrameLength(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (b[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const int layer = (b[1] >> 1) & 3;    // 1: III, 2: II, 3: I
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
  static constexpr int kKbps[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1, layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2, layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2, layers II, III
  };
  static constexpr int kRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
  const long bitsPerSecond = kKbps[table][bitrateIndex] * 1000L;
  const long rate = kRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
  const int padding = (b[2] >> 1) & 1;
  if (layer == 3) return static_cast<size_t>((12 * bitsPerSecond / rate + padding) * 4);
  const long perFrame = (layer == 1 && !mpeg1) ? 72 : 144;
  return static_cast<size_t>(perFrame * bitsPerSecond / rate + padding);
}

std::optional<size_t> AdtsFrameLength(std::span<const uint8_t> b) {
  if (b.size() < 7 || b[0] != 0xFF || (b[1] & 0xF6) != 0xF0 || ((b[2] >> 2) & 0xF) >= 13) return std::nullopt;
  const size_t length = ((b[3] & 3u) << 11) | (static_cast<size_t>(b[4]) << 3) | (b[5] >> 5);
  if (length < 7) return std::nullopt;
  return length;
}

}  // namespace

size_t TStreamJoin::NextFrameBoundary(TFrameSync sync, std::span<const uint8_t> bytes) {
  if (sync == TFrameSync::None) return 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const std::span<const uint8_t> at = bytes.subspan(i);
    if (sync == TFrameSync::Ogg) {
      if (at.size() >= 5 && std::memcmp(at.data(), "OggS", 4) == 0 && at[4] == 0) return i;
      continue;
    }
    const auto frameLength = sync == TFrameSync::Mpeg ? MpegFrameLength : AdtsFrameLength;
    const std::optional<size_t> length = frameLength(at);
    // A header is believed when the frame it announces is followed by another one.
    if (length && *length < at.size() && frameLength(at.subspan(*length))) return i;
  }
  return bytes.size();
}

void TStreamJoin::Delivered(std::span<const uint8_t> bytes) {
  if (bytes.size() >= kTailBytes) {
    FTail.assign(bytes.end() - kTailBytes, bytes.end());
    return;
  }
  // Trimmed in steps of a quarter, so that the copy is paid rarely.
  if (FTail.size() + bytes.size() > kTailBytes + kTailBytes / 4)
    FTail.erase(FTail.begin(), FTail.begin() + static_cast<std::ptrdiff_t>(FTail.size() + bytes.size() - kTailBytes));
  FTail.insert(FTail.end(), bytes.begin(), bytes.end());
}

void TStreamJoin::NewConnection() {
  FPending.clear();
  FPhase = FTail.empty() ? TPhase::Passing : TPhase::Collecting;
}

void TStreamJoin::Feed(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
  if (FPhase == TPhase::Passing) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return;
  }
  FPending.insert(FPending.end(), bytes.begin(), bytes.end());
  if (FPhase == TPhase::Collecting)
    Decide(false, out);
  else
    SyncAndPass(out);
}

void TStreamJoin::ConnectionEnded(std::vector<uint8_t>& out) {
  if (FPhase == TPhase::Collecting) Decide(true, out);
  // Bytes with no boundary in them are of a frame already cut: nothing to join.
  if (FPhase == TPhase::Syncing) FPending.clear();
  FPhase = TPhase::Passing;
}

void TStreamJoin::Decide(bool final, std::vector<uint8_t>& out) {
  const size_t n = FPending.size();
  if (!final && n < kProbeBytes) return;
  const size_t probe = std::min(n, kProbeBytes);
  const size_t tail = FTail.size();
  const uint8_t* newBytes = FPending.data();

  // Every overlap that the probe allows: the new connection starts at FTail[tail - overlap].
  std::vector<size_t> overlaps;
  if (probe >= kMinOverlap) {
    const std::boyer_moore_horspool_searcher searcher(newBytes, newBytes + probe);
    for (auto it = FTail.begin();;) {
      it = std::search(it, FTail.end(), searcher);
      if (it == FTail.end()) break;
      overlaps.push_back(static_cast<size_t>(FTail.end() - it));
      ++it;
    }
    // The new connection may start so late that its probe runs past the end of the tail.
    for (size_t overlap = std::min(probe, tail + 1) - 1; overlap >= kMinOverlap; --overlap)
      if (std::memcmp(FTail.data() + tail - overlap, newBytes, overlap) == 0) overlaps.push_back(overlap);
  }

  // The rest of each overlap must agree too; the longest that does wins (within repeated
  // frames of silence any of them gives the same sound). One that reaches past what came so
  // far is waited for, unless the connection has ended: then all it brought was heard.
  std::optional<size_t> verified;
  bool longerMayCome = false;
  for (const size_t overlap : overlaps) {
    const size_t compared = std::min(overlap, n);
    if (compared > probe &&
        std::memcmp(FTail.data() + tail - overlap + probe, newBytes + probe, compared - probe) != 0)
      continue;
    if (overlap <= n || final)
      verified = std::max(verified.value_or(0), overlap);
    else
      longerMayCome = true;
  }
  if (longerMayCome) return;

  FLastFound = verified.has_value();
  if (verified) {
    FLastOverlap = std::min(*verified, n);
    out.insert(out.end(), FPending.begin() + static_cast<std::ptrdiff_t>(FLastOverlap), FPending.end());
    FPending.clear();
    FPhase = TPhase::Passing;
    return;
  }
  FLastOverlap = 0;
  FPhase = TPhase::Syncing;
  SyncAndPass(out);
}

void TStreamJoin::SyncAndPass(std::vector<uint8_t>& out) {
  size_t boundary = NextFrameBoundary(FSync, FPending);
  if (boundary == FPending.size()) {
    if (FPending.size() < kMaxSyncSearch) return;
    boundary = 0;  // no framing found in all that: the demuxer resyncs on its own
  }
  out.insert(out.end(), FPending.begin() + static_cast<std::ptrdiff_t>(boundary), FPending.end());
  FPending.clear();
  FPhase = TPhase::Passing;
}
