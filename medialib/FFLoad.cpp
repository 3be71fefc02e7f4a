/*
 * Opens the media and system libraries with dlopen and binds the functions each one exports by
 * name into the fn:: pointers, one library at a time. FStatus records, for each library, its
 * file-name override, its handle and whether binding finished. Load opens the file with
 * OpenLibraryFile and then binds with Fixup; a failure in either leaves the library unloaded and
 * its text in FLastErrMsg. Unload runs Unfix, which silences FFmpeg logging, deinitialises
 * avformat networking or quits SDL before clearing the pointers, and then closes the handle. Sets
 * are walked in ascending ordinal order.
 */
#include "medialib/FFLoad.h"

#include <dlfcn.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "medialib/FFFunctions.h"
#include "medialib/FFLog.h"
#include "medialib/SDL2Loader.h"

namespace {

// Indexed by TLibrary ordinal, so the rows must stay in enum order. GetLibraryName builds
// "libSDL2-2.0.so.0" from the SDL2 row and "libSoundTouchDll.so" from the SoundTouch row, because
// a Version of -1 adds no suffix. Only the myUtil row is marked SysLib.
constexpr std::array<TLibraryItem, kLibraryCount> kLibraryTable{{
    {avUtil, "avutil", false, LIBAVUTIL_VERSION_MAJOR},
    {swScale, "swscale", false, LIBSWSCALE_VERSION_MAJOR},
    {swResample, "swresample", false, LIBSWRESAMPLE_VERSION_MAJOR},
    {avCodec, "avcodec", false, LIBAVCODEC_VERSION_MAJOR},
    {avFormat, "avformat", false, LIBAVFORMAT_VERSION_MAJOR},
    {avFilter, "avfilter", false, LIBAVFILTER_VERSION_MAJOR},
    {avDevice, "avdevice", false, LIBAVDEVICE_VERSION_MAJOR},
    {myUtil, "c", true, 6},
    {SDL2, "SDL2-2.0", false, 0},
    // SoundTouch's C interface is its separate wrapper library, which has no soname major.
    {libSoundTouch, "SoundTouchDll", false, -1},
    {libMFX, "mfx", false, 1},
}};

// Written by a reader thread and read by whichever thread shuts down, hence atomic.
std::atomic<bool> gOpenInProgress{false};

// Thrown only by BindFunction and caught in Fixup, which catches it as std::exception.
class EBindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks up one symbol and stores it in the function pointer. A missing optional symbol leaves the
// pointer null, so callers must test it. A missing required symbol throws, with dlerror's text
// when there is any.
template <typename F>
void BindFunction(const std::string& fileName, void* handle, const char* name, bool optional,
                  F& pointer) {
  // Clears any earlier error, so the text read after dlsym belongs to this lookup only.
  dlerror();
  void* symbol = dlsym(handle, name);
  const char* error = dlerror();
  static_assert(sizeof(F) == sizeof(void*));
  // The conversion from void* to a function pointer goes through memcpy. The static_assert above
  // guarantees that both have the same size.
  std::memcpy(&pointer, &symbol, sizeof(pointer));
  if (symbol == nullptr && !optional) {
    throw EBindError(std::string("Load function ") + name + "@" + fileName +
                     " error: " + (error != nullptr ? error : "symbol is null"));
  }
}

// Once avutil is unbound our logger may no longer be reachable; FFmpeg code that is still
// mapped must not call into it.
void SilentLogCallback(void*, int, const char*, va_list) {}

// dlopen reports no error number; classify its text the way callers need it: missing,
// refused, or present but not a loadable library (the counterpart of a bad image format).
int LoadErrorCode(const std::string& message) {
  if (message.find("No such file or directory") != std::string::npos) return ENOENT;
  if (message.find("Permission denied") != std::string::npos) return EACCES;
  // Any other text, including "unknown error", counts as a file that is present but cannot be
  // loaded.
  return ENOEXEC;
}

}  // namespace

// lib must be below kLibraryCount, since the table is indexed without a check.
const TLibraryItem& LibraryItem(TLibrary lib) { return kLibraryTable[lib]; }

TFFLoader::TFFLoader() = default;

// Runs at process exit because the loader is a function-local static. It unloads everything unless
// a read thread is inside the FFmpeg open call.
TFFLoader::~TFFLoader() { ShutdownMediaLibraries(); }

TFFLoader& FFLoader() {
  // Created on the first call; the language makes that initialisation thread-safe.
  static TFFLoader loader;
  return loader;
}

void SetOpenInProgress(bool value) { gOpenInProgress.store(value); }
bool OpenInProgress() { return gOpenInProgress.load(); }

// Unloading while a read thread is inside the open call would clear pointers and close handles
// under it. So in that case nothing is unloaded.
void ShutdownMediaLibraries() {
  if (!OpenInProgress()) FFLoader().Unload(AllLibraries);
}

// An override wins unchanged. Otherwise, for example, avutil becomes "libavutil.so." followed by
// LIBAVUTIL_VERSION_MAJOR.
std::string TFFLoader::GetLibraryName(TLibrary Index) const {
  if (!FStatus[Index].Name.empty()) return FStatus[Index].Name;
  const TLibraryItem& item = kLibraryTable[Index];
  std::string name = std::string("lib") + item.Name + ".so";
  if (item.Version >= 0) name += "." + std::to_string(item.Version);
  return name;
}

void TFFLoader::SetLibraryName(TLibrary Index, const std::string& Value) {
  // The handle opened under the old name is released first. The next Load then opens the new name
  // instead of reusing that handle.
  Unload(Index);
  FStatus[Index].Name = Value;
}

// Picks the file to open. With fileName "libavutil.so.N" and LibraryPath "/opt/ff", the folder is
// "/opt/ff/", and "/opt/ff/libavutil.so.N" is opened by path if it is a regular file. Otherwise
// the bare name goes to the default search. A folder inside fileName overrides LibraryPath, but if
// the file is absent there the bare name is still searched.
bool TFFLoader::OpenLibraryFile(TLibrary lib, const std::string& fileName) {
  namespace fs = std::filesystem;
  const fs::path path(fileName);
  const std::string bare = path.filename().string();
  std::string folder = path.has_parent_path() ? path.parent_path().string() + "/" : "";
  // A SysLib entry never takes LibraryPath, so it always comes from the default search unless the
  // override names a folder.
  if (folder.empty() && !FLibraryPath.empty() && !kLibraryTable[lib].SysLib) {
    folder = FLibraryPath;
    if (folder.back() != '/') folder += '/';
  }
  std::error_code ec;
  // The error_code overload turns a failed stat into "not in the folder" instead of throwing.
  const bool inFolder = !folder.empty() && fs::is_regular_file(folder + bare, ec);
  // A library in the folder is opened by its path; its dependencies are the libraries we
  // loaded before it (same sonames), so they resolve to that folder's copies as well.
  const std::string target = inFolder ? folder + bare : bare;
  // RTLD_NODELETE: Unload releases our handle and every pointer, but the image stays
  // mapped. FFmpeg's and SDL's dependencies leave exit handlers and thread-local
  // destructors behind, which would jump into unmapped code at process exit.
  void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* text = dlerror();
    const std::string message = text != nullptr ? text : "unknown error";
    const int code = LoadErrorCode(message);
    // An unsuitable file found by the default search is not the folder's: show the bare name.
    const std::string shown = (code == ENOEXEC && !inFolder) ? bare : folder + bare;
    FLastErrMsg = "Load library " + shown + " error(#" + std::to_string(code) + "): " + message;
    return false;
  }
  // Fixuped stays false until Fixup succeeds, so Load binds the library next.
  FStatus[lib].Handle = handle;
  return true;
}

// The macros expand each library's function list into BindFunction calls. The first missing
// required symbol throws, and the catch clears every pointer of that library through Unfix.
// Fixuped is still false at that point, so Unfix skips avformat_network_deinit. The initialisation
// calls after the lists run only once every symbol is bound.
bool TFFLoader::Fixup(TLibrary lib, const std::string& fileName) {
  void* const handle = FStatus[lib].Handle;
#define WL_BIND_REQ(name) BindFunction(fileName, handle, #name, false, fn::name);
#define WL_BIND_OPT(name) BindFunction(fileName, handle, #name, true, fn::name);
  try {
    switch (lib) {
      case avUtil: WL_AVUTIL_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT) break;
      case swScale: WL_SWSCALE_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT) break;
      case swResample: WL_SWRESAMPLE_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT) break;
      case avCodec: WL_AVCODEC_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT) break;
      case avFormat:
        WL_AVFORMAT_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT)
        fn::avformat_network_init();
        break;
      case avFilter: WL_AVFILTER_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT) break;
      case avDevice:
        WL_AVDEVICE_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT)
        fn::avdevice_register_all();
        break;
      case myUtil: WL_MYUTIL_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT) break;
      case SDL2:
        WL_SDL2_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT)
        SDLLoader().RefreshDriverLists();
        break;
      case libSoundTouch: WL_SOUNDTOUCH_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT) break;
      case libMFX: WL_MFX_FUNCTIONS(WL_BIND_REQ, WL_BIND_OPT) break;
    }
  } catch (const std::exception& e) {
    Unfix(lib);
    FLastErrMsg = e.what();
    return false;
  }
#undef WL_BIND_REQ
#undef WL_BIND_OPT
  return true;
}

// Clears a library's pointers, running its shutdown calls first while the functions they need are
// still bound.
void TFFLoader::Unfix(TLibrary lib) {
#define WL_CLEAR(name) fn::name = nullptr;
  switch (lib) {
    case avUtil:
      // FFmpeg's logging is pointed at the no-op callback while av_log_set_callback is still
      // bound, before the avutil pointers are cleared.
      if (fn::av_log_set_callback != nullptr) fn::av_log_set_callback(SilentLogCallback);
      WL_AVUTIL_FUNCTIONS(WL_CLEAR, WL_CLEAR)
      break;
    case swScale: WL_SWSCALE_FUNCTIONS(WL_CLEAR, WL_CLEAR) break;
    case swResample: WL_SWRESAMPLE_FUNCTIONS(WL_CLEAR, WL_CLEAR) break;
    case avCodec: WL_AVCODEC_FUNCTIONS(WL_CLEAR, WL_CLEAR) break;
    case avFormat:
      // Only when binding completed: a half-bound avformat was never initialised.
      if (FStatus[lib].Fixuped && fn::avformat_network_deinit != nullptr) {
        fn::avformat_network_deinit();
      }
      WL_AVFORMAT_FUNCTIONS(WL_CLEAR, WL_CLEAR)
      break;
    case avFilter: WL_AVFILTER_FUNCTIONS(WL_CLEAR, WL_CLEAR) break;
    case avDevice: WL_AVDEVICE_FUNCTIONS(WL_CLEAR, WL_CLEAR) break;
    case myUtil: WL_MYUTIL_FUNCTIONS(WL_CLEAR, WL_CLEAR) break;
    case SDL2:
      // SDLLoaderExists is checked first, so an unload never creates the SDL loader. QuitAll runs
      // only while SDL_Quit is bound.
      if (SDLLoaderExists() && fn::SDL_Quit != nullptr) SDLLoader().QuitAll();
      WL_SDL2_FUNCTIONS(WL_CLEAR, WL_CLEAR)
      if (SDLLoaderExists()) SDLLoader().RefreshDriverLists();
      break;
    case libSoundTouch: WL_SOUNDTOUCH_FUNCTIONS(WL_CLEAR, WL_CLEAR) break;
    case libMFX: WL_MFX_FUNCTIONS(WL_CLEAR, WL_CLEAR) break;
  }
#undef WL_CLEAR
}

// Does nothing extra when the library is already loaded: the open is skipped when a handle exists,
// and binding is skipped when Fixuped is set. A binding failure closes the handle through Unload.
// The log callback is reinstalled on every successful Load(avUtil) while FInstallLogger is set,
// including when avutil was already loaded.
bool TFFLoader::Load(TLibrary ALibrary) {
  TLibraryStatus& status = FStatus[ALibrary];
  const std::string fileName = GetLibraryName(ALibrary);
  if (status.Handle == nullptr && !OpenLibraryFile(ALibrary, fileName)) return false;
  if (!status.Fixuped) status.Fixuped = Fixup(ALibrary, fileName);
  if (!status.Fixuped) Unload(ALibrary);
  if (status.Fixuped && ALibrary == avUtil && FInstallLogger) InstallAVLogCallback();
  return status.Fixuped;
}

// Loads in ascending ordinal order. With the set {avUtil, avCodec} and avcodec missing, avutil
// loads, then both are unloaded, including an avutil that another component had loaded. An empty
// set asserts in debug builds and returns false otherwise.
bool TFFLoader::Load(TLibraries ALibraries) {
  assert(!ALibraries.Empty() && "Load of an empty library set");
  if (ALibraries.Empty()) return false;
  for (int i = 0; i < kLibraryCount; ++i) {
    const auto lib = static_cast<TLibrary>(i);
    if (ALibraries.Contains(lib) && !Load(lib)) {
      Unload(ALibraries);
      return false;
    }
  }
  return true;
}

bool TFFLoader::Loaded(TLibrary ALibrary) const {
  // Both are needed: a handle whose binding failed does not count as loaded.
  return FStatus[ALibrary].Handle != nullptr && FStatus[ALibrary].Fixuped;
}

bool TFFLoader::Loaded(TLibraries ALibraries) const {
  assert(!ALibraries.Empty() && "Loaded of an empty library set");
  // An empty set counts as not loaded.
  if (ALibraries.Empty()) return false;
  for (int i = 0; i < kLibraryCount; ++i) {
    const auto lib = static_cast<TLibrary>(i);
    if (ALibraries.Contains(lib) && !Loaded(lib)) return false;
  }
  return true;
}

// The message uses the table's Name, for example "Library avcodec not loaded." An empty set throws
// nothing.
void TFFLoader::CheckLibAV(TLibraries ALibraries) const {
  for (int i = 0; i < kLibraryCount; ++i) {
    const auto lib = static_cast<TLibrary>(i);
    if (ALibraries.Contains(lib) && !Loaded(lib)) {
      throw ELibraryNotLoaded(std::string("Library ") + kLibraryTable[lib].Name + " not loaded.");
    }
  }
}

// Calling it on a library that is not loaded does nothing. After dlclose the image stays mapped
// because it was opened with RTLD_NODELETE.
void TFFLoader::Unload(TLibrary ALibrary) {
  TLibraryStatus& status = FStatus[ALibrary];
  if (status.Fixuped) {
    Unfix(ALibrary);
    status.Fixuped = false;
  }
  if (status.Handle != nullptr) {
    dlclose(status.Handle);
    status.Handle = nullptr;
  }
}

// Ascending order unloads avutil first, so FFmpeg logging is silenced before the other FFmpeg
// libraries lose their pointers.
void TFFLoader::Unload(TLibraries ALibraries) {
  assert(!ALibraries.Empty() && "Unload of an empty library set");
  for (int i = 0; i < kLibraryCount; ++i) {
    const auto lib = static_cast<TLibrary>(i);
    if (ALibraries.Contains(lib)) Unload(lib);
  }
}

bool PlayerAVLibLoaded() { return FFLoader().Loaded(PlayerLibraries); }

// The path stays set for later loads. SoundTouch is tried only after the player set has loaded.
bool PlayerLoadAVLib(const TFFBaseComponent* player, const std::string& APath,
                     std::string& AError) {
  TFFLoader& loader = FFLoader();
  loader.SetLibraryPath(APath);
  if (!loader.Load(PlayerLibraries)) {
    AError = loader.LastErrMsg();
    return false;
  }
  TFFLogger& logger = GlobalLogger();
  if (!loader.Load(libSoundTouch)) logger.Log(player, llWarning, loader.LastErrMsg());
  TSDLLoader& sdl = SDLLoader();
  const std::vector<std::string> audio = sdl.AudioDrivers();
  for (size_t i = 0; i < audio.size(); ++i) {
    logger.LogFmt(player, llInfo, "Available audio driver [index %d]: %s", static_cast<int>(i),
                  audio[i].c_str());
  }
  const std::vector<std::string> video = sdl.VideoDrivers();
  for (size_t i = 0; i < video.size(); ++i) {
    logger.LogFmt(player, llInfo, "Available video driver [index %d]: %s", static_cast<int>(i),
                  video[i].c_str());
  }
  // SDL2 belongs to PlayerLibraries, so its binding has finished by the time this runs.
  const int renderCount = fn::SDL_GetNumRenderDrivers();
  for (int i = 0; i < renderCount; ++i) {
    SDL_RendererInfo info{};
    // A driver whose information cannot be read is skipped, and the rest are still logged.
    if (fn::SDL_GetRenderDriverInfo(i, &info) != 0) continue;
    logger.LogFmt(player, llInfo,
                  "Available render driver [index %d]: %s, flags: %d, formats num: %d, "
                  "formats: %d, width: %d, height: %d",
                  i, info.name != nullptr ? info.name : "", static_cast<int>(info.flags),
                  static_cast<int>(info.num_texture_formats),
                  static_cast<int>(info.texture_formats[0]), info.max_texture_width,
                  info.max_texture_height);
  }
  return true;
}

void PlayerUnloadAVLib() {
  // The player set is unloaded first, then SoundTouch.
  FFLoader().Unload(PlayerLibraries);
  FFLoader().Unload(libSoundTouch);
}
