// The position the player reports: read from a playback's clocks, held back while it moves
// less than the position interval, and checked against the play time.
//
// Thread map: Refresh and Update run on any thread (the caller's CurrentPTS, the play
// thread, the decoder thread at an end marker) under FLock, which guards the last reported
// position; CurrentPTS and CurrentPos are atomics readable anywhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "player/PlayerTypes.h"
#include "player/StreamState.h"

class TPositionTracker {
 public:
  // The last reported position forgotten; with clearCurrent, CurrentPTS/CurrentPos too.
  void Reset(bool clearCurrent);
  int64_t CurrentPTS() const { return FCurrentPTS; }
  int64_t CurrentPos() const { return FCurrentPos; }
  // CurrentPTS and CurrentPos read from the clock now.
  void Refresh(TStreamState& state);
  // Refreshes, and calls report (under the lock, so reports keep their order) when the
  // position has moved by more than interval or the byte position changed. True when the
  // play time (counted from startTime) has been reached.
  bool Update(TStreamState& state, int64_t interval, int64_t startTime, int64_t playTime,
              const std::function<void(int64_t position, int64_t bytes)>& report);

 private:
  struct TReading {
    int64_t position = 0;
    int64_t bytes = -1;
    double clock = 0;
  };
  // False before the first audio buffer (audio source).
  bool ReadLocked(TStreamState& state, TReading& reading);

  std::mutex FLock;
  int64_t FLastPosition = kNoPts;
  int64_t FLastBytePos = -1;
  std::atomic<int64_t> FCurrentPTS{-1};
  std::atomic<int64_t> FCurrentPos{-1};
};
