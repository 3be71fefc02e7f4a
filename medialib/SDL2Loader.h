// SDL2 is shared by every player of the process: TSDLLoader initialises it for the first
// client, shuts it down when the last one leaves, and publishes what SDL reports (version,
// drivers, playback devices). The SDL functions themselves are bound by FFLoad.
//
// Every public method may be called from any thread; the lists are returned as copies.
// Audio devices are opened, paused and handed to the closer under Lock()/Unlock()
// (AudioDevice.h): device opening is serialised across players, and SDL's shutdown, which
// runs under the same lock, never meets a device call half-way.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <SDL2/SDL_version.h>

class TFFBaseComponent;

class TSDLLoader {
 public:
  TSDLLoader(const TSDLLoader&) = delete;
  TSDLLoader& operator=(const TSDLLoader&) = delete;

  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }

  // Registers AClient and initialises SDL when it is not yet initialised, with the given
  // drivers (empty: SDL's choice) and the video subsystem when AInitVideo. False with
  // LastErrMsg set when SDL2 is not bound, a driver is unknown or SDL_Init fails; then no
  // client is registered.
  bool Init(const void* AClient, const std::string& AAudioDriver,
            const std::string& AVideoDriver, bool AInitVideo);
  // True when SDL is initialised; registers AClient as a side effect.
  bool WasInit(const void* AClient);
  // Unregisters AClient (every client when null); shuts SDL down when none is left.
  void Quit(const void* AClient);
  // Shuts SDL down and forgets every client.
  void QuitAll();
  // Re-reads the version and driver lists; the binder calls it after SDL2 is bound or
  // unbound (an unbound SDL gives empty lists and version 0.0.0).
  void RefreshDriverLists();

  SDL_version SDLVersion() const;
  std::vector<std::string> AudioDrivers() const;
  std::vector<std::string> VideoDrivers() const;
  std::vector<std::string> AudioDevices() const;
  std::string CurrentAudioDriver() const;
  std::string CurrentVideoDriver() const;
  std::string LastErrMsg() const;
  int ClientCount() const;
  // The SDL session, one SDL_Init to its SDL_Quit, counted from 1; 0 while SDL is down. An
  // audio device reaches SDL only in the session it was opened in (AudioDevice.h).
  uint64_t Session() const;

 private:
  friend TSDLLoader& SDLLoader();
  TSDLLoader();
  ~TSDLLoader();
  void ShutdownSDL();
  bool ApplyDriver(const std::string& wanted, const std::vector<std::string>& available,
                   const char* kind, const char* envName, const std::string& inherited);

  mutable std::recursive_mutex FLock;
  SDL_version FSDLVersion{};
  std::vector<std::string> FAudioDrivers;
  std::vector<std::string> FVideoDrivers;
  std::vector<std::string> FAudioDevices;
  std::string FCurrentAudioDriver;
  std::string FCurrentVideoDriver;
  std::string FLastErrMsg;
  std::vector<const void*> FClients;
  uint64_t FSession = 0;
  uint64_t FSessionsStarted = 0;
  // The driver variables the process was started with: an empty wanted driver restores
  // these rather than erasing a choice made by whoever launched us (SDL_AUDIODRIVER=disk).
  std::string FInheritedAudioDriver;
  std::string FInheritedVideoDriver;
};

// The one SDL loader of the process, created on first use.
TSDLLoader& SDLLoader();
// Whether SDLLoader() has been created and not yet destroyed.
bool SDLLoaderExists();

// ---- The work behind the player's SDL entry points (TFFBasePlayer methods) ----
//
// InitSDL:    ok = PlayerInitSDL(this, FAudioDriver, FVideoDriver, err); on failure the
//             player's error path with err.
// SDLWasInit: ok = PlayerSDLWasInit(this, err); on failure (SDL2 not loaded) the error path.
// QuitSDL:    PlayerQuitSDL().
// Destructor: SDLLoader().Quit(this).

// WasInit(player) or Init(player, drivers, video off): SDL is started with its timer, audio
// and event subsystems only, so the current video driver stays empty while the wanted one is
// still checked and handed to SDL's environment. On success logs at info level
// "Current video driver: %s", "Current audio driver: %s" and one
// "Available audio device [index %d]: %s" per device. On failure AError gets the loader's
// LastErrMsg.
bool PlayerInitSDL(const TFFBaseComponent* player, const std::string& AAudioDriver,
                   const std::string& AVideoDriver, std::string& AError);
// "SDL2 not loaded." when SDL2 is not loaded, else WasInit(player) with AError untouched.
bool PlayerSDLWasInit(const TFFBaseComponent* player, std::string& AError);
// QuitAll: shuts SDL down for every player.
void PlayerQuitSDL();
