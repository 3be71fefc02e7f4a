#include "medialib/SDL2Loader.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "medialib/AudioDeviceCloser.h"
#include "medialib/FFFunctions.h"
#include "medialib/FFLoad.h"
#include "medialib/FFLog.h"

namespace {

std::atomic<bool> gSDLLoaderAlive{false};

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// SDL drops these from its queue: mouse motion, window-manager events, user events.
constexpr Uint32 kIgnoredEvents[] = {0x400, 0x201, 0x8000};
// The event subsystem is named rather than left implied: the players' event pump and the
// quit they dispatch run on it whether or not video is started.
constexpr Uint32 kInitAudio = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_EVENTS;
constexpr Uint32 kInitVideo = SDL_INIT_VIDEO;

}  // namespace

TSDLLoader::TSDLLoader()
    : FInheritedAudioDriver(EnvValue("SDL_AUDIODRIVER")),
      FInheritedVideoDriver(EnvValue("SDL_VIDEODRIVER")) {
  RefreshDriverLists();
  gSDLLoaderAlive.store(true);
}

TSDLLoader::~TSDLLoader() {
  QuitAll();
  gSDLLoaderAlive.store(false);
}

TSDLLoader& SDLLoader() {
  // Both must outlive us: unbinding SDL2 at the library loader's shutdown calls back here,
  // and our own shutdown of SDL ends the closer first.
  FFLoader();
  AudioDeviceCloser();
  static TSDLLoader loader;
  return loader;
}

bool SDLLoaderExists() { return gSDLLoaderAlive.load(); }

void TSDLLoader::RefreshDriverLists() {
  std::lock_guard lock(FLock);
  FCurrentAudioDriver.clear();
  FCurrentVideoDriver.clear();
  FAudioDevices.clear();
  FSDLVersion = SDL_version{};
  if (fn::SDL_GetVersion != nullptr) fn::SDL_GetVersion(&FSDLVersion);
  FAudioDrivers.clear();
  if (fn::SDL_GetNumAudioDrivers != nullptr && fn::SDL_GetAudioDriver != nullptr) {
    const int count = fn::SDL_GetNumAudioDrivers();
    for (int i = 0; i < count; ++i) FAudioDrivers.push_back(Text(fn::SDL_GetAudioDriver(i)));
  }
  FVideoDrivers.clear();
  if (fn::SDL_GetNumVideoDrivers != nullptr && fn::SDL_GetVideoDriver != nullptr) {
    const int count = fn::SDL_GetNumVideoDrivers();
    for (int i = 0; i < count; ++i) FVideoDrivers.push_back(Text(fn::SDL_GetVideoDriver(i)));
  }
}

bool TSDLLoader::WasInit(const void* AClient) {
  std::lock_guard lock(FLock);
  if (FClients.empty()) return false;
  if (std::find(FClients.begin(), FClients.end(), AClient) == FClients.end()) {
    FClients.push_back(AClient);
  }
  return true;
}

bool TSDLLoader::ApplyDriver(const std::string& wanted, const std::vector<std::string>& available,
                             const char* kind, const char* envName, const std::string& inherited) {
  if (wanted.empty()) {
    // Drop what an earlier client asked for, but keep the variable the process was started
    // with rather than erase it: on Linux people set SDL_AUDIODRIVER on purpose (to pick
    // pulseaudio, pipewire or alsa, or the disk driver our tests capture output with).
    if (inherited.empty()) {
      unsetenv(envName);
    } else {
      setenv(envName, inherited.c_str(), 1);
    }
    return true;
  }
  const auto found = std::find_if(available.begin(), available.end(), [&](const std::string& name) {
    return strcasecmp(name.c_str(), wanted.c_str()) == 0;
  });
  if (found == available.end()) {
    FLastErrMsg = std::string(kind) + " driver \"" + wanted + "\" not available";
    return false;
  }
  // SDL's own spelling, so its name comparison cannot depend on the letter case given.
  setenv(envName, found->c_str(), 1);
  return true;
}

bool TSDLLoader::Init(const void* AClient, const std::string& AAudioDriver,
                      const std::string& AVideoDriver, bool AInitVideo) {
  std::lock_guard lock(FLock);
  if (fn::SDL_Init == nullptr) {
    FLastErrMsg = "SDL2 not loaded.";
    return false;
  }
  if (WasInit(AClient)) return true;
  if (!ApplyDriver(AAudioDriver, FAudioDrivers, "Audio", "SDL_AUDIODRIVER", FInheritedAudioDriver) ||
      !ApplyDriver(AVideoDriver, FVideoDrivers, "Video", "SDL_VIDEODRIVER", FInheritedVideoDriver)) {
    return false;
  }
  fn::SDL_SetHint("SDL_WINDOWS_DISABLE_THREAD_NAMING", "1");
  // SDL would otherwise take SIGINT and SIGTERM and turn them into a quit that stops every
  // player while the process goes on; what a signal means is the program's to decide.
  fn::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (fn::SDL_Init(AInitVideo ? kInitAudio | kInitVideo : kInitAudio) != 0) {
    FLastErrMsg = "Could not initialize SDL2: " + Text(fn::SDL_GetError());
    // No client is registered yet, so this undoes the partial initialisation.
    Quit(AClient);
    return false;
  }
  FClients.push_back(AClient);
  FSession = ++FSessionsStarted;
  for (Uint32 type : kIgnoredEvents) fn::SDL_EventState(type, SDL_IGNORE);
  FCurrentAudioDriver = Text(fn::SDL_GetCurrentAudioDriver());
  FCurrentVideoDriver = Text(fn::SDL_GetCurrentVideoDriver());
  FAudioDevices.clear();
  const int devices = fn::SDL_GetNumAudioDevices(0);
  for (int i = 0; i < devices; ++i) FAudioDevices.push_back(Text(fn::SDL_GetAudioDeviceName(i, 0)));
  return true;
}

void TSDLLoader::Quit(const void* AClient) {
  std::lock_guard lock(FLock);
  if (AClient == nullptr) {
    FClients.clear();
  } else {
    FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
  }
  if (FClients.empty()) ShutdownSDL();
}

void TSDLLoader::QuitAll() {
  std::lock_guard lock(FLock);
  ShutdownSDL();
}

void TSDLLoader::ShutdownSDL() {
  FClients.clear();
  FSession = 0;
  FCurrentAudioDriver.clear();
  FCurrentVideoDriver.clear();
  FAudioDevices.clear();
  AudioDeviceCloser().Finish();
  if (fn::SDL_Quit != nullptr) fn::SDL_Quit();
}

SDL_version TSDLLoader::SDLVersion() const {
  std::lock_guard lock(FLock);
  return FSDLVersion;
}

std::vector<std::string> TSDLLoader::AudioDrivers() const {
  std::lock_guard lock(FLock);
  return FAudioDrivers;
}

std::vector<std::string> TSDLLoader::VideoDrivers() const {
  std::lock_guard lock(FLock);
  return FVideoDrivers;
}

std::vector<std::string> TSDLLoader::AudioDevices() const {
  std::lock_guard lock(FLock);
  return FAudioDevices;
}

std::string TSDLLoader::CurrentAudioDriver() const {
  std::lock_guard lock(FLock);
  return FCurrentAudioDriver;
}

std::string TSDLLoader::CurrentVideoDriver() const {
  std::lock_guard lock(FLock);
  return FCurrentVideoDriver;
}

std::string TSDLLoader::LastErrMsg() const {
  std::lock_guard lock(FLock);
  return FLastErrMsg;
}

uint64_t TSDLLoader::Session() const {
  std::lock_guard lock(FLock);
  return FSession;
}

int TSDLLoader::ClientCount() const {
  std::lock_guard lock(FLock);
  return static_cast<int>(FClients.size());
}

bool PlayerInitSDL(const TFFBaseComponent* player, const std::string& AAudioDriver,
                   const std::string& AVideoDriver, std::string& AError) {
  TSDLLoader& sdl = SDLLoader();
  if (sdl.WasInit(player)) return true;
  // The players draw nothing through SDL: its video subsystem would only open a display
  // connection of its own, one more thing that can fail when the display goes away.
  if (!sdl.Init(player, AAudioDriver, AVideoDriver, false)) {
    AError = sdl.LastErrMsg();
    return false;
  }
  TFFLogger& logger = GlobalLogger();
  logger.LogFmt(player, llInfo, "Current video driver: %s", sdl.CurrentVideoDriver().c_str());
  logger.LogFmt(player, llInfo, "Current audio driver: %s", sdl.CurrentAudioDriver().c_str());
  const std::vector<std::string> devices = sdl.AudioDevices();
  for (size_t i = 0; i < devices.size(); ++i) {
    logger.LogFmt(player, llInfo, "Available audio device [index %d]: %s", static_cast<int>(i),
                  devices[i].c_str());
  }
  return true;
}

bool PlayerSDLWasInit(const TFFBaseComponent* player, std::string& AError) {
  if (!FFLoader().Loaded(SDL2)) {
    AError = "SDL2 not loaded.";
    return false;
  }
  return SDLLoader().WasInit(player);
}

void PlayerQuitSDL() { SDLLoader().QuitAll(); }
