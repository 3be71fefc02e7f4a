/*
 * Keeps one process-wide list of player keys with their quit callbacks. Every call takes FLock, so
 * adds, removals, lookups and QuitAll never overlap.
 */
#include "player/PlayerRegistry.h"

#include <algorithm>

TPlayerRegistry& TPlayerRegistry::Instance() {
  static TPlayerRegistry registry;
  return registry;
}

void TPlayerRegistry::Add(const void* player, std::function<void()> quit) {
  std::lock_guard lock(FLock);
  FPlayers.push_back({player, std::move(quit)});
}

bool TPlayerRegistry::Remove(const void* player) {
  std::lock_guard lock(FLock);
  std::erase_if(FPlayers, [player](const TEntry& e) { return e.player == player; });
  return FPlayers.empty();
}

bool TPlayerRegistry::Contains(const void* player) {
  std::lock_guard lock(FLock);
  return std::any_of(FPlayers.begin(), FPlayers.end(), [player](const TEntry& e) { return e.player == player; });
}

void TPlayerRegistry::QuitAll() {
  std::lock_guard lock(FLock);
  // Each callback runs while FLock is held and FLock is not recursive, so a callback must not call
  // back into the registry.
  for (const TEntry& entry : FPlayers) entry.quit();
}
