// Signals belong to the program, not to the media library: SDL must not turn them into a
// quit that silences every player while the process goes on.
#include <signal.h>
#include <sys/wait.h>

#include "ChildProcess.h"
#include "PlayerTestSupport.h"

namespace wltest {
namespace {

class PlayerSignalsTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // The child inherits our environment; an earlier test may have left another driver.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    FWav = FDir / "pattern.wav";
    WritePatternWav(FWav, kRate * 30);
  }
  fs::path FWav;
};

TEST_F(PlayerSignalsTest, SigtermReachesAProgramThatLeftItsDefaultAction) {
  TChildProcess child({WL_BIN_DIR "/play-until-signalled", FWav.string()});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.WaitForLine("state " + std::to_string(psPlay), 30s));
  child.Signal(SIGTERM);
  const std::optional<int> status = child.WaitForEnd(10s);
  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM; its states: "
                                  << testing::PrintToString(child.Lines());
  EXPECT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

class WavelarkPlaySignalTest : public PlayerSignalsTest, public testing::WithParamInterface<int> {};

TEST_P(WavelarkPlaySignalTest, StopsInOrderAndExitsWithStatusZero) {
  const int sig = GetParam();
  TChildProcess play({WL_BIN_DIR "/wavelark-play", "--seconds", "60", FWav.string()});
  ASSERT_TRUE(play.Started());
  ASSERT_TRUE(play.WaitForLine("state psPlay", 30s));
  const auto sent = std::chrono::steady_clock::now();
  play.Signal(sig);
  const std::optional<int> status = play.WaitForEnd(10s);
  ASSERT_TRUE(status.has_value());
  RecordProperty("exit_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - sent)
                                                 .count()));
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // The program's own handling stops the playback: no SDL quit got there first.
  const std::vector<std::string> lines = play.Lines();
  ASSERT_FALSE(lines.empty());
  const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  const std::string signalLine = std::string("signal SIG") + sigabbrev_np(sig);
  EXPECT_LT(at(signalLine), at("state psStop")) << testing::PrintToString(lines);
  EXPECT_LT(at("state psStop"), static_cast<long>(lines.size()));
  EXPECT_EQ(lines.back().rfind("stopped ms=", 0), 0u) << testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(Signals, WavelarkPlaySignalTest, testing::Values(SIGTERM, SIGINT),
                         [](const auto& p) { return std::string("SIG") + sigabbrev_np(p.param); });

}  // namespace
}  // namespace wltest
