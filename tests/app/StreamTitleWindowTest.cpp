// Titles the stream carries, in the real window: a direct stream's Big5 ICY title and an HLS
// address's UTF-8 ID3 title in status panel 0 and the tray tip, following the stream as
// the title changes (the stand-in changes its titles every 3 s here).
#include "PlayingWindowTest.h"

namespace {

using namespace playing;

class StreamTitleWindowTest : public PlayingWindowTest {
 protected:
  static void SetUpTestSuite() {
    Standin = new standin_test::StandinProcess({"--title-seconds", "3"});
    MediaReady = Standin->Ready() && Standin->WaitForMedia();
  }

  // Waits until panel 0 shows one of the titles, then another of them; both are returned.
  QStringList TwoTitlesShown(TRecordingForm& form, const QStringList& titles) {
    QStringList shown;
    PumpUntil([&] {
      const QString text = form.StatusText(0);
      if (titles.contains(text) && (shown.isEmpty() || shown.back() != text)) {
        shown.append(text);
        EXPECT_TRUE(form.TrayTip().endsWith(text)) << form.TrayTip().toStdString();
      }
      return shown.size() >= 2;
    });
    return shown;
  }

  // Every text panel 0 was given after the listen: the station's name or one of its titles.
  static void ExpectOnlyNameAndTitles(const TRecordingForm& form, const QString& name, const QStringList& titles) {
    const QStringList history = form.History(0);
    for (qsizetype i = history.lastIndexOf(name); i >= 0 && i < history.size(); ++i)
      EXPECT_TRUE(history[i] == name || titles.contains(history[i])) << history[i].toStdString();
  }
};

TEST_F(StreamTitleWindowTest, Big5IcyTitleOfADirectStreamShowsAndChanges) {
  const QStringList titles = {QStringLiteral("晨間新聞 - 王小明"), QStringLiteral("午後的雨 - 林曉雯"),
                              QStringLiteral("城市夜色 - 陳大同")};
  const QString address = QString::fromStdString(Standin->Http() + "/stream/tone.mp3");
  TRecordingForm& form = StartWindow(IniWith({}, {QStringLiteral("測試 MP3=") + address}));
  Listen(QStringLiteral("測試 MP3"));

  const QStringList shown = TwoTitlesShown(form, titles);
  ASSERT_EQ(shown.size(), 2) << form.History(0).join(u'|').toStdString();
  ExpectOnlyNameAndTitles(form, QStringLiteral("測試 MP3"), titles);
}

TEST_F(StreamTitleWindowTest, Utf8Id3TitleOfAnHlsAddressShowsAndChanges) {
  const QStringList titles = {QStringLiteral("晨星新聞網 - 整點新聞"), QStringLiteral("生活 A 咖 - 午間訪談"),
                              QStringLiteral("交通快報 - 路況")};
  const QString address = QString::fromStdString(Standin->Http() + "/hls/88/live.m3u8");
  TRecordingForm& form = StartWindow(IniWith({}, {}, {QStringLiteral("晨星 HLS=") + address}));
  Listen(QStringLiteral("晨星 HLS"));

  const QStringList shown = TwoTitlesShown(form, titles);
  ASSERT_EQ(shown.size(), 2) << form.History(0).join(u'|').toStdString();
  // The programme lookup's answer, coming after a title, leaves the title in the panel.
  ASSERT_TRUE(PumpUntil([&] { return !Services->ProgrammeIds().empty(); }));
  form.doSomeThing(3);
  EXPECT_TRUE(titles.contains(form.StatusText(0))) << form.StatusText(0).toStdString();
}

// A portal channel shows its stream's title only while the programme lookup has no answer.
TEST_F(StreamTitleWindowTest, PortalChannelShowsTheTitleOnlyWithoutAProgramme) {
  const QStringList titles = {QStringLiteral("晨星新聞網 - 整點新聞"), QStringLiteral("生活 A 咖 - 午間訪談"),
                              QStringLiteral("交通快報 - 路況")};
  for (const bool programme : {false, true}) {
    SCOPED_TRACE(programme ? "with a programme" : "without a programme");
    Services->Set([&](TServices& s) { s.ProgrammeReply = programme ? R"({"programName":"晨間新聞"})" : "{}"; });
    TRecordingForm& form = StartWindow(IniWith({QStringLiteral("晨星聯播網=88")}));
    Listen(QStringLiteral("晨星聯播網"));
    if (!programme) {
      EXPECT_TRUE(PumpUntil([&] { return titles.contains(form.StatusText(0)); })) << form.StatusText(0).toStdString();
    } else {
      ASSERT_TRUE(PumpUntil([&] { return form.StatusText(0) == QStringLiteral("晨間新聞"); }));
      ASSERT_TRUE(WaitForMoreAudio(4.0));
      EXPECT_EQ(form.StatusText(0).toStdString(), "晨間新聞");
    }
    form.tbStop->click();
    Form.reset();
  }
}

// Refreshes whose reply names no programme leave the stream's title in the panel.
TEST_F(StreamTitleWindowTest, PortalChannelKeepsItsTitleAcrossRefreshesThatNameNothing) {
  const QStringList titles = {QStringLiteral("晨星新聞網 - 整點新聞"), QStringLiteral("生活 A 咖 - 午間訪談"),
                              QStringLiteral("交通快報 - 路況")};
  Services->Set([](TServices& s) { s.ProgrammeReply = "{}"; });
  TRecordingForm& form = StartWindow(IniWith({QStringLiteral("晨星聯播網=88")}));
  form.Timer1->setInterval(300);
  Listen(QStringLiteral("晨星聯播網"));
  ASSERT_TRUE(PumpUntil([&] { return titles.contains(form.StatusText(0)); })) << form.StatusText(0).toStdString();
  const qsizetype titleAt = form.History(0).size() - 1;

  const int answered = Services->ProgrammeAnswers();
  ASSERT_TRUE(PumpUntil([&] { return Services->ProgrammeAnswers() >= answered + 4; }));
  for (const QString& shown : form.History(0).mid(titleAt))
    EXPECT_TRUE(titles.contains(shown)) << "after a title, panel 0 showed \"" << shown.toStdString() << '"';
}

}  // namespace
