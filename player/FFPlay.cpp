/*
 * Open and TryOpen both run DoOpen, and only its last argument differs: Open passes true and, as
 * the header says, waits for the outcome. DoFileOpen hands the file-open handler the duration and
 * frame size, along with the current screen size.
 */
#include "player/FFPlay.h"

TCustomPlayer::TCustomPlayer(std::string name) : TFFBasePlayer(std::move(name)) {}

TCustomPlayer::~TCustomPlayer() { ShutdownPlayer(); }

bool TCustomPlayer::Open(const std::string& AFileName, uintptr_t AScreenHandle, bool APaused) {
  return DoOpen(AFileName, AScreenHandle, APaused, true);
}

void TCustomPlayer::TryOpen(const std::string& AFileName, uintptr_t AScreenHandle, bool APaused) {
  DoOpen(AFileName, AScreenHandle, APaused, false);
}

void TCustomPlayer::DoFileOpen(int64_t ADuration, int AFrameWidth, int AFrameHeight) {
  auto handler = FOnFileOpen.Get();
  if (!handler) return;
  // The screen size is read just before the handler runs and stored back right after it, in the
  // same delivered call, so whatever values the handler leaves become the screen size.
  Deliver([&] {
    int width = ScreenWidth();
    int height = ScreenHeight();
    handler(this, ADuration, AFrameWidth, AFrameHeight, width, height);
    SetScreenWidth(width);
    SetScreenHeight(height);
  });
}
