// The one drop-oldest ring of the library: a fixed number of preallocated slots, one of
// them always free, so at most Slots - 1 entries wait. A push into a full ring drops the
// oldest entry, so a producer never waits for the consumer. Ready() is set by every push
// and by Clear and Wake, and reset by a take that leaves the ring empty, so a single
// consumer can sleep on it between takes.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

#include "medialib/WaitEvent.h"

template <class T, std::size_t Slots>
class TDropOldestRing {
  static_assert(Slots >= 2, "one slot always stays free");

 public:
  static constexpr std::size_t kSlots = Slots;
  static constexpr std::size_t kCapacity = Slots - 1;

  TDropOldestRing() : FSlots(std::make_unique<T[]>(Slots)) {}
  TDropOldestRing(const TDropOldestRing&) = delete;
  TDropOldestRing& operator=(const TDropOldestRing&) = delete;

  // False when the ring was full and its oldest entry was dropped.
  bool Push(T item) {
    return PushOrMerge(std::move(item), [](const T&) { return false; });
  }

  // Puts the item in place of the newest entry when sameAsNewest(newest) holds, so a run of
  // entries of one kind collapses into its latest; pushes it otherwise.
  template <class Same>
  bool PushOrMerge(T item, Same sameAsNewest) {
    bool kept = true;
    {
      std::lock_guard lock(FLock);
      const std::size_t newest = Previous(FTailer);
      if (FHeader != FTailer && sameAsNewest(std::as_const(FSlots[newest]))) {
        FSlots[newest] = std::move(item);
      } else {
        FSlots[FTailer] = std::move(item);
        FTailer = Next(FTailer);
        if (FTailer == FHeader) {
          FSlots[FHeader] = T{};  // frees what the dropped entry holds
          FHeader = Next(FHeader);
          kept = false;
        }
      }
    }
    FReady.Set();
    return kept;
  }

  // Takes the oldest entry; false when the ring is empty.
  bool Pop(T& out) {
    return TakeFirst([](const T&) { return true; }, out);
  }

  // Takes the oldest entry that matches; the entries after it move up one slot.
  template <class Match>
  bool TakeFirst(Match match, T& out) {
    std::lock_guard lock(FLock);
    bool found = false;
    for (std::size_t slot = FHeader; slot != FTailer; slot = Next(slot)) {
      if (!match(std::as_const(FSlots[slot]))) continue;
      out = std::move(FSlots[slot]);
      for (std::size_t later = Next(slot); later != FTailer; later = Next(later)) {
        FSlots[slot] = std::move(FSlots[later]);
        slot = later;
      }
      FTailer = slot;
      found = true;
      break;
    }
    if (FHeader == FTailer) FReady.Reset();
    return found;
  }

  std::size_t Count() const {
    std::lock_guard lock(FLock);
    return (FTailer + Slots - FHeader) % Slots;
  }

  // Empties the ring and sets Ready, so a consumer asleep on it looks again.
  void Clear() {
    {
      std::lock_guard lock(FLock);
      for (std::size_t slot = FHeader; slot != FTailer; slot = Next(slot)) FSlots[slot] = T{};
      FHeader = FTailer = 0;
    }
    FReady.Set();
  }

  // Wakes the consumer without an entry (it has something else to look at).
  void Wake() { FReady.Set(); }
  TWaitEvent& Ready() { return FReady; }

 private:
  static std::size_t Next(std::size_t slot) { return (slot + 1) % Slots; }
  static std::size_t Previous(std::size_t slot) { return (slot + Slots - 1) % Slots; }

  mutable std::mutex FLock;
  TWaitEvent FReady{false};
  std::unique_ptr<T[]> FSlots;
  std::size_t FHeader = 0;  // the oldest entry; the ring is empty when FHeader == FTailer
  std::size_t FTailer = 0;  // the next free slot
};
