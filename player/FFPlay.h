// TCustomPlayer adds the Open/TryOpen entry points and the file-open notice to the audio
// road of TFFBasePlayer; TFFPlayer is the component the application owns. The video
// display is not built: a player behaves as with DisableVideo and DisableDisplay set.
#pragma once

#include <cstdint>
#include <string>

#include "player/FFBasePlay.h"

class TCustomPlayer : public TFFBasePlayer {
 public:
  explicit TCustomPlayer(std::string name = {});
  ~TCustomPlayer() override;
  const char* ClassName() const override { return "TCustomPlayer"; }

  // Returns when playback has started (True) or the open failed (False).
  bool Open(const std::string& AFileName, uintptr_t AScreenHandle = 0, bool APaused = false);
  // Returns at once; success shows as OnFileOpen then OnState(psPlay), failure as OnOpenFailed.
  void TryOpen(const std::string& AFileName, uintptr_t AScreenHandle = 0, bool APaused = false);

  uintptr_t ScreenHandle() const { return FScreenHandle; }

 protected:
  void DoFileOpen(int64_t ADuration, int AFrameWidth, int AFrameHeight) override;
};

class TFFPlayer : public TCustomPlayer {
 public:
  using TCustomPlayer::TCustomPlayer;
  // The player's threads make virtual calls: they are stopped here, before a base
  // destructor changes the object's type under them.
  ~TFFPlayer() override { ShutdownPlayer(); }
  const char* ClassName() const override { return "TFFPlayer"; }
};
