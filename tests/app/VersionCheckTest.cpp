// The version check: reading the released version, the ordinal comparison, the outcomes from
// the menu and at start-up, the download page, and the about box.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUrl>

#include "UserInput.h"
#include "WindowTestSupport.h"
#include "app/VersionCheck.h"
#include "core/AppError.h"

namespace {

// The caption the window keeps while no newer release is known; the start-up check appends "*" to
// it when the endpoint reports a later version, as the table of replies below expects.
const QString kProduct = QStringLiteral("Wavelark U6.00");
// Only compared with the URL the fake shell records as opened, so nothing has to listen on it.
const QString kDownloadPage = QStringLiteral("http://127.0.0.1:1/get-it");

// A loopback port with nothing listening: the request is refused at once.
QString UnreachableAddress() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 from the value-initialisation, so bind asks the kernel for any free loopback
  // port and getsockname then reads back which one it gave.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  // The socket is closed without listen ever being called, so a request to this port finds no
  // listener and is refused.
  return QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));
}

}  // namespace

// Each call is CompareVersions(running, released), the outcome seen from the running version.
TEST(VersionCompare, PartsOfDigitsCompareAsNumbersOthersAsText) {
  struct TCase {
    const char* released;
    TVersionOutcome outcome;
  };
  const TCase cases[] = {
      {"6.00", TVersionOutcome::voUpToDate},
      {"6.10", TVersionOutcome::voReleaseAvailable},
      {"7.00", TVersionOutcome::voReleaseAvailable},
      {"6.00a", TVersionOutcome::voReleaseAvailable},  // the shorter text first
      {"10.00", TVersionOutcome::voReleaseAvailable},   // ten is more than six
      {"06.01", TVersionOutcome::voReleaseAvailable},
      {"6.00.1", TVersionOutcome::voReleaseAvailable},
      {"6.0", TVersionOutcome::voUpToDate},
      {"6", TVersionOutcome::voUpToDate},
      {"6.000", TVersionOutcome::voUpToDate},
      {"5.90", TVersionOutcome::voNewerThanReleased},
      {"5.99999999999999999999", TVersionOutcome::voNewerThanReleased},  // wider than any integer
      {"", TVersionOutcome::voNewerThanReleased},
      {"<html><body>Not", TVersionOutcome::voReleaseAvailable},  // no version: its text decides
      {"\xEF\xBC\x96.00", TVersionOutcome::voReleaseAvailable},  // a full-width 6 is no 6
  };
  // Against a running "6.00": "10.00" wins because 10 > 6 as numbers although "1" sorts before "6"
  // as text, and "6.000" ties because 000 and 00 are both zero.
  for (const TCase& c : cases) {
    // Names the released text in a failure report, which the loop otherwise gives for no case in
    // particular.
    SCOPED_TRACE(c.released);
    EXPECT_EQ(CompareVersions("6.00", QString::fromUtf8(c.released)), c.outcome);
  }
  // Letter case is significant: "B" comes before "b".
  EXPECT_EQ(CompareVersions("6.00b", "6.00B"), TVersionOutcome::voNewerThanReleased);
  // Parts compare in turn: a later part matters only when the earlier ones are equal.
  EXPECT_EQ(CompareVersions("10.00", "6.10"), TVersionOutcome::voNewerThanReleased);
  // As numbers 10 > 9, so the running "6.10" is newer; a comparison of the texts would have put
  // "6.9" ahead.
  EXPECT_EQ(CompareVersions("6.10", "6.9"), TVersionOutcome::voNewerThanReleased);
}

// The field is trimmed and ends at the first space as well as the first comma, and quotes keep a
// comma inside it; a leading comma gives an empty field, which is no error.
TEST(VersionReply, FirstCommaTextFieldIsTheReleasedVersion) {
  struct TCase {
    const char* reply;
    const char* released;  // nullptr: no field at all
  };
  const TCase cases[] = {
      {"6.10,x", "6.10"},
      {"  7.00 , later", "7.00"},
      {"6.00\r\n", "6.00"},
      {"\"6.1,0\",x", "6.1,0"},
      {"6.00 beta", "6.00"},
      {"<html><body>Not found</body></html>", "<html><body>Not"},
      {",6.00", ""},
      {"", nullptr},
      {" \r\n\t", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.reply);
    if (c.released) {
      EXPECT_EQ(ReleasedVersion(QString::fromUtf8(c.reply)), QString::fromUtf8(c.released));
    } else {
      // An empty or whitespace-only reply has no field at all, so ReleasedVersion must throw
      // EAppError with the list-index message; returning instead is reported by ADD_FAILURE.
      try {
        ReleasedVersion(QString::fromUtf8(c.reply));
        ADD_FAILURE() << "no error";
      } catch (const EAppError& error) {
        EXPECT_EQ(error.Message(), "List index out of bounds (0)");
      }
    }
  }
}

// One endpoint answer, with what the menu check must show for it and the caption the start-up
// check must leave.
struct TReplyCase {
  const char* name;
  int status;  // 0: nothing listens
  QString body;
  TFakeDialogs::TKind menuKind;
  QString menuText;  // a failure's: how it begins, its reason following
  QString caption;   // at start-up, where nothing is ever shown
};

// The opening of the error for a failed connection, which both the 500 status and the refused port
// produce; its reason in the middle varies, so only this start and the closing sentence are fixed.
const QString kUnreachable = QStringLiteral("無法連線到版本檢查伺服器：");

// Only "6.10,x" adds "*" to the start-up caption; every other answer, failures included, keeps
// kProduct.
const TReplyCase kReplies[] = {
    {"up to date", 200, "6.00", TFakeDialogs::TKind::Box, "目前軟體為最新版本!", kProduct},
    {"release available", 200, "6.10,x", TFakeDialogs::TKind::YesNo,
     "目前版本為6.00，最新版為6.10是否進行下載?", kProduct + "*"},
    {"newer than released", 200, "5.90", TFakeDialogs::TKind::Box, "目前使用的版本比釋出版新!!",
     kProduct},
    {"empty reply", 200, "", TFakeDialogs::TKind::Error,
     "版本檢查伺服器的回覆中沒有版本號碼，請稍後再試一次。", kProduct},
    {"error status", 500, "6.10", TFakeDialogs::TKind::Error, kUnreachable, kProduct},
    {"no network", 0, "", TFakeDialogs::TKind::Error, kUnreachable, kProduct},
};

using VersionCheckTest = WindowTest;

// Each pass builds a fresh window, lets its own start-up check finish on "6.00", then changes the
// answer and asks through Ctrl+K from the focused combo box.
TEST_F(VersionCheckTest, VersionCheckFromTheMenu) {
  for (const TReplyCase& c : kReplies) {
    SCOPED_TRACE(c.name);
    TVersionEndpoint::Instance().Answer(200, "6.00");
    TForm1& form = CreateForm();
    // Waiting here first means the answer set next can only reach the menu's check, not the
    // start-up one.
    ASSERT_TRUE(user::WaitFor([&] { return form.StartUpVersionCheckDone(); }));
    TVersionEndpoint::Instance().Answer(c.status, c.body);
    // The no-network case points the check at a refused port; the address is restored at the end
    // of the pass.
    if (c.status == 0) qputenv("WAVELARK_VERSIONCHECK", UnreachableAddress().toUtf8());
    // Cleared so that only the dialog of this pass's menu check is counted.
    Platform.FakeDialogs.Calls.clear();

    user::Focus(form, form.ComboBox1);
    user::Key(form, Qt::Key_K, Qt::ControlModifier);
    // The answer is shown once the request is done, off the main thread.
    ASSERT_TRUE(user::WaitFor([&] { return !Platform.FakeDialogs.Calls.isEmpty(); }));
    // One more turn of the event loop gives a second dialog the chance to appear before the count
    // is required to be exactly one.
    QCoreApplication::processEvents();
    ASSERT_EQ(Platform.FakeDialogs.Calls.size(), 1);
    const TFakeDialogs::TCall shown = Platform.FakeDialogs.Calls.front();
    EXPECT_EQ(shown.Kind, c.menuKind);
    if (c.menuText == kUnreachable) {
      // In Chinese, with what went wrong and what to do.
      EXPECT_TRUE(shown.Text.startsWith(kUnreachable)) << shown.Text.toStdString();
      // Ten characters more than the opening is the least taken as proof that a reason was
      // inserted.
      EXPECT_GT(shown.Text.size(), kUnreachable.size() + 10) << "the reason follows";
      EXPECT_TRUE(shown.Text.endsWith(QStringLiteral("請確認網路連線後再試一次。")));
    } else {
      EXPECT_EQ(shown.Text, c.menuText);
    }
    EXPECT_EQ(form.windowTitle(), kProduct) << "the menu leaves the caption";
    EXPECT_TRUE(Platform.FakeShell.Opened.isEmpty()) << "answering No opens nothing";
    // Restored on every pass so that the next case, and the next test, reach the endpoint again.
    qputenv("WAVELARK_VERSIONCHECK", TVersionEndpoint::Instance().BaseAddress().toUtf8());
  }
}

// Silent whatever the answer, an offline start included: only the caption may change.
TEST_F(VersionCheckTest, VersionCheckAtStartUp) {
  // The answer is set before the window exists, so the window's own start-up check is the one that
  // gets it.
  for (const TReplyCase& c : kReplies) {
    SCOPED_TRACE(c.name);
    TVersionEndpoint::Instance().Answer(c.status, c.body);
    if (c.status == 0) qputenv("WAVELARK_VERSIONCHECK", UnreachableAddress().toUtf8());
    Platform.FakeDialogs.Calls.clear();

    TForm1& form = CreateForm();
    ASSERT_TRUE(user::WaitFor([&] { return form.StartUpVersionCheckDone(); }));
    // Lets any dialog the finished check queued for the main thread be delivered before the fake's
    // calls are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Platform.FakeDialogs.Calls.isEmpty()) << "silent";
    EXPECT_EQ(form.windowTitle(), c.caption);
    // The program runs on.
    EXPECT_EQ(Platform.FakeHotKey.Keys.size(), 1u);
    qputenv("WAVELARK_VERSIONCHECK", TVersionEndpoint::Instance().BaseAddress().toUtf8());
  }
}

// The fake answers No and then Yes: the first check must open nothing, the second the page named
// by WAVELARK_DOWNLOADPAGE.
TEST_F(VersionCheckTest, AnsweringYesOpensTheDownloadPage) {
  qputenv("WAVELARK_DOWNLOADPAGE", kDownloadPage.toUtf8());
  TForm1& form = CreateForm();
  ASSERT_TRUE(user::WaitFor([&] { return form.StartUpVersionCheckDone(); }));
  // Answer also sets the request count back to 0, so the count checked below holds only the two
  // menu checks.
  TVersionEndpoint::Instance().Answer(200, "7.00");

  Platform.FakeDialogs.YesNoAnswers << false << true;
  // Waits until the fake has shown the Yes/No question `times` times in all.
  const auto asked = [&](qsizetype times) {
    return user::WaitFor([&] { return Platform.FakeDialogs.Texts(TFakeDialogs::TKind::YesNo).size() == times; });
  };
  form.PopupMenu1->pmCheckVersion->trigger();
  ASSERT_TRUE(asked(1));
  EXPECT_TRUE(Platform.FakeShell.Opened.isEmpty());
  form.PopupMenu1->pmCheckVersion->trigger();
  ASSERT_TRUE(asked(2));
  EXPECT_EQ(Platform.FakeShell.Opened, QList<QUrl>{QUrl(kDownloadPage)});
  EXPECT_EQ(TVersionEndpoint::Instance().Requests(), 2) << "each check asks anew";
  // Unset so that later tests fall back to the program's own download page.
  qunsetenv("WAVELARK_DOWNLOADPAGE");
}

TEST_F(VersionCheckTest, StartUpVersionCheckDoesNotHoldTheWindow) {
  TVersionEndpoint::Instance().Answer(200, "7.00");
  TVersionEndpoint::Instance().Hold(true);
  TForm1& form = CreateForm();
  EXPECT_FALSE(form.StartUpVersionCheckDone()) << "the window was made before the reply came";
  // Waiting for the request to reach the endpoint shows the check is really pending, held there,
  // while the window is shown.
  ASSERT_TRUE(user::WaitFor([] { return TVersionEndpoint::Instance().Requests() == 1; }));
  form.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), kProduct);

  // Released, the held request gets "7.00", and the caption takes the "*" only then.
  TVersionEndpoint::Instance().Hold(false);
  ASSERT_TRUE(user::WaitFor([&] { return form.StartUpVersionCheckDone(); }));
  EXPECT_EQ(form.windowTitle(), kProduct + "*");
}

// Each line is padded with ideographic spaces (U+3000) and ends in two CRs; it must be the only
// plain box shown, so the silent start-up check adds none.
TEST_F(VersionCheckTest, AboutBoxText) {
  const QString expected = QString::fromUtf16(
      u"\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000Wavelark U6.00   \r\r"
      u"\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000Wavelark U 開發團隊   \r\r"
      u"\u3000\u3000\u3000\u3000\u3000\u3000\u3000 \u3000wavelark@example.org  \r\r");
  TForm1& form = CreateForm();
  form.PopupMenu1->mAbout->trigger();
  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Box), QStringList{expected});
}
