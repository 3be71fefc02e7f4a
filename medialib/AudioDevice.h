// One SDL playback device of ours, from its open to the hand-over of its close.
//
// SDL's shutdown closes every device itself, and the next SDL session may give the same id
// to another device. So a device reaches SDL only while the session it was opened in lasts:
// the check and the call run under the SDL loader's lock, which SDL's shutdown holds too. A
// device released after SDL_Quit touches nothing.
//
// A device comes out of Open held: SDL's device thread waits on the device's lock, so its
// callback cannot run before the opener has set up what the callback reads, and the first
// buffer it makes asks for sound. SDL starts that thread, paused, inside
// SDL_OpenAudioDevice; a thread scheduled ahead of the opener still makes one silent buffer
// before the hold, and SDL 2.26 has no way to hold a device before its thread starts.
//
// The thread that opened a device ends the hold with Start or Release. Lock order is the
// loader's lock, then the device's: while it holds the device, the opener takes no loader
// lock (Start takes none, Release drops the hold first), or SDL's shutdown, waiting for the
// device, would deadlock.
#pragma once

#include <SDL2/SDL_audio.h>

#include <cstdint>

class TAudioDevice {
 public:
  TAudioDevice() = default;
  TAudioDevice(const TAudioDevice&) = delete;
  TAudioDevice& operator=(const TAudioDevice&) = delete;
  ~TAudioDevice() { Release(); }

  // Releases a device still held, then opens a new one under the loader's lock. False, with
  // SDL's error text in SDL_GetError, when SDL refuses.
  bool Open(const char* AName, const SDL_AudioSpec& AWanted, SDL_AudioSpec& AObtained,
            int AAllowedChanges);
  // Un-pauses the device and ends the hold: its callback runs from the next buffer.
  void Start();
  // Ends the hold, pauses the device and leaves its close to the closer (AudioDeviceCloser.h),
  // if its SDL session still lasts. Empty afterwards.
  void Release();
  SDL_AudioDeviceID Id() const { return FId; }

 private:
  void EndHold();

  SDL_AudioDeviceID FId = 0;
  uint64_t FSession = 0;
  bool FHeld = false;
};
