/*
 * Implements the drop-oldest ring behind TEventQueue: a fixed array with head and tail indices
 * under one lock, and an event that is set after a push or Reset and reset once a reader finds the
 * ring empty.
 */
#include "player/EventQueue.h"

void TEventQueue::Push(const SDL_Event& item) {
  std::lock_guard lock(FLock);
  FList[FTailer] = item;
  FTailer = (FTailer + 1) % kSlots;
  // Tail meeting head would look empty, so the head moves on and the oldest event is lost.
  if (FTailer == FHeader) FHeader = (FHeader + 1) % kSlots;
  FEvent.Set();
}

bool TEventQueue::Popup(SDL_Event& item) {
  std::lock_guard lock(FLock);
  if (FHeader == FTailer) {
    // The reset at an open signals the empty ring; the reader has seen it now.
    FEvent.Reset();
    return false;
  }
  item = FList[FHeader];
  FList[FHeader] = SDL_Event{};
  FHeader = (FHeader + 1) % kSlots;
  if (FHeader == FTailer) FEvent.Reset();
  return true;
}

bool TEventQueue::Get(SDL_Event& item, uint32_t type) {
  std::lock_guard lock(FLock);
  for (int i = FHeader; i != FTailer; i = (i + 1) % kSlots) {
    if (FList[i].type != type) continue;
    item = FList[i];
    // Later events shift down one slot to close the gap, keeping their order.
    for (int j = i, next = (i + 1) % kSlots; next != FTailer; j = next, next = (next + 1) % kSlots)
      FList[j] = FList[next];
    FTailer = (FTailer + kSlots - 1) % kSlots;
    FList[FTailer] = SDL_Event{};
    if (FHeader == FTailer) FEvent.Reset();
    return true;
  }
  return false;
}

void TEventQueue::Reset() {
  std::lock_guard lock(FLock);
  FHeader = FTailer = 0;
  FList.fill(SDL_Event{});
  FEvent.Set();
}
