// The list of all live players of the process, walked by the SDL event pump.
#pragma once

#include <mutex>
#include <vector>

#include "medialib/FFFunctions.h"

// What the registry needs of a player: its current playback asked to quit.
class IQuitTarget {
 public:
  virtual void QuitCurrentPlayback() = 0;

 protected:
  ~IQuitTarget() = default;
};

class TPlayerRegistry {
 public:
  static TPlayerRegistry& Instance();
  void Add(IQuitTarget* player);
  // True when the registry is empty afterwards.
  bool Remove(IQuitTarget* player);
  bool Contains(IQuitTarget* player);
  // An SDL quit becomes a quit request for every player's current playback. Window events
  // belong to a player's own SDL window, which the audio road never creates.
  void Dispatch(const SDL_Event& event);

 private:
  std::mutex FLock;
  std::vector<IQuitTarget*> FPlayers;
};
