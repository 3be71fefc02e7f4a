// Joins a new connection's bytes onto what an earlier connection of the same live stream
// delivered. Icecast and SHOUTcast servers start every connection with a burst of their most
// recent audio, which overlaps what the listener already has: the new bytes are found in the
// tail of the old ones and the repeat is dropped, so the demuxer reads one continuous stream.
// Where no overlap is found (a restarted source, another server), the new bytes join at the
// next frame boundary of the stream's format.
//
// No FFmpeg, no threads: the live input calls it from the read thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The framing that a join without overlap looks for.
enum class TFrameSync { None, Mpeg, Adts, Ogg };

class TStreamJoin {
 public:
  // Kept of the delivered stream, to find a new connection's first bytes in.
  static constexpr size_t kTailBytes = 256 * 1024;
  // Compared before a join is decided (fewer when a connection ends sooner).
  static constexpr size_t kProbeBytes = 4 * 1024;
  // A shorter overlap is too likely a chance match (silence encodes as repeated frames).
  static constexpr size_t kMinOverlap = 512;

  explicit TStreamJoin(TFrameSync sync = TFrameSync::None) : FSync(sync) {}

  // What the demuxer was given, in order.
  void Delivered(std::span<const uint8_t> bytes);
  // A new connection of the same stream begins: its bytes go through Feed until joined.
  void NewConnection();
  // Bytes of the current connection; what follows on from the delivered stream is appended
  // to out (nothing while the join is being decided).
  void Feed(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);
  // The connection ended: a join still undecided is decided with what came.
  void ConnectionEnded(std::vector<uint8_t>& out);

  bool Joining() const { return FPhase != TPhase::Passing; }
  // How the last join went: bytes of the new connection dropped as already heard, and
  // whether an overlap was found at all (for the log and the tests).
  size_t LastOverlap() const { return FLastOverlap; }
  bool LastJoinFoundOverlap() const { return FLastFound; }

  // Offset of the first frame boundary in bytes for the format, or bytes.size() if none.
  static size_t NextFrameBoundary(TFrameSync sync, std::span<const uint8_t> bytes);

 private:
  enum class TPhase { Passing, Collecting, Syncing };
  void Decide(bool final, std::vector<uint8_t>& out);
  void SyncAndPass(std::vector<uint8_t>& out);

  TFrameSync FSync;
  TPhase FPhase = TPhase::Passing;
  std::vector<uint8_t> FTail;     // the last delivered bytes, oldest first
  std::vector<uint8_t> FPending;  // the new connection's bytes while undecided
  size_t FLastOverlap = 0;
  bool FLastFound = false;
};
