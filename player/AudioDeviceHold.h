// Holds an SDL audio device's lock, so that its callback does not run meanwhile. A new
// device's thread starts inside SDL_OpenAudioDevice and makes its first buffer at once:
// taken right after the open, the hold makes that buffer wait for the un-pause instead of
// going out silent, one whole buffer before the first sound.
#pragma once

#include <SDL2/SDL_audio.h>

#include "medialib/FFFunctions.h"

class TAudioDeviceHold {
 public:
  TAudioDeviceHold() = default;
  TAudioDeviceHold(const TAudioDeviceHold&) = delete;
  TAudioDeviceHold& operator=(const TAudioDeviceHold&) = delete;
  ~TAudioDeviceHold() { Release(); }

  void Take(SDL_AudioDeviceID ADevice) {
    Release();
    fn::SDL_LockAudioDevice(ADevice);
    FDevice = ADevice;
  }
  // Before the device is closed: the close waits for the device's thread.
  void Release() {
    if (FDevice == 0) return;
    fn::SDL_UnlockAudioDevice(FDevice);
    FDevice = 0;
  }

 private:
  SDL_AudioDeviceID FDevice = 0;
};
