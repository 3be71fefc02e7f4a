// The real program in a real X server, used as a person would: pick a portal channel in the
// station list, click "收聽", hear that channel's own tone, see its programme in the status
// bar, pick another and hear the tone change, then leave with Ctrl+X. Runs in an X server of
// its own (tests/e2e/in_xvfb.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/ToneAnalysis.h"
#include "app/WavelarkApplication.h"
#include "app/srcMainForm.h"
#include "platform/FakePlatform.h"
#include "services/StandinHarness.h"

namespace {

using namespace std::chrono_literals;

const std::vector<int> kChannelTones = {330, 392, 440, 494, 523, 587};
constexpr int kHlsRate = 48000;

// Runs a shell command and returns what it printed, trimmed.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class ListenEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FStandin.Ready() && FStandin.WaitForMedia()) << FStandin.Log();
    ASSERT_TRUE(FWork.isValid());
    ASSERT_TRUE(QFile::copy(QString::fromStdString((FStandin.Dir() / "wavelark.ini.sample").string()),
                            Path("wavelark.ini")));
    QDir(FWork.path()).mkdir("config");
  }
  void TearDown() override {
    if (FPid > 0) kill(FPid, SIGKILL);
  }

  QString Path(const QString& name) const { return FWork.filePath(name); }
  QString Capture() const { return Path("capture.raw"); }

  void StartProgram() {
    const std::string env = "cd '" + FWork.path().toStdString() + "' && env" +
                            " WAVELARK_INI='" + Path("wavelark.ini").toStdString() + "'" +
                            " XDG_CONFIG_HOME='" + Path("config").toStdString() + "'" +
                            // A copy of the program started by someone else is not the one tested.
                            " XDG_RUNTIME_DIR='" + FWork.path().toStdString() + "'" +
                            " WAVELARK_PORTAL=" + FStandin.Portal() +
                            " WAVELARK_SONGPAGE=" + FStandin.Http() +
                            " WAVELARK_VERSIONCHECK=" + FStandin.Http() +
                            " WAVELARK_CA_FILE='" + FStandin.CaFile() + "'" +
                            " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + Capture().toStdString() + "'" +
                            " QT_QPA_PLATFORM=xcb ";
    FPid = std::stoi(Shell(env + "'" WL_BIN_DIR "/wavelark' >'" + Path("program.log").toStdString() +
                         "' 2>&1 & echo $!"));
    FWindow = Shell("timeout 30 xdotool search --sync --onlyvisible --name '^Wavelark U6\\.00$' | head -n1");
  }

  // Opens the station list, moves down `steps` rows from the row shown and takes it, then
  // presses "收聽": clicks at the places of the controls in the window.
  void PickAndListen(int steps) {
    Shell("xdotool windowfocus --sync " + FWindow);
    Shell("xdotool mousemove --window " + FWindow + " 160 17 click 1");
    std::this_thread::sleep_for(400ms);
    std::string keys;
    for (int i = 0; i < steps; ++i) keys += " Down";
    Shell("xdotool key" + keys + " Return");
    std::this_thread::sleep_for(300ms);
    Shell("xdotool mousemove --window " + FWindow + " 334 17 click 1");
  }

  qint64 CaptureBytes() const { return QFileInfo(Capture()).size(); }
  bool WaitForMoreAudio(double seconds) {
    const qint64 target = CaptureBytes() + static_cast<qint64>(seconds * kHlsRate) * tone::kCaptureFrameBytes;
    return WaitFor([&] { return CaptureBytes() >= target; }, 20s);
  }
  int ToneHeard() const {
    return tone::DominantTone(tone::CaptureTail(Capture(), kHlsRate, 0.8), kHlsRate, kChannelTones);
  }

  // Status panel 0 of the real window as it is on the screen now.
  QImage Panel0OnScreen(const QRect& where) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(std::stoul(FWindow)).toImage().copy(where).convertToFormat(QImage::Format_RGB32);
  }

  standin_test::StandinProcess FStandin;
  QTemporaryDir FWork;
  pid_t FPid = 0;
  std::string FWindow;
};

// The share of pixels that differ between two pictures of the same size.
double Difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1.0;
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  return double(differing) / (a.width() * a.height());
}

TEST_F(ListenEndToEnd, PickedChannelIsHeardAndItsProgrammeShown) {
  StartProgram();
  ASSERT_FALSE(FWindow.empty()) << "no main window";

  // The sample list begins with the portal's channels; the fourth is 晨星聯播網 (392 Hz).
  PickAndListen(3);
  ASSERT_TRUE(WaitForMoreAudio(1.5)) << "no audio reached the device";
  EXPECT_EQ(ToneHeard(), 392);

  // The programme in panel 0, compared with the same panel of a window of our own that shows
  // the name the portal gives now.
  int argc = 1;
  char name[] = "e2e";
  char* argv[] = {name, nullptr};
  TWavelarkApplication app(argc, argv);
  TWavelarkApplication::setFont(WavelarkFont());
  TFakePlatform platform;
  QDir::setCurrent(FWork.path());
  // Never shown: on the screen it would cover the real window.
  TForm1 reference(platform, Path("reference.ini"));
  QLabel* panel = reference.findChild<QLabel*>("StatusPanel0");
  const QRect where(panel->mapTo(&reference, QPoint(0, 0)), panel->size());
  const auto rendered = [&](const QString& text) {
    reference.SetStatusText(0, text);
    QCoreApplication::processEvents();
    return panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const auto programmeNow = [&] {
    const auto reply = standin_test::Fetch(FStandin.Portal() + "/radio/getNowProgram.do?id=88",
                                           standin_test::Trusting(FStandin.CaFile()));
    const auto match = standin_test::AllMatches(R"re("programName":"(.*?)")re", reply.body);
    return match.empty() ? QString() : QString::fromStdString(match[0][1]);
  };
  bool shown = false;
  WaitFor([&] {
    const QImage onScreen = Panel0OnScreen(where);
    shown = Difference(onScreen, rendered(programmeNow())) < 0.01;
    return shown;
  }, 10s);
  EXPECT_TRUE(shown) << "panel 0 does not show the programme";
  EXPECT_GT(Difference(Panel0OnScreen(where), rendered("晨星聯播網")), 0.01)
      << "the comparison cannot tell the programme from the title";

  // Two rows further down: 港都古典愛樂台 (587 Hz).
  PickAndListen(2);
  ASSERT_TRUE(WaitFor([&] { return ToneHeard() == 587; }, 15s)) << "heard " << ToneHeard();

  Shell("xdotool windowfocus --sync " + FWindow + " key ctrl+x");
  // The program is not our child (the shell started it): it has gone when it cannot be signalled.
  ASSERT_TRUE(WaitFor([&] { return kill(FPid, 0) != 0; }, 10s))
      << "still running after Ctrl+X";
  FPid = 0;
}

}  // namespace
