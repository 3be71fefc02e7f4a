// The notification ring: state changes and positions from the player's threads to the
// notification thread. Consecutive entries of the same kind collapse into the latest one;
// when full the oldest entry is dropped, so at most 9 wait.
#pragma once

#include <cstdint>

#include "medialib/DropOldestRing.h"

// pekStreamTitle carries no value: the title itself waits in the player. pekReconnect
// carries the reconnect's try, or 0 when the stream plays on.
enum TPlayEventKind : int32_t {
  pekNone = 0,
  pekPosition = 1,
  pekState = 2,
  pekStopMarker = 3,
  pekStreamTitle = 4,
  pekReconnect = 5
};

struct TPlayEventEntry {
  int32_t kind = pekNone;
  int64_t value = 0;  // position in microseconds, the TPlayState ordinal, or the try
  int64_t bytes = 0;  // byte position of the input
};

using TPlayEventRing = TDropOldestRing<TPlayEventEntry, 10>;

inline void PushPlayEvent(TPlayEventRing& ring, const TPlayEventEntry& entry) {
  ring.PushOrMerge(entry, [&entry](const TPlayEventEntry& newest) { return newest.kind == entry.kind; });
}
