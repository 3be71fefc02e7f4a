#include "medialib/AudioDevice.h"

#include <utility>

#include "medialib/AudioDeviceCloser.h"
#include "medialib/FFFunctions.h"
#include "medialib/SDL2Loader.h"

namespace {
class TLoaderLock {
 public:
  explicit TLoaderLock(TSDLLoader& loader) : FLoader(loader) { FLoader.Lock(); }
  ~TLoaderLock() { FLoader.Unlock(); }
  TLoaderLock(const TLoaderLock&) = delete;
  TLoaderLock& operator=(const TLoaderLock&) = delete;

 private:
  TSDLLoader& FLoader;
};
}  // namespace

bool TAudioDevice::Open(const char* AName, const SDL_AudioSpec& AWanted, SDL_AudioSpec& AObtained,
                        int AAllowedChanges) {
  Release();
  TSDLLoader& sdl = SDLLoader();
  TLoaderLock lock(sdl);
  FSession = sdl.Session();
  FId = fn::SDL_OpenAudioDevice(AName, 0, &AWanted, &AObtained, AAllowedChanges);
  if (FId == 0) return false;
  // At once: SDL's device thread is already on its way to its first buffer, which it makes
  // silent if it gets there first (the device is opened paused).
  fn::SDL_LockAudioDevice(FId);
  FHeld = true;
  return true;
}

void TAudioDevice::Start() {
  if (FId == 0) return;
  // Held, SDL's shutdown cannot close the device under us: it waits for the device's lock.
  fn::SDL_PauseAudioDevice(FId, 0);
  EndHold();
}

void TAudioDevice::EndHold() {
  if (!FHeld) return;
  FHeld = false;
  fn::SDL_UnlockAudioDevice(FId);
}

void TAudioDevice::Release() {
  if (FId == 0) return;
  // The close waits for SDL's device thread, which waits for the hold.
  EndHold();
  const SDL_AudioDeviceID id = std::exchange(FId, 0);
  // Gone at the end of the process, after its destructor shut SDL down.
  if (!SDLLoaderExists()) return;
  TSDLLoader& sdl = SDLLoader();
  TLoaderLock lock(sdl);
  if (sdl.Session() != FSession) return;
  // Once the pause returns (SDL takes the device's lock for it) the callback runs no more.
  fn::SDL_PauseAudioDevice(id, 1);
  AudioDeviceCloser().Close(id);
}
