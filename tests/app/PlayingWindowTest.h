// The real window playing for real: the player through SDL's disk driver, the streams from
// the stand-in, and a portal and song page of the test's own on loopback whose answers the
// test chooses and whose requests it reads back.
#pragma once

#include <httplib.h>

#include <QApplication>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "PlaybackChecks.h"
#include "ToneAnalysis.h"
#include "WindowTestSupport.h"
#include "services/QtMainThreadDispatcher.h"
#include "services/ScopedEnv.h"
#include "services/StandinHarness.h"

namespace playing {

using namespace std::chrono_literals;

// The stand-in's portal channels by id, with the tone each one plays (HLS at 48 kHz).
struct TChannel {
  const char* Id;
  int ToneHz;
};
inline constexpr TChannel kMorningStar{"88", 392};
inline constexpr TChannel kCity{"156", 330};
inline constexpr TChannel kClassic{"232", 587};
inline const std::vector<int> kChannelTones = {330, 392, 440, 494, 523, 587};
inline constexpr int kHlsRate = 48000;

// Records every text a status panel is given, in order, and whether one came from a
// thread other than the main thread (the window's controls belong to the main thread).
class TRecordingForm : public TForm1 {
 public:
  using TForm1::TForm1;
  void SetStatusText(int panel, const QString& text) override {
    {
      std::lock_guard lock(FLock);
      FHistory[panel].append(text);
      if (QThread::currentThread() != QCoreApplication::instance()->thread()) FOffMainThread = true;
    }
    TForm1::SetStatusText(panel, text);
  }
  QStringList History(int panel) const {
    std::lock_guard lock(FLock);
    return FHistory[panel];
  }
  bool TouchedOffMainThread() const {
    std::lock_guard lock(FLock);
    return FOffMainThread;
  }

 private:
  mutable std::mutex FLock;
  QStringList FHistory[2];
  bool FOffMainThread = false;
};

// The radio portal and the song page, answering as the test says.
class TServices {
 public:
  explicit TServices(std::string streamBase) : FStreamBase(std::move(streamBase)) {
    FServer.Get("/radio/cp.do", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string id = req.get_param_value("id");
      std::chrono::milliseconds delay{0};
      {
        std::lock_guard lock(FLock);
        FStreamIds.push_back(id);
        delay = StreamDelay;
      }
      std::this_thread::sleep_for(delay);
      std::lock_guard lock(FLock);
      ++FStreamAnswers;
      if (FailingIds.count(id)) {
        res.status = 500;
        return;
      }
      if (AddresslessIds.count(id)) {
        res.set_content(R"({"result":"fail"})", "application/json");
        return;
      }
      res.set_content(R"({"channel_id":")" + id + R"(","_adc":")" + StreamAddress(id) + R"("})",
                      "application/json");
    });
    FServer.Get("/radio/getNowProgram.do", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string id = req.get_param_value("id");
      std::chrono::milliseconds delay{0};
      {
        std::lock_guard lock(FLock);
        FProgrammeIds.push_back(id);
        delay = ProgrammeDelay;
      }
      std::this_thread::sleep_for(delay);
      std::lock_guard lock(FLock);
      ++FProgrammeAnswers;
      const auto own = ProgrammeReplies.find(id);
      res.set_content(own != ProgrammeReplies.end() ? own->second : ProgrammeReply, "application/json");
    });
    FServer.Get("/info/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(FLock);
      ++FSongPageRequests;
      res.set_content(SongPage, "text/html; charset=utf-8");
    });
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
  }
  ~TServices() {
    FServer.stop();
    FThread.join();
  }

  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
  std::string StreamAddress(const std::string& id) const {
    return FStreamBase + "/hls/" + id + "/live.m3u8";
  }
  std::vector<std::string> StreamIds() const {
    std::lock_guard lock(FLock);
    return FStreamIds;
  }
  std::vector<std::string> ProgrammeIds() const {
    std::lock_guard lock(FLock);
    return FProgrammeIds;
  }
  // Stream requests answered so far, after their delay.
  int StreamAnswers() const {
    std::lock_guard lock(FLock);
    return FStreamAnswers;
  }
  // Programme requests answered so far, after their delay.
  int ProgrammeAnswers() const {
    std::lock_guard lock(FLock);
    return FProgrammeAnswers;
  }
  int SongPageRequests() const {
    std::lock_guard lock(FLock);
    return FSongPageRequests;
  }
  void Set(const std::function<void(TServices&)>& change) {
    std::lock_guard lock(FLock);
    change(*this);
  }

  // Guarded by the lock: change them through Set().
  std::set<std::string> FailingIds;
  std::set<std::string> AddresslessIds;
  std::string ProgrammeReply = R"({"programName":"晨間新聞"})";
  std::map<std::string, std::string> ProgrammeReplies;  // by id, in place of the one above
  std::chrono::milliseconds ProgrammeDelay{0};          // before each programme request is answered
  std::string SongPage;
  std::chrono::milliseconds StreamDelay{0};  // before each stream request is answered

 private:
  const std::string FStreamBase;
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
  mutable std::mutex FLock;
  std::vector<std::string> FStreamIds;
  std::vector<std::string> FProgrammeIds;
  int FStreamAnswers = 0;
  int FProgrammeAnswers = 0;
  int FSongPageRequests = 0;
};

// A configuration file with the given sections, each a list of "title=value" lines.
inline QStringList IniWith(const QStringList& radio, const QStringList& otherRadio = {},
                           const QStringList& appleHls = {}, const QStringList& more = {}) {
  QStringList lines{"[Radio]"};
  lines += radio;
  lines += "[OtherRadio]";
  lines += otherRadio;
  lines += "[AppleHLS]";
  lines += appleHls;
  lines += more;
  return lines;
}

class PlayingWindowTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    Standin = new standin_test::StandinProcess();
    MediaReady = Standin->Ready() && Standin->WaitForMedia();
  }
  static void TearDownTestSuite() {
    delete Standin;
    Standin = nullptr;
  }

  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(MediaReady) << Standin->Log();
    Services = std::make_unique<TServices>(Standin->Http());
    FEnv.push_back(std::make_unique<TScopedEnv>("WAVELARK_PORTAL", Services->Base()));
    FEnv.push_back(std::make_unique<TScopedEnv>("WAVELARK_SONGPAGE", Services->Base()));
    FEnv.push_back(std::make_unique<TScopedEnv>("SDL_DISKAUDIOFILE", Capture()));
    FDispatcher = std::make_unique<TMainThreadDispatcherInstaller>();
  }

  void TearDown() override {
    WindowTest::TearDown();
    FDispatcher.reset();
    Services.reset();
    FEnv.clear();
  }

  QString Capture() const { return TempPath("capture.raw"); }

  // The window after its start-up pass has prepared the player.
  TRecordingForm& StartWindow(const QStringList& iniLines) {
    WriteIni(iniLines);
    Form = std::make_unique<TRecordingForm>(Platform, IniPath);
    auto& form = static_cast<TRecordingForm&>(*Form);
    EXPECT_TRUE(PumpUntil([&] { return form.StatusText(1) == QStringLiteral("就緒"); }));
    return form;
  }

  void Listen(const QString& title) {
    Form->ComboBox1->setCurrentIndex(Form->ComboBox1->findText(title));
    Form->btStartConnect->click();
  }

  // The threads of the process once a first playback has started those that live as long as
  // the process (Qt's, SDL's, the session bus's), and its window has closed.
  QStringList ThreadsAfterAFirstPlayback() {
    TRecordingForm& form = StartWindow(IniWith({"古典=232"}));
    Listen("古典");
    EXPECT_TRUE(PumpUntil([&] { return form.StatusText(1) == QStringLiteral("播放中"); }));
    Form.reset();
    PumpFor(500ms);
    return ThreadNames();
  }

  // Turns the event loop until `done` holds; the bound only keeps a fault from hanging.
  static bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  static void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }

  qint64 CaptureBytes() const { return QFileInfo(Capture()).size(); }
  // Waits until the device has been given this much more audio than now.
  bool WaitForMoreAudio(double seconds, int rate = kHlsRate) {
    const qint64 target = CaptureBytes() + static_cast<qint64>(seconds * rate) * tone::kCaptureFrameBytes;
    return PumpUntil([&] { return CaptureBytes() >= target; });
  }
  std::vector<int16_t> Tail(double seconds, int rate = kHlsRate) const {
    return tone::CaptureTail(Capture(), rate, seconds);
  }

  static inline standin_test::StandinProcess* Standin = nullptr;
  static inline bool MediaReady = false;
  std::unique_ptr<TServices> Services;

 private:
  std::vector<std::unique_ptr<TScopedEnv>> FEnv;
  std::unique_ptr<TMainThreadDispatcherInstaller> FDispatcher;
};

}  // namespace playing
