// The notification ring: state changes and positions from the player's threads to the
// notification thread. Consecutive entries of the same kind collapse into the latest one;
// when full the oldest entry is dropped, so at most 9 wait.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "player/ManualResetEvent.h"

// pekStreamTitle carries no value: the title itself waits in the player (FStreamTitle).
enum TPlayEventKind : int32_t { pekNone = 0, pekPosition = 1, pekState = 2, pekStopMarker = 3, pekStreamTitle = 4 };

struct TPlayEventEntry {
  int32_t kind = pekNone;
  int64_t value = 0;  // position in microseconds, or the TPlayState ordinal
  int64_t bytes = 0;  // byte position of the input
};

class TPlayEvent {
 public:
  static constexpr int kSlots = 10;

  void Push(const TPlayEventEntry& entry);
  // The oldest entry, or one of kind pekNone when empty.
  TPlayEventEntry Pop();
  void Reset();
  TManualResetEvent& Event() { return FEvent; }

 private:
  std::mutex FLock;
  TManualResetEvent FEvent{false};
  int FHeader = 0;
  int FTailer = 0;
  std::array<TPlayEventEntry, kSlots> FEvents{};
};
