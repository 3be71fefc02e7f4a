// Desktop notifications of the title in panel 0, received by a notification server
// stand-in on the session bus, from the real window listening to the stand-in's channels.
#include "DesktopBusSupport.h"
#include "PlayingWindowTest.h"
#include "services/QtPrinters.h"

namespace {

using namespace playing;
using desktop_bus::TNotificationServer;

class TitleNotifierTest : public PlayingWindowTest {
 protected:
  void SetUp() override {
    PlayingWindowTest::SetUp();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "the window tests run under dbus-run-session";
  }

  // The window playing 晨星聯播網 with its programme refreshed every 300 ms.
  TRecordingForm& StartPlaying(const QStringList& more = {}) {
    TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}, {}, {}, more));
    form.Timer1->setInterval(300);
    Listen("晨星聯播網");
    EXPECT_TRUE(PumpUntil([&] { return form.StatusText(0) == QStringLiteral("晨間新聞"); }));
    // The server's answers.
    PumpFor(300ms);
    return form;
  }

  void NextProgramme(TRecordingForm& form, const std::string& programme) {
    Services->Set([&](TServices& s) { s.ProgrammeReply = R"({"programName":")" + programme + R"("})"; });
    ASSERT_TRUE(PumpUntil([&] { return form.StatusText(0) == QString::fromStdString(programme); }));
    // Refreshes that bring the same title again, and the server's answers.
    PumpFor(700ms);
  }

  // Waits until the server has been asked to show this title.
  static bool WaitForNotice(const TNotificationServer& server, const QString& body) {
    return PumpUntil([&] {
      return std::any_of(server.Calls.begin(), server.Calls.end(),
                         [&](const desktop_bus::TNotifyCall& call) { return call.Body == body; });
    });
  }

  static QStringList Shown(const TNotificationServer& server) {
    QStringList shown;
    for (const desktop_bus::TNotifyCall& call : server.Calls) shown << call.Summary + '|' + call.Body;
    return shown;
  }

  static void Activate(TForm1& form) {
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(form.isActiveWindow());
  }
};

TEST_F(TitleNotifierTest, EachNewTitleOfAHiddenWindowReplacesTheNotificationBefore) {
  TNotificationServer server;
  ASSERT_TRUE(server.Registered);
  TRecordingForm& form = StartPlaying();
  form.hide();
  NextProgramme(form, "午間新聞");
  NextProgramme(form, "晚間新聞");

  // The station's own title, then its programme as the lookup brings it, then each new one;
  // a refresh that brings the same programme again shows nothing.
  EXPECT_EQ(Shown(server), (QStringList{"晨星聯播網|", "晨星聯播網|晨間新聞", "晨星聯播網|午間新聞",
                                        "晨星聯播網|晚間新聞"}));
  ASSERT_EQ(server.Calls.size(), 4u);
  EXPECT_EQ(server.Calls[0].ReplacesId, 0u);
  // The station and its programme come moments apart: the second call waits for the id that
  // the server gives the first.
  for (size_t i = 1; i < server.Calls.size(); ++i) EXPECT_EQ(server.Calls[i].ReplacesId, server.Ids[0]);
  EXPECT_EQ(server.Calls[0].AppIcon, "wavelark");
  EXPECT_EQ(server.Calls[0].Hints.value("desktop-entry"), "wavelark");
}

TEST_F(TitleNotifierTest, NoneWhileTheWindowIsActiveOneWhenItIsNot) {
  TNotificationServer server;
  TRecordingForm& form = StartPlaying();
  Activate(form);
  NextProgramme(form, "午間新聞");

  // Shown but another window active. The notices go out in order: once this one has come,
  // one for the title before would have come too.
  QWidget other;
  other.show();
  other.activateWindow();
  QApplication::setActiveWindow(&other);
  NextProgramme(form, "晚間新聞");
  ASSERT_TRUE(WaitForNotice(server, "晚間新聞")) << Shown(server).join(' ').toStdString();
  EXPECT_FALSE(Shown(server).contains("晨星聯播網|午間新聞")) << "the window showed it already";
}

TEST_F(TitleNotifierTest, MenuSwitchTurnsThemOffAndIsKeptInTheConfigurationFile) {
  TNotificationServer server;
  TRecordingForm& form = StartPlaying();
  QAction* notify = form.PopupMenu1->pmNotify;
  EXPECT_TRUE(notify->isChecked()) << "on when the file says nothing";
  EXPECT_EQ(notify->text(), "顯示通知");

  notify->trigger();
  EXPECT_FALSE(notify->isChecked());
  EXPECT_TRUE(ReadIni().contains("Notify=0"));
  form.hide();
  NextProgramme(form, "午間新聞");

  notify->trigger();
  EXPECT_TRUE(notify->isChecked());
  EXPECT_TRUE(ReadIni().contains("Notify=1"));
  NextProgramme(form, "晚間新聞");
  // In order, as above: this one come, the one switched off would be there before it.
  ASSERT_TRUE(WaitForNotice(server, "晚間新聞")) << Shown(server).join(' ').toStdString();
  EXPECT_FALSE(Shown(server).contains("晨星聯播網|午間新聞"));
}

TEST_F(TitleNotifierTest, SwitchIsReadAtStartUp) {
  for (const auto& [line, on] : std::vector<std::pair<QString, bool>>{
           {"Notify=0", false}, {"Notify=1", true}, {"Notify=", true}}) {
    WriteIni({"[Default]", line});
    EXPECT_EQ(CreateForm().PopupMenu1->pmNotify->isChecked(), on) << line.toStdString();
    Form.reset();
  }
}

TEST_F(TitleNotifierTest, TitleIsEscapedForAServerThatReadsMarkup) {
  TNotificationServer server({"body", "body-markup"});
  Services->Set([](TServices& s) { s.ProgrammeReply = R"({"programName":"Rock & <Roll>"})"; });
  TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88"}));
  form.hide();
  Listen("晨星聯播網");
  ASSERT_TRUE(PumpUntil([&] { return server.Calls.size() == 2; }));
  EXPECT_EQ(server.Calls[1].Body, "Rock &amp; &lt;Roll&gt;");
}

// A programme belongs to the channel it was asked for: after a channel with one, a channel
// without one never shows or notifies it, whether its answer came before the switch or after.
TEST_F(TitleNotifierTest, AChannelWithoutAProgrammeNeverShowsTheOneBefore) {
  TNotificationServer server;
  for (const bool lateAnswer : {false, true}) {
    SCOPED_TRACE(lateAnswer ? "answered after the switch" : "answered before the switch");
    Services->Set([&](TServices& s) {
      s.ProgrammeReplies = {{"88", R"({"programName":"午後音樂"})"}, {"156", "{}"}};
      s.ProgrammeDelay = lateAnswer ? 1s : 0ms;
    });
    TRecordingForm& form = StartWindow(IniWith({"晨星聯播網=88", "城市音樂台=156"}));
    form.Timer1->setInterval(300);
    form.hide();
    const size_t askedBefore = Services->ProgrammeIds().size();
    Listen("晨星聯播網");
    if (lateAnswer)
      ASSERT_TRUE(PumpUntil([&] { return Services->ProgrammeIds().size() > askedBefore; }));
    else
      ASSERT_TRUE(PumpUntil([&] { return form.StatusText(0) == QStringLiteral("午後音樂"); }));
    const qsizetype switchedAt = form.History(0).size();

    Listen("城市音樂台");
    // Every lookup asked so far answered, and three more of the second channel.
    const int answers = int(Services->ProgrammeIds().size()) + 3;
    ASSERT_TRUE(PumpUntil([&] { return Services->ProgrammeAnswers() >= answers; }));
    const QStringList shown = form.History(0).mid(switchedAt);
    EXPECT_FALSE(shown.contains(QStringLiteral("午後音樂"))) << shown.join('|').toStdString();
    EXPECT_FALSE(Shown(server).contains(QStringLiteral("城市音樂台|午後音樂"))) << Shown(server).join(' ').toStdString();
    form.tbStop->click();
    Form.reset();
  }
}

}  // namespace
