/*
 * A fixed ring guarded by FLock, whose FEvent is set while entries wait; Pop returns an entry of
 * kind pekNone when none does.
 */
#include "player/PlayEvent.h"

void TPlayEvent::Push(const TPlayEventEntry& entry) {
  std::lock_guard lock(FLock);
  const int newest = (FTailer + kSlots - 1) % kSlots;
  // An entry of the newest entry's kind overwrites it in place; otherwise a slot is added, and on
  // a full ring the oldest entry is dropped.
  if (FHeader == FTailer || FEvents[newest].kind != entry.kind) {
    FTailer = (FTailer + 1) % kSlots;
    if (FTailer == FHeader) FHeader = (FHeader + 1) % kSlots;
  }
  FEvents[(FTailer + kSlots - 1) % kSlots] = entry;
  FEvent.Set();
}

TPlayEventEntry TPlayEvent::Pop() {
  std::lock_guard lock(FLock);
  TPlayEventEntry entry;
  if (FHeader != FTailer) {
    entry = FEvents[FHeader];
    FEvents[FHeader] = TPlayEventEntry{};
    FHeader = (FHeader + 1) % kSlots;
  }
  if (FHeader == FTailer) FEvent.Reset();
  return entry;
}

void TPlayEvent::Reset() {
  std::lock_guard lock(FLock);
  FHeader = FTailer = 0;
  FEvents.fill(TPlayEventEntry{});
  FEvent.Set();
}
