// The process-wide loader of the run-time bound libraries.
//
// FFmpeg, SDL2, the C library, SoundTouch and libmfx are opened with dlopen and every
// function we call is looked up by name into the pointers of FFFunctions.h. Components say
// what they need as a TLibraries set. There is one TFFLoader per process (FFLoader()); it
// has no lock: Load and Unload run on the main thread, before the players start and after
// they have stopped, and the pointers are only read in between.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

class TFFBaseComponent;

// Ordinals matter: sets are walked in ascending order, so avUtil loads and unloads first.
enum TLibrary : uint8_t {
  avUtil,
  swScale,
  swResample,
  avCodec,
  avFormat,
  avFilter,
  avDevice,
  myUtil,
  SDL2,
  libSoundTouch,
  libMFX,
};
inline constexpr int kLibraryCount = 11;

// A set of libraries held in 16 bits, bit n for ordinal n.
class TLibraries {
 public:
  constexpr TLibraries() = default;
  constexpr TLibraries(std::initializer_list<TLibrary> libs) {
    for (TLibrary lib : libs) FBits = static_cast<uint16_t>(FBits | Bit(lib));
  }
  constexpr bool Contains(TLibrary lib) const { return (FBits & Bit(lib)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint16_t Bits() const { return FBits; }
  constexpr TLibraries operator+(TLibraries other) const { return FromBits(FBits | other.FBits); }
  constexpr TLibraries operator-(TLibraries other) const {
    return FromBits(static_cast<uint16_t>(FBits & ~other.FBits));
  }
  constexpr TLibraries operator+(TLibrary lib) const { return *this + TLibraries{lib}; }
  constexpr TLibraries operator-(TLibrary lib) const { return *this - TLibraries{lib}; }
  constexpr bool operator==(const TLibraries&) const = default;

 private:
  static constexpr uint16_t Bit(TLibrary lib) { return static_cast<uint16_t>(1u << lib); }
  static constexpr TLibraries FromBits(unsigned bits) {
    TLibraries set;
    set.FBits = static_cast<uint16_t>(bits);
    return set;
  }
  uint16_t FBits = 0;
};

inline constexpr TLibraries PlayerLibraries{avUtil, swScale,  swResample, avCodec, avFormat,
                                            avFilter, avDevice, myUtil,    SDL2};
// What the player checks before touching FFmpeg alone (options, opening an input).
inline constexpr TLibraries PlayerFFmpegLibraries = PlayerLibraries - SDL2;
inline constexpr TLibraries DecoderLibraries{avUtil,   swScale,  swResample, avCodec,
                                             avFormat, avFilter, myUtil};
inline constexpr TLibraries AllLibraries{avUtil,   swScale,  swResample, avCodec,
                                         avFormat, avFilter, avDevice,   myUtil,
                                         SDL2,     libSoundTouch, libMFX};

// One entry of the fixed library table. The file name is "lib" + Name + ".so", then
// "." + Version when Version is 0 or more: libavutil.so.57, libSDL2-2.0.so.0, libc.so.6.
struct TLibraryItem {
  TLibrary Lib;
  const char* Name;
  bool SysLib;  // taken from the default search only, never from LibraryPath
  int Version;
};
const TLibraryItem& LibraryItem(TLibrary lib);

// Raised by CheckLibAV (and so by the decoder's FileHandle setter): "Library %s not loaded."
class ELibraryNotLoaded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFFLoader {
 public:
  TFFLoader(const TFFLoader&) = delete;
  TFFLoader& operator=(const TFFLoader&) = delete;

  // Loads and binds; True when bound, also when it already was. A failure leaves the
  // library unloaded and its text in LastErrMsg:
  //   "Load library %s error(#%d): %s" with the folder searched first and the file name,
  //     2 (no such file), 13 (no permission) or 8 (present but not a loadable library;
  //     then the bare name when the default search found it elsewhere) and dlerror's text;
  //   "Load function %s@%s error: %s" for a missing required function.
  // A library found in the folder is opened by path; there is no PATH or current-folder
  // juggling, as its FFmpeg dependencies are the same-soname libraries loaded before it.
  bool Load(TLibrary ALibrary);
  // Ascending order; at the first failure every member of the set is unloaded (also those
  // another component loaded earlier) and the result is False.
  bool Load(TLibraries ALibraries);
  bool Loaded(TLibrary ALibrary) const;
  bool Loaded(TLibraries ALibraries) const;
  // Throws ELibraryNotLoaded "Library %s not loaded." for the first member not loaded.
  void CheckLibAV(TLibraries ALibraries) const;
  // Unbinds and releases; nothing counts references, one Unload releases the library.
  void Unload(TLibrary ALibrary);
  void Unload(TLibraries ALibraries);

  // The file name used for a library: the override when one is set (used unchanged; a
  // folder in it is opened there whatever LibraryPath says), else the table's name.
  std::string GetLibraryName(TLibrary Index) const;
  // Unloads the library first; an empty Value returns to the table's name.
  void SetLibraryName(TLibrary Index, const std::string& Value);

  // Folder searched first for every non-system library; empty: default search only.
  const std::string& LibraryPath() const { return FLibraryPath; }
  void SetLibraryPath(const std::string& path) { FLibraryPath = path; }
  // Text of the last load or binding failure; a later success does not clear it.
  const std::string& LastErrMsg() const { return FLastErrMsg; }
  // Whether a successful Load(avUtil) installs the FFmpeg log callback (True at start).
  bool InstallLogger() const { return FInstallLogger; }
  void SetInstallLogger(bool value) { FInstallLogger = value; }

 private:
  friend TFFLoader& FFLoader();
  TFFLoader();
  // Applies ShutdownMediaLibraries.
  ~TFFLoader();

  struct TLibraryStatus {
    std::string Name;  // override of the whole file name
    void* Handle = nullptr;
    bool Fixuped = false;
  };
  bool OpenLibraryFile(TLibrary lib, const std::string& fileName);
  bool Fixup(TLibrary lib, const std::string& fileName);
  void Unfix(TLibrary lib);

  std::array<TLibraryStatus, kLibraryCount> FStatus{};
  std::string FLibraryPath;
  std::string FLastErrMsg;
  bool FInstallLogger = true;
};

// The one loader of the process, created on first use.
TFFLoader& FFLoader();

// Set by a player's read thread just before avformat_open_input and cleared after it.
void SetOpenInProgress(bool value);
bool OpenInProgress();

// The library's shutdown rule: Unload(AllLibraries), unless a read thread is still inside
// the FFmpeg open call, in which case every library stays loaded under it. Runs at process
// exit; the application may call it earlier to fix the order of its own shutdown.
void ShutdownMediaLibraries();

// ---- The work behind the player's library entry points (TFFBasePlayer methods) ----
//
// AVLibLoaded:  return PlayerAVLibLoaded(); and when True, init_opts on the player's options.
// LoadAVLib:    if AVLibLoaded() return True (it already re-initialised the options);
//               ok = PlayerLoadAVLib(this, APath, err); on success init_opts, on failure
//               the player's error path with err (log at error level, store LastErrMsg).
// UnloadAVLib:  PlayerUnloadAVLib().

// Loaded(PlayerLibraries).
bool PlayerAVLibLoaded();
// Sets LibraryPath to APath and loads PlayerLibraries. On success also tries SoundTouch
// (its failure is logged as a warning with the player as sender and does not fail the
// load) and logs the available SDL audio, video and render drivers at info level. On
// failure AError receives the loader's LastErrMsg and False is returned.
bool PlayerLoadAVLib(const TFFBaseComponent* player, const std::string& APath,
                     std::string& AError);
// Unload(PlayerLibraries), then Unload(libSoundTouch).
void PlayerUnloadAVLib();
