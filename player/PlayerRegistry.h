// The list of all live players of the process, walked by the SDL event pump.
#pragma once

#include <mutex>
#include <vector>

#include "medialib/FFFunctions.h"

class TFFBasePlayer;

class TPlayerRegistry {
 public:
  static TPlayerRegistry& Instance();
  void Add(TFFBasePlayer* player);
  // True when the registry is empty afterwards.
  bool Remove(TFFBasePlayer* player);
  bool Contains(TFFBasePlayer* player);
  // An SDL quit becomes a quit request for every player's current playback. Window events
  // belong to a player's own SDL window, which the audio road never creates.
  void Dispatch(const SDL_Event& event);

 private:
  std::mutex FLock;
  std::vector<TFFBasePlayer*> FPlayers;
};
