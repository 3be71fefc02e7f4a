// "更新電台列表" (Ctrl+R) against a portal on loopback: the list is reloaded before the
// completion message, and a window closed meanwhile is left alone.
#include <httplib.h>

#include <QApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "WindowTestSupport.h"

namespace {

const char kReply[] =
    R"({"list":[{"channel_title":"新聞台","x":1,"channel_id":"7","y":2},)"
    R"({"channel_title":"Music One","x":1,"channel_id":"8","y":2}]})";

// A portal that answers the channel list once `release` is set.
class TPortal {
 public:
  TPortal() {
    FServer.Get("/radio/channelList.do", [this](const httplib::Request&, httplib::Response& res) {
      while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      res.set_content(kReply, "application/json; charset=utf-8");
    });
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    FOldPortal = qgetenv("WAVELARK_PORTAL");
    qputenv("WAVELARK_PORTAL", QByteArray("http://127.0.0.1:") + QByteArray::number(FPort));
  }
  ~TPortal() {
    Release = true;
    FServer.stop();
    FThread.join();
    qputenv("WAVELARK_PORTAL", FOldPortal);
  }

  std::atomic<bool> Release{true};

 private:
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
  QByteArray FOldPortal;
};

// Turns the event loop until `done` holds; bounded so that a fault fails instead of hanging.
template <class Predicate>
bool PumpUntil(Predicate done) {
  for (int turn = 0; turn < 3000 && !done(); ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return done();
}

}  // namespace

using RenewListTest = WindowTest;

TEST_F(RenewListTest, RenewingTheListReloadsItThenTellsTheUser) {
  TPortal portal;
  WriteIni({"[Radio]", "Old Channel=1", "[OtherRadio]", "Stream=http://s/1"});
  TForm1& form = CreateForm();
  ASSERT_EQ(form.ComboBox1->itemText(0), "Old Channel");

  // The list must already be reloaded when the message shows.
  QStringList listWhenShown;
  Platform.FakeDialogs.OnShown = [&](const TFakeDialogs::TCall&) {
    for (int i = 0; i < form.ComboBox1->count(); ++i) listWhenShown << form.ComboBox1->itemText(i);
  };
  form.PopupMenu1->mReNewList->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !Platform.FakeDialogs.Calls.isEmpty(); }));

  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Box),
            QStringList{"廣播站台資料更新完成!!"});
  EXPECT_EQ(listWhenShown, QStringList({"新聞台", "Music One", "Stream"}));
}

TEST_F(RenewListTest, RenewalFinishingAfterTheWindowClosedTouchesNothing) {
  TPortal portal;
  portal.Release = false;
  WriteIni({"[Radio]", "Old Channel=1"});
  CreateForm();
  Form->PopupMenu1->mReNewList->trigger();
  Form.reset();

  portal.Release = true;
  ASSERT_TRUE(PumpUntil([&] { return ReadIni().contains("新聞台=7"); }));
  // Give the queued completion its turn; it must find the window gone and do nothing.
  for (int turn = 0; turn < 20; ++turn) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  EXPECT_TRUE(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Box).isEmpty());
}
