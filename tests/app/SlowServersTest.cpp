// The window while a server takes 8 s to answer: it repaints and acts on a click on stop
// within 100 ms all along, and what the user did meanwhile stands once the answer comes.
#include <iostream>
#include <thread>

#include "PlayingWindowTest.h"
#include "ResponsivenessWatch.h"
#include "UserInput.h"

namespace {

using namespace playing;
using std::chrono::milliseconds;

constexpr auto kServerTakes = 8s;
// How late a repaint or a click may be taken: at once, as a person sees it.
constexpr milliseconds kAtOnce{100};

void ExpectAnswering(const TResponsivenessWatch& watch, const char* waitingFor) {
  EXPECT_LE(watch.WorstPaintGap(), kAtOnce);
  EXPECT_LE(watch.WorstClick(), kAtOnce);
  // One a second while the server took its time.
  EXPECT_GE(watch.ClicksTaken(), 6);
  EXPECT_EQ(watch.ClicksTaken(), watch.ClicksHandedOver());
  std::cout << "[ waiting  ] " << waitingFor << ": paints at most " << watch.WorstPaintGap().count()
            << " ms apart, " << watch.ClicksTaken() << " clicks on stop taken within "
            << watch.WorstClick().count() << " ms\n";
}

using SlowServersTest = PlayingWindowTest;

TEST_F(SlowServersTest, StopWhileThePortalTakesItsTimeIsTakenAtOnceAndWinsOverTheAnswer) {
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}));
  Services->Set([](TServices& services) { services.StreamDelay = kServerTakes; });
  user::Focus(form, form.ComboBox1);
  const qsizetype panelBefore = form.History(1).size();

  TResponsivenessWatch watch(form, *form.tbStop);
  Listen("晨星聯播網");
  ASSERT_TRUE(PumpUntil([&] { return Services->StreamAnswers() == 1; }, kServerTakes + 5s));
  // Time for an answer that was not superseded to be played.
  PumpFor(1500ms);
  watch.Stop();
  PumpFor(100ms);

  ExpectAnswering(watch, "stream request");
  EXPECT_EQ(Services->StreamIds(), std::vector<std::string>{kMorningStar.Id});
  EXPECT_EQ(form.FFPlayer1->FileName(), "") << "nothing was opened after the stop";
  EXPECT_TRUE(Platform.FakeClipboard.Text().isEmpty())
      << "emptied for the request, and left so: " << Platform.FakeClipboard.Text().toStdString();
  EXPECT_EQ(form.History(1).mid(panelBefore).value(0), QStringLiteral("取得站台資訊中..."));
  EXPECT_FALSE(form.History(1).mid(panelBefore).contains(QStringLiteral("就緒")))
      << form.History(1).join('|').toStdString();
}

TEST_F(SlowServersTest, VersionCheckWhileTheServerTakesItsTimeLeavesTheWindowAnswering) {
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}));
  ASSERT_TRUE(PumpUntil([&] { return form.StartUpVersionCheckDone(); }));
  TVersionEndpoint& endpoint = TVersionEndpoint::Instance();
  endpoint.Answer(200, "6.00");
  endpoint.Hold(true);
  Platform.FakeDialogs.Calls.clear();
  user::Focus(form, form.ComboBox1);

  TResponsivenessWatch watch(form, *form.tbStop);
  std::thread server([&] {
    std::this_thread::sleep_for(kServerTakes);
    endpoint.Hold(false);
  });
  user::Key(form, Qt::Key_K, Qt::ControlModifier);
  const bool shown = PumpUntil([&] { return !Platform.FakeDialogs.Calls.isEmpty(); }, kServerTakes + 5s);
  watch.Stop();
  server.join();
  PumpFor(100ms);

  ASSERT_TRUE(shown);
  ExpectAnswering(watch, "version request");
  EXPECT_EQ(endpoint.Requests(), 1);
  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Box), QStringList{"目前軟體為最新版本!"});
}

}  // namespace
