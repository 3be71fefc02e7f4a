// The list of all live players of the process, walked by the SDL event pump.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "medialib/FFFunctions.h"


class TPlayerRegistry {
 public:
  static TPlayerRegistry& Instance();
  // quit: asks the player's current playback to quit.
  void Add(const void* player, std::function<void()> quit);
  // True when the registry is empty afterwards.
  bool Remove(const void* player);
  bool Contains(const void* player);
  // An SDL quit becomes a quit request for every player's current playback. Window events
  // belong to a player's own SDL window, which the audio road never creates.
  void Dispatch(const SDL_Event& event);

 private:
  std::mutex FLock;
  struct TEntry {
    const void* player;
    std::function<void()> quit;
  };
  std::vector<TEntry> FPlayers;
};
