// The library loader against the real FFmpeg and SDL2 libraries and small stand-ins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "medialib/FFBaseComponent.h"
#include "medialib/FFFunctions.h"
#include "medialib/FFLoad.h"
#include "medialib/SDL2Loader.h"

using medialib_test::BuildStubLibrary;
using medialib_test::RequirePlayerLibraries;
using medialib_test::TLogCapture;
using medialib_test::TTempDir;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The library loader is tested against the real FFmpeg and SDL2 libraries and against stub
// libraries that export chosen function names. LoaderTest records each library whose name a test
// overrides. TearDown clears those names and LibraryPath, so settings do not leak between tests.
// The cases cover loading and unloading the player set and the fn:: pointers it binds. They also
// cover the error texts for missing files and missing functions, where an override is searched,
// and ShutdownMediaLibraries during an open. The two macros turn the function lists into name
// vectors for building stubs.
#define WL_NAME(name) #name,
#define WL_NO_NAME(name)
// WL_NAME is passed for both groups, so every name in the SoundTouch list is kept, and a stub with
// all of them loads.
const std::vector<std::string> kSoundTouchNames = {WL_SOUNDTOUCH_FUNCTIONS(WL_NAME, WL_NAME)};
// The second group is dropped. A stub built from the rest lacks ff_guess_image2_codec yet still
// loads as avformat.
const std::vector<std::string> kAvFormatRequiredNames = {WL_AVFORMAT_FUNCTIONS(WL_NAME, WL_NO_NAME)};
#undef WL_NAME
#undef WL_NO_NAME

// Takes the names by value and returns the copy with every entry equal to dropped erased.
std::vector<std::string> Without(std::vector<std::string> names, const std::string& dropped) {
  std::erase(names, dropped);
  return names;
}

class LoaderTest : public testing::Test {
 protected:
  void TearDown() override {
    // Overridden names and LibraryPath go back to empty, so the next test starts from the
    // defaults.
    for (TLibrary lib : FOverridden) FFLoader().SetLibraryName(lib, "");
    FFLoader().SetLibraryPath("");
  }
  void Override(TLibrary lib, const std::string& name) {
    FFLoader().SetLibraryName(lib, name);
    // Recorded so TearDown can clear the name.
    FOverridden.push_back(lib);
  }
  std::vector<TLibrary> FOverridden;
};

TEST_F(LoaderTest, PlayerSetLoadsBindsAndUnloadsWithTheRealLibraries) {
  TFFLoader& loader = FFLoader();
  std::string error;
  // Null sender and empty folder. On failure, error receives the message.
  ASSERT_TRUE(PlayerLoadAVLib(nullptr, "", error)) << error;
  EXPECT_TRUE(PlayerAVLibLoaded());
  // The player set covers the decoder set.
  EXPECT_TRUE(loader.Loaded(DecoderLibraries));
  EXPECT_NE(fn::av_dict_set, nullptr);
  EXPECT_NE(fn::avformat_open_input, nullptr);
  EXPECT_NE(fn::swr_convert, nullptr);
  EXPECT_NE(fn::avfilter_graph_alloc, nullptr);
  EXPECT_NE(fn::SDL_OpenAudioDevice, nullptr);
  // strchr is bound from the C library too and behaves as the standard function.
  ASSERT_NE(fn::strchr, nullptr);
  EXPECT_STREQ(fn::strchr("a=b", '='), "=b");
  // Binding SDL2 refreshed the SDL loader's lists.
  EXPECT_THAT(SDLLoader().AudioDrivers(), testing::Contains("dummy"));
  EXPECT_EQ(SDLLoader().SDLVersion().major, 2);

  PlayerUnloadAVLib();
  EXPECT_FALSE(PlayerAVLibLoaded());
  // The sets share their members: unloading the player's set leaves the decoder's unloaded.
  EXPECT_FALSE(loader.Loaded(DecoderLibraries));
  EXPECT_EQ(fn::av_dict_set, nullptr);
  EXPECT_EQ(fn::SDL_Init, nullptr);
  EXPECT_EQ(fn::strchr, nullptr);
  EXPECT_TRUE(SDLLoader().AudioDrivers().empty());
  EXPECT_EQ(SDLLoader().SDLVersion().major, 0);
  // CheckLibAV throws ELibraryNotLoaded when a library of the set is not loaded.
  EXPECT_THROW(loader.CheckLibAV(DecoderLibraries), ELibraryNotLoaded);
}

TEST_F(LoaderTest, LoadAVLibWarnsAboutSoundTouchAndListsTheDrivers) {
  const TFFBaseComponent player("FFPlayer1");
  // Unloaded first, so PlayerLoadAVLib really loads and logs its messages.
  FFLoader().Unload(PlayerLibraries);
  TLogCapture log(llInfo);
  std::string error;
  ASSERT_TRUE(PlayerLoadAVLib(&player, "", error)) << error;
  const std::vector<std::string> lines = log.Lines();
  // No SoundTouch wrapper is installed here: a warning, and the load still succeeds.
  EXPECT_THAT(lines, testing::Contains(AllOf(HasSubstr("[TFFBaseComponent.FFPlayer1] "),
                                             HasSubstr("Load library libSoundTouchDll.so error(#2)"))));
  EXPECT_THAT(lines, testing::Contains(HasSubstr("Available audio driver [index 0]: ")));
  EXPECT_THAT(lines, testing::Contains(HasSubstr("Available video driver [index 0]: ")));
  EXPECT_THAT(lines, testing::Contains(testing::ContainsRegex(
                         "Available render driver \\[index 0\\]: [a-z0-9]+, flags: [0-9]+, formats num: [0-9]+, "
                         "formats: [0-9]+, width: [0-9]+, height: [0-9]+")));
}

TEST_F(LoaderTest, LoadingTheLoadedSetAgainOpensNothing) {
  RequirePlayerLibraries();
  // Were anything opened again, this folder's broken avutil would be taken first.
  TTempDir dir;
  // Named with avutil's major version, the file the comment above says would be taken first.
  dir.Write("libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR), "not a library");
  std::string error;
  EXPECT_TRUE(PlayerLoadAVLib(nullptr, dir.Path(), error)) << error;
  EXPECT_TRUE(PlayerAVLibLoaded());
}

TEST_F(LoaderTest, BrokenSDL2InLibraryPathFailsTheSetAndUnloadsAllNine) {
  RequirePlayerLibraries();
  FFLoader().Unload(SDL2);  // the eight before it stay loaded from the earlier load
  TTempDir dir;
  dir.Write("libSDL2-2.0.so.0", "not a library");
  std::string error;
  // Failing on SDL2 fails the whole player set.
  EXPECT_FALSE(PlayerLoadAVLib(nullptr, dir.Path(), error));
  const std::string shown = dir.File("libSDL2-2.0.so.0");
  // The loader's prefix shows the full path, and the dynamic loader's text then begins with that
  // path again.
  EXPECT_THAT(error, StartsWith("Load library " + shown + " error(#8): " + shown));
  EXPECT_EQ(error, FFLoader().LastErrMsg());
  // All nine, avUtil through SDL2, are unloaded after the failure, not just SDL2.
  for (int i = avUtil; i <= SDL2; ++i) EXPECT_FALSE(FFLoader().Loaded(static_cast<TLibrary>(i))) << i;
  EXPECT_EQ(fn::av_dict_set, nullptr);
}

TEST_F(LoaderTest, MissingLibraryNamesTheFolderSearchedFirst) {
  TTempDir dir;
  FFLoader().SetLibraryPath(dir.Path());
  Override(libSoundTouch, "libwl-absent.so");
  EXPECT_FALSE(FFLoader().Load(libSoundTouch));
  // The message shows the name joined to LibraryPath, the first place searched, then the system's
  // reason.
  EXPECT_THAT(FFLoader().LastErrMsg(),
              StartsWith("Load library " + dir.File("libwl-absent.so") + " error(#2): "));
  EXPECT_THAT(FFLoader().LastErrMsg(), HasSubstr("No such file or directory"));
}

TEST_F(LoaderTest, SystemLibraryIsNeverTakenFromLibraryPath) {
  TTempDir dir;
  dir.Write("libc.so.6", "not a library");
  FFLoader().SetLibraryPath(dir.Path());
  // The C library is found outside LibraryPath despite the fake libc.so.6 there, so strtol gets
  // bound.
  EXPECT_TRUE(FFLoader().Load(myUtil)) << FFLoader().LastErrMsg();
  EXPECT_NE(fn::strtol, nullptr);
}

TEST_F(LoaderTest, LibraryMissingARequiredFunctionIsUnboundAndReleased) {
  TTempDir dir;
  // A stub that exports the SoundTouch list except soundtouch_setPitch.
  BuildStubLibrary(dir, "libst-partial.so", Without(kSoundTouchNames, "soundtouch_setPitch"));
  const std::string path = dir.File("libst-partial.so");
  Override(libSoundTouch, path);
  EXPECT_FALSE(FFLoader().Load(libSoundTouch));
  // The loader's "Load function name@path error: " prefix is followed by the dynamic loader's
  // undefined-symbol text.
  EXPECT_EQ(FFLoader().LastErrMsg(),
            "Load function soundtouch_setPitch@" + path + " error: " + path +
                ": undefined symbol: soundtouch_setPitch");
  EXPECT_FALSE(FFLoader().Loaded(libSoundTouch));
  // Functions bound before the missing one are cleared too.
  EXPECT_EQ(fn::soundtouch_createInstance, nullptr);
}

TEST_F(LoaderTest, LibraryMissingOnlyAnOptionalFunctionLoads) {
  RequirePlayerLibraries();
  TTempDir dir;
  BuildStubLibrary(dir, "libavformat-stub.so", kAvFormatRequiredNames);
  Override(avFormat, dir.File("libavformat-stub.so"));
  EXPECT_FALSE(FFLoader().Loaded(avFormat));  // the override unloaded the real one
  ASSERT_TRUE(FFLoader().Load(avFormat)) << FFLoader().LastErrMsg();
  EXPECT_NE(fn::avformat_open_input, nullptr);
  // The optional function stays null, and the load still succeeds.
  EXPECT_EQ(fn::ff_guess_image2_codec, nullptr);
}

struct TOverrideCase {
  const char* label;
  bool folderInName;     // the override holds the full path
  bool libraryPathSet;   // LibraryPath names the stand-in's folder
  bool loads;
};
// Lets gtest print a case by its label.
void PrintTo(const TOverrideCase& c, std::ostream* os) { *os << c.label; }

class LoaderOverrideTest : public LoaderTest, public testing::WithParamInterface<TOverrideCase> {};

TEST_P(LoaderOverrideTest, OverrideIsUsedAsGivenAndSearchedWhereItSays) {
  const TOverrideCase& c = GetParam();
  TTempDir dir;
  TTempDir elsewhere;
  BuildStubLibrary(dir, "libst-full.so", kSoundTouchNames);
  Override(libSoundTouch, c.folderInName ? dir.File("libst-full.so") : "libst-full.so");
  // A folder in the override wins over LibraryPath, so point LibraryPath away from it then.
  FFLoader().SetLibraryPath(c.libraryPathSet ? dir.Path() : (c.folderInName ? elsewhere.Path() : ""));
  // GetLibraryName returns the override as given, whether a path or a bare name.
  EXPECT_EQ(FFLoader().GetLibraryName(libSoundTouch), c.folderInName ? dir.File("libst-full.so") : "libst-full.so");
  EXPECT_EQ(FFLoader().Load(libSoundTouch), c.loads) << FFLoader().LastErrMsg();
  if (c.loads) {
    ASSERT_NE(fn::soundtouch_createInstance, nullptr);
    EXPECT_EQ(fn::soundtouch_createInstance(), nullptr);  // the stub answers 0
  } else {
    // A bare name with no LibraryPath goes to the system search, which does not find the stub.
    EXPECT_THAT(FFLoader().LastErrMsg(), StartsWith("Load library libst-full.so error(#2): "));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderOverrideTest,
                         testing::Values(TOverrideCase{"FolderInName", true, false, true},
                                         TOverrideCase{"BareNameInLibraryPath", false, true, true},
                                         TOverrideCase{"BareNameWithoutLibraryPath", false, false, false}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST_F(LoaderTest, ShutdownLeavesEverythingLoadedWhileAnOpenIsInProgress) {
  RequirePlayerLibraries();
  SetOpenInProgress(true);
  // While an open is in progress, the shutdown leaves every library loaded. The second call, after
  // the open ends, unloads them and clears the fn:: pointers.
  ShutdownMediaLibraries();
  SetOpenInProgress(false);
  EXPECT_TRUE(FFLoader().Loaded(PlayerLibraries));
  ShutdownMediaLibraries();
  EXPECT_FALSE(FFLoader().Loaded(avUtil));
  EXPECT_EQ(fn::avformat_open_input, nullptr);
}

TEST_F(LoaderTest, CheckLibAVNamesTheFirstMissingLibrary) {
  RequirePlayerLibraries();
  EXPECT_NO_THROW(FFLoader().CheckLibAV(DecoderLibraries));
  // Only avcodec is missing from the set, so it is the library the message names.
  FFLoader().Unload(avCodec);
  try {
    FFLoader().CheckLibAV(DecoderLibraries);
    ADD_FAILURE() << "no error raised";
  } catch (const ELibraryNotLoaded& e) {
    EXPECT_STREQ(e.what(), "Library avcodec not loaded.");
  }
}

}  // namespace
