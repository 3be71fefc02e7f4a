// The desktop-facing services under the offscreen platform: what can be checked without a
// real desktop.
#include "platform/GainWaveOut.h"
#include "platform/LinuxPlatform.h"
#include "platform/QtClipboard.h"
#include "platform/QtTrayIcon.h"
#include "platform/X11HotKey.h"
#include "medialib/WaveOutGain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <future>
#include <thread>
#include <vector>

namespace {

// One row of the tray-tip table: the trace label, the tip given, and the tip expected after
// cutting.
struct TTipCase {
  const char* Name;
  QString Tip;
  QString Expected;
};

TEST(TrayTip, IsCutTo127CodeUnitsWithoutSplittingACharacter) {
  // Forty copies of one Chinese character, each a single UTF-16 unit, so forty units is well under
  // the 127 limit.
  const QString chinese40 = QString(40, QChar(0x6536));
  const TTipCase cases[] = {
      {"short tips stay whole", "Wavelark U6.00", "Wavelark U6.00"},
      {"127 units stay whole", QString(127, u'a'), QString(127, u'a')},
      {"128 units lose the last", QString(128, u'a'), QString(127, u'a')},
      {"forty Chinese characters stay whole", chinese40, chinese40},
      {"a surrogate pair on the cut goes whole",
       QString(126, u'a') + u"\U0001F4FB"_qs + "tail", QString(126, u'a')},
  };
  for (const TTipCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(CutTrayTip(c.Tip), c.Expected);
  }
}

TEST(QtTrayIcon, KeepsTheCutTipWhileAdded) {
  TQtTrayIcon tray;
  EXPECT_FALSE(tray.IsAvailable());  // the offscreen platform has no notification area
  tray.Modify("before add");
  // A Modify before Add is not kept, so the tip stays empty until the icon is added.
  EXPECT_EQ(tray.Tip(), "");
  tray.Add(QIcon(), QString(130, u'x'));
  EXPECT_TRUE(tray.IsAdded());
  EXPECT_EQ(tray.Tip(), QString(127, u'x'));
  tray.Modify("Wavelark U6.00");
  EXPECT_EQ(tray.Tip(), "Wavelark U6.00");
  tray.Remove();
  EXPECT_FALSE(tray.IsAdded());
  EXPECT_EQ(tray.Tip(), "");
}

TEST(QtClipboard, TextSetOnAnyThreadArrivesOnTheMainThread) {
  TQtClipboard clipboard;
  clipboard.SetText("https://127.0.0.1/a.m3u8");
  EXPECT_EQ(clipboard.Text(), "https://127.0.0.1/a.m3u8");

  // The worker stays until the text has arrived: its end would order its writes before
  // the main thread's reads, as no real caller's does.
  std::promise<void> arrived;
  // The future is moved into the lambda so the worker alone waits on it. The main thread releases
  // it with set_value.
  std::thread worker([&, done = arrived.get_future()] {
    clipboard.SetText("https://127.0.0.1/b.m3u8");
    done.wait();
  });
  const QDeadlineTimer deadline(10000);
  // The text from the worker reaches the clipboard through the main thread's event loop, so events
  // are pumped for up to ten seconds until it shows.
  while (clipboard.Text() != "https://127.0.0.1/b.m3u8" && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  arrived.set_value();
  worker.join();
  EXPECT_EQ(clipboard.Text(), "https://127.0.0.1/b.m3u8");

  QString seenByWorker = "unset";
  std::thread reader([&] { seenByWorker = clipboard.Text(); });
  reader.join();
  // A read from another thread returns an empty string rather than the b.m3u8 text just set.
  EXPECT_EQ(seenByWorker, "");  // the clipboard is not read off the main thread
}

TEST(X11HotKey, WithoutAnX11DisplayTheKeyIsRefusedAsNotSupported) {
  TX11HotKey hotKey;
  std::vector<THotKeyRefusal> refusals;
  // Offscreen there is no X11 display: Register returns false and reports NotSupported before it
  // returns.
  EXPECT_FALSE(hotKey.Register(1, {Qt::ControlModifier | Qt::AltModifier, Qt::Key_M, "mute", [] {},
                                   [&](THotKeyRefusal why) { refusals.push_back(why); }}));
  EXPECT_EQ(refusals, std::vector{THotKeyRefusal::NotSupported});
  hotKey.Unregister(1);
}

TEST(GainWaveOut, IsTheOutputGainOfTheProcess) {
  // The process's output gain is saved and restored, so this test leaves the value as it found it.
  // A failed ASSERT skips the restore.
  const uint32_t saved = WaveOutGetVolume();
  TGainWaveOut waveOut;
  ASSERT_TRUE(waveOut.SetVolume(0x44444444u));
  EXPECT_EQ(WaveOutGetVolume(), 0x44444444u);
  WaveOutSetVolume(0x0000FFFFu);
  // Reading and writing go both ways: the object sees the free function's write, and the free
  // function sees the object's.
  EXPECT_EQ(waveOut.GetVolume(), 0x0000FFFFu);
  WaveOutSetVolume(saved);
}

TEST(LinuxPlatform, KeepsItsFilesUnderTheGivenConfigFolder) {
  QTemporaryDir home;
  TLinuxPlatform platform(home.path());
  // The services are reached through the TPlatform base, checking that they are the ones built
  // from the given folder.
  TPlatform& services = platform;
  ASSERT_TRUE(services.Registry.WriteValue("Audio\\x", QString(), "wavelark"));
  EXPECT_TRUE(QFileInfo::exists(home.filePath("WavelarkU/registry")));
  ASSERT_TRUE(services.Autorun.WriteEntry("/usr/bin/wavelark"));
  EXPECT_TRUE(QFileInfo::exists(home.filePath("autostart/WavelarkU.desktop")));
}

}  // namespace
