#include "player/PlayerRegistry.h"

#include <algorithm>

TPlayerRegistry& TPlayerRegistry::Instance() {
  static TPlayerRegistry registry;
  return registry;
}

void TPlayerRegistry::Add(IQuitTarget* player) {
  std::lock_guard lock(FLock);
  FPlayers.push_back(player);
}

bool TPlayerRegistry::Remove(IQuitTarget* player) {
  std::lock_guard lock(FLock);
  std::erase(FPlayers, player);
  return FPlayers.empty();
}

bool TPlayerRegistry::Contains(IQuitTarget* player) {
  std::lock_guard lock(FLock);
  return std::find(FPlayers.begin(), FPlayers.end(), player) != FPlayers.end();
}

void TPlayerRegistry::Dispatch(const SDL_Event& event) {
  std::lock_guard lock(FLock);
  if (event.type != SDL_QUIT) return;
  for (IQuitTarget* player : FPlayers) player->QuitCurrentPlayback();
}
