// The wavelark-play harness as the benchmarks drive it: a signal asks for the same orderly
// stop as the end of --seconds, and FFmpeg options reach the input or are refused.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include "PlayerTestSupport.h"

namespace wltest {
namespace {

// Runs wavelark-play as a child with SDL's disk audio driver writing into a fresh temporary
// folder, its standard output in out.txt and its errors discarded; a child not yet reaped by Wait
// is killed in TearDown.
class PlayToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so after it the array holds the folder it created.
    char pattern[] = "/tmp/wl-playtool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FDir = pattern;
  }
  void TearDown() override {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }

  void Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {std::string(WL_BIN_DIR) + "/wavelark-play"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv and envp point into args and env, which have to live until posix_spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_AUDIODRIVER=disk",
                                    "SDL_DISKAUDIOFILE=" + (FDir / "capture.raw").string()};
    // Every inherited SDL_ variable is left out, so only the disk driver and capture file set
    // above reach the child.
    for (char** e = environ; *e; ++e)
      if (!std::string(*e).starts_with("SDL_")) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating on each Start means Printed sees only the latest run, which the options test
    // relies on across its cases.
    posix_spawn_file_actions_addopen(&actions, 1, Output().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // The exit status, or -1 when it ended by a signal or is still running after 30 s.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child still runs.
    while (waitpid(FPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(20ms);
    }
    // Zeroing the pid stops TearDown from killing a process that has already been reaped; on a
    // timeout it stays set, so TearDown kills it.
    FPid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Printed() const {
    std::ifstream in(Output());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path Output() const { return FDir / "out.txt"; }

  fs::path FDir;
  pid_t FPid = 0;
};

TEST_F(PlayToolTest, SigtermStopsThePlaybackInOrder) {
  // Sixty seconds of input under a 600-second limit: only the signal can end this run within the
  // test.
  WritePatternWav(FDir / "long.wav", kRate * 60);
  Start({"--seconds", "600", (FDir / "long.wav").string()});
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Polls the output until playback has begun, so the SIGTERM arrives mid-play rather than during
  // the open.
  while (Printed().find("state psPlay") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(Printed().find("state psPlay"), std::string::npos) << Printed();

  kill(FPid, SIGTERM);
  EXPECT_EQ(Wait(), 0) << Printed();
  EXPECT_NE(Printed().find("state psStop"), std::string::npos) << Printed();
  EXPECT_NE(Printed().find("stopped ms="), std::string::npos) << Printed();
}

TEST_F(PlayToolTest, OptionsAreCheckedBeforeTheOpen) {
  // Half a second of input ends well before --seconds 3, so an accepted option finishes at the
  // input's end with status 0.
  WritePatternWav(FDir / "short.wav", kRate / 2);
  struct Case {
    const char* name;
    const char* value;
    int exitStatus;
  };
  // 0: played to its end; 2: refused, nothing opened.
  for (const Case& c : {Case{"--ff-option", "probesize=65536", 0}, Case{"--ff-option", "nosuchoption=1", 2},
                        Case{"--ff-option", "=1", 2}, Case{"--ff-option", "probesize", 2},
                        Case{"--log-level", "error", 0}, Case{"--log-level", "24", 0},
                        Case{"--log-level", "loud", 2}}) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    Start({"--seconds", "3", c.name, c.value, (FDir / "short.wav").string()});
    EXPECT_EQ(Wait(), c.exitStatus) << Printed();
    // psPlay must appear exactly when the status is 0: a refused option ends the run before
    // anything is opened.
    EXPECT_EQ(Printed().find("state psPlay") != std::string::npos, c.exitStatus == 0) << Printed();
  }
}

}  // namespace
}  // namespace wltest
