// What the player makes of the options and drivers it is given.
#include "PlayerTestSupport.h"
#include "medialib/FFFunctions.h"
#include "medialib/SDL2Loader.h"

namespace wltest {
namespace {

using PlayerSettingsTest = PlayerTest;

TEST_F(PlayerSettingsTest, ARefusedOptionLeavesItsRecordedTextInLastErrMsg) {
  const struct {
    const char* opt;
    const char* arg;
    const char* message;
  } cases[] = {
      {"srcw", "10",
       "Directly using swscale dimensions/format options is not supported, please use the -s or -pix_fmt options"},
      {"sws_flags", "no_such_flag", "Error setting option \"sws_flags\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opt);
    EXPECT_FALSE(FPlayer->opt_default(c.opt, c.arg));
    EXPECT_EQ(FPlayer->LastErrMsg(), c.message);
  }
  EXPECT_TRUE(FPlayer->opt_default("probesize", "32768"));
}

TEST_F(PlayerSettingsTest, DefaultOptionsLogsTheTextAndPassesOverAStrayArgument) {
  EXPECT_TRUE(FPlayer->DefaultOptions("-probesize 32768 stray"));
  EXPECT_TRUE(LoggedByPlayer(llInfo, "ParseOptions: -probesize 32768 stray"));
  EXPECT_TRUE(LoggedByPlayer(llError, "Invalid option found while parsing options, ignore"));
  EXPECT_EQ(FPlayer->LastErrMsg(), "");
  EXPECT_FALSE(FPlayer->DefaultOptions("-srcw 10 -probesize 4096"));
}

TEST_F(PlayerSettingsTest, InitSDLAsksForTheWantedAudioDriverAndStartsNoVideo) {
  // SDL left alone picks "disk" here; the driver asked for must win. Its video would open a
  // display connection of its own, which the player never draws on.
  FPlayer->QuitSDL();
  FPlayer->SetAudioDriver("dummy");
  FPlayer->SetVideoDriver("dummy");
  ASSERT_TRUE(FPlayer->InitSDL()) << FPlayer->LastErrMsg();
  EXPECT_EQ(FPlayer->AudioDriver(), "dummy");
  EXPECT_EQ(fn::SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_EQ(FPlayer->VideoDriver(), "");
  FPlayer->SetVideoDriver("nosuch");
  FPlayer->QuitSDL();
  EXPECT_FALSE(FPlayer->InitSDL());
  EXPECT_EQ(FPlayer->LastErrMsg(), "Video driver \"nosuch\" not available");
}

}  // namespace
}  // namespace wltest
