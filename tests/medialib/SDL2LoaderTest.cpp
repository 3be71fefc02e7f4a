// The SDL loader with the real SDL2 library and its dummy drivers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "MediaTestSupport.h"
#include "medialib/FFBaseComponent.h"
#include "medialib/FFFunctions.h"
#include "medialib/FFLoad.h"
#include "medialib/SDL2Loader.h"

using medialib_test::TLogCapture;

namespace {

// Loads SDL2 before each test and shuts SDL down for every client afterwards, so no test inherits
// a running SDL or registered players. The two components act as separate clients.
class SDL2LoaderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FFLoader().Load(SDL2)) << FFLoader().LastErrMsg(); }
  void TearDown() override { SDLLoader().QuitAll(); }

  // SDL_WasInit(0) returns the mask of all initialised subsystems, so any nonzero value means
  // something is still up.
  static bool SDLRunning() { return fn::SDL_WasInit(0) != 0; }

  TFFBaseComponent FPlayer1{"FFPlayer1"};
  TFFBaseComponent FPlayer2{"FFPlayer2"};
};

// The first client's init chooses the drivers and logs the audio driver at info level. Later
// clients are only counted, and SDL keeps running until the count reaches zero. At that point the
// driver name and the device list are cleared as well.
TEST_F(SDL2LoaderTest, SecondClientOnlyRegistersAndTheLastToLeaveShutsDown) {
  TSDLLoader& sdl = SDLLoader();
  std::string error;
  {
    TLogCapture log(llInfo);
    ASSERT_TRUE(PlayerInitSDL(&FPlayer1, "dummy", "dummy", error)) << error;
    EXPECT_THAT(log.Lines(), testing::Contains(testing::HasSubstr("Current audio driver: dummy")));
  }
  EXPECT_TRUE(SDLRunning());
  EXPECT_EQ(sdl.CurrentAudioDriver(), "dummy");
  // The second client's wishes do not matter: SDL is not initialised again.
  ASSERT_TRUE(PlayerInitSDL(&FPlayer2, "disk", "", error)) << error;
  EXPECT_EQ(sdl.ClientCount(), 2);
  EXPECT_EQ(sdl.CurrentAudioDriver(), "dummy");
  EXPECT_TRUE(PlayerSDLWasInit(&FPlayer2, error));

  sdl.Quit(&FPlayer1);
  EXPECT_TRUE(SDLRunning());
  EXPECT_EQ(sdl.CurrentAudioDriver(), "dummy");
  sdl.Quit(&FPlayer2);
  EXPECT_FALSE(SDLRunning());
  EXPECT_EQ(sdl.ClientCount(), 0);
  EXPECT_EQ(sdl.CurrentAudioDriver(), "");
  EXPECT_TRUE(sdl.AudioDevices().empty());
  EXPECT_FALSE(PlayerSDLWasInit(&FPlayer2, error));
}

// PlayerQuitSDL ends SDL however many clients are registered and resets the count, so the next
// init starts SDL again with one client.
TEST_F(SDL2LoaderTest, QuitSDLShutsDownForEveryClientAndTheNextInitStartsAgain) {
  std::string error;
  ASSERT_TRUE(PlayerInitSDL(&FPlayer1, "dummy", "dummy", error)) << error;
  ASSERT_TRUE(PlayerInitSDL(&FPlayer2, "dummy", "dummy", error)) << error;
  PlayerQuitSDL();
  EXPECT_FALSE(SDLRunning());
  EXPECT_EQ(SDLLoader().ClientCount(), 0);
  ASSERT_TRUE(PlayerInitSDL(&FPlayer2, "dummy", "dummy", error)) << error;
  EXPECT_TRUE(SDLRunning());
  EXPECT_EQ(SDLLoader().ClientCount(), 1);
}

TEST_F(SDL2LoaderTest, APlayerStartsNoVideoButTheLoaderStillDoesWhenAsked) {
  // SDL's video opens a display connection of its own, which the players never draw on.
  constexpr Uint32 kAudioRoad = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_EVENTS;
  // The player init starts timer, audio and events but not video, yet still exports the requested
  // name in SDL_VIDEODRIVER. Calling Init directly with true as its last argument does start
  // video.
  std::string error;
  ASSERT_TRUE(PlayerInitSDL(&FPlayer1, "dummy", "dummy", error)) << error;
  EXPECT_EQ(fn::SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(fn::SDL_WasInit(kAudioRoad), kAudioRoad);
  EXPECT_EQ(SDLLoader().CurrentVideoDriver(), "");
  EXPECT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");

  SDLLoader().QuitAll();
  ASSERT_TRUE(SDLLoader().Init(&FPlayer1, "dummy", "dummy", true)) << SDLLoader().LastErrMsg();
  EXPECT_NE(fn::SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(SDLLoader().CurrentVideoDriver(), "dummy");
}

// Driver names match in any letter case, and the chosen driver is stored and exported as "dummy".
TEST_F(SDL2LoaderTest, DriverNameInAnotherLetterCaseIsAccepted) {
  std::string error;
  ASSERT_TRUE(PlayerInitSDL(&FPlayer1, "DUMMY", "Dummy", error)) << error;
  EXPECT_EQ(SDLLoader().CurrentAudioDriver(), "dummy");
  EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "dummy");
}

// Driver names to request and the error text expected when one of them is unknown.
struct TUnknownDriverCase {
  const char* audio;
  const char* video;
  const char* message;
};
void PrintTo(const TUnknownDriverCase& c, std::ostream* os) { *os << c.message; }

class SDL2UnknownDriverTest : public SDL2LoaderTest,
                              public testing::WithParamInterface<TUnknownDriverCase> {};

// An unknown driver fails init with a message naming it, given both through the error argument and
// LastErrMsg. No client is registered and SDL is not started.
TEST_P(SDL2UnknownDriverTest, IsRefusedWithItsMessageAndLeavesSDLAlone) {
  std::string error;
  EXPECT_FALSE(PlayerInitSDL(&FPlayer1, GetParam().audio, GetParam().video, error));
  EXPECT_EQ(error, GetParam().message);
  EXPECT_EQ(SDLLoader().LastErrMsg(), GetParam().message);
  EXPECT_EQ(SDLLoader().ClientCount(), 0);
  EXPECT_FALSE(SDLRunning());
}

INSTANTIATE_TEST_SUITE_P(Cases, SDL2UnknownDriverTest,
                         testing::Values(TUnknownDriverCase{"nosuch", "dummy", "Audio driver \"nosuch\" not available"},
                                         TUnknownDriverCase{"dummy", "nosuch", "Video driver \"nosuch\" not available"}));

// Unloading SDL2 with a client registered shuts SDL down first. The loader then reports empty
// driver lists and version zero, and both Init and PlayerSDLWasInit refuse with the not-loaded
// text.
TEST_F(SDL2LoaderTest, UnboundSDLEmptiesTheListsAndRefusesInit) {
  std::string error;
  ASSERT_TRUE(PlayerInitSDL(&FPlayer1, "dummy", "dummy", error)) << error;
  FFLoader().Unload(SDL2);
  TSDLLoader& sdl = SDLLoader();
  EXPECT_EQ(sdl.ClientCount(), 0);  // unbinding shut SDL down first
  EXPECT_TRUE(sdl.AudioDrivers().empty());
  EXPECT_TRUE(sdl.VideoDrivers().empty());
  EXPECT_EQ(sdl.SDLVersion().major, 0);
  EXPECT_FALSE(sdl.Init(&FPlayer1, "dummy", "dummy", true));
  EXPECT_EQ(sdl.LastErrMsg(), "SDL2 not loaded.");
  error.clear();
  EXPECT_FALSE(PlayerSDLWasInit(&FPlayer1, error));
  EXPECT_EQ(error, "SDL2 not loaded.");
}

}  // namespace
