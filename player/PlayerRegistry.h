// The list of all live players of the process, walked by the SDL event pump.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

class TPlayerRegistry {
 public:
  static TPlayerRegistry& Instance();
  // quit: asks the player's current playback to quit.
  void Add(const void* player, std::function<void()> quit);
  // True when the registry is empty afterwards.
  bool Remove(const void* player);
  bool Contains(const void* player);
  // A quit request for every player's current playback (an SDL quit, a broken event queue).
  void QuitAll();

 private:
  std::mutex FLock;
  struct TEntry {
    const void* player;
    std::function<void()> quit;
  };
  std::vector<TEntry> FPlayers;
};
