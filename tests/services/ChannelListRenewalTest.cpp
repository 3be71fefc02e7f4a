// The channel-list renewal: the configuration file before and after, a failed request or
// read that must leave it untouched, the window's own writes racing a renewal, and the
// completion call on the main thread once the file holds the new list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/syscall.h>

#include <cerrno>

#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "SyscallFault.h"
#include "core/AppError.h"
#include "core/IniFile.h"
#include "services/ChannelListFile.h"
#include "services/srcThreadReNewList.h"

namespace {

// The file as the program writes it: byte-order mark, then UTF-16LE.
QByteArray Utf16File(const QString& text) {
  // A byte-order mark, then each UTF-16 code unit low byte first. A character outside the BMP is
  // two QChars here, so it goes out as its surrogate pair.
  QByteArray bytes("\xFF\xFE", 2);
  for (QChar c : text) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

// Skips the two mark bytes without checking them and drops a trailing odd byte; it only makes
// failure messages readable.
QString Utf16Text(const QByteArray& bytes) {
  QString text;
  for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
    text += QChar(static_cast<char16_t>(static_cast<uchar>(bytes[i]) | static_cast<uchar>(bytes[i + 1]) << 8));
  return text;
}

// A missing or unreadable file reads as empty, which the `.bak` checks below rely on.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A fatal assertion here ends only this helper, not the calling test.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Titles and ids go in with no escaping, so a case can pass JSON escape sequences through as the
// raw text it wants in the reply. The closing `{}` follows the last comma to keep the array valid;
// it has no title or id, and the expected files show no line for it.
QByteArray ChannelReply(const QList<std::pair<QString, QString>>& channels) {
  QByteArray json = R"({"result":[)";
  for (const auto& [title, id] : channels) {
    json += R"({"channel_title":")" + title.toUtf8() + R"(","channel_type":"radio","channel_id":")" +
            id.toUtf8() + R"(","order":1},)";
  }
  json += "{}]}";
  return json;
}

// The portal, answering the channel-list request with a fixed reply.
class TPortal {
 public:
  // `FServer` is declared before `FBase`, so it exists when its address is passed to `FBase`,
  // which points WAVELARK_PORTAL at it for the portal's lifetime.
  explicit TPortal(QByteArray reply, QByteArray status = "200 OK")
      : FServer([reply, status](const QByteArray&) { return HttpReply(status, reply); }),
        FBase("WAVELARK_PORTAL", FServer.BaseAddress()) {}
  explicit TPortal(TLoopbackServer::THandler handler)
      : FServer(std::move(handler)), FBase("WAVELARK_PORTAL", FServer.BaseAddress()) {}

 private:
  TLoopbackServer FServer;
  TScopedEnv FBase;
};

// The expected section holds one key per channel, title as key and id as value, in the reply's
// order.
const QByteArray TwoChannels = ChannelReply({{"飛碟聯播網", "232"}, {"KISS RADIO", "88"}});
const QString TwoChannelLines = QStringLiteral("[Radio]\r\n飛碟聯播網=232\r\nKISS RADIO=88\r\n");

// The cases show what a successful renewal writes. Comments and text before the first section go.
// Keys and values are trimmed, and only the first `=` splits a line, so "k = a=b" becomes "k=a=b".
// Sections end with a blank line. The first [Radio] in any case or spacing is replaced by a new
// one written last.
TEST(ChannelListRenewal, RewritesTheFileWithTheNewRadioSectionLast) {
  const struct {
    const char* name;
    std::optional<QByteArray> before;  // none: no file yet
    QByteArray reply;
    QString after;
  } cases[] = {
      {"comments, blank lines and text before the first section go; keys are trimmed",
       Utf16File("stray text\r\n; about\r\n\r\n[OtherRadio]\r\n  Jazz FM  =  http://j/1  \r\n"
                 "; note\r\n\r\n\tloose line  \r\n[Default]\r\nW&H= 640,480\r\nk = a=b\r\n"),
       TwoChannels,
       "[OtherRadio]\r\nJazz FM=http://j/1\r\nloose line\r\n\r\n[Default]\r\nW&H=640,480\r\n"
       "k=a=b\r\n\r\n" + TwoChannelLines},
      {"a Radio section that stood first ends up last",
       Utf16File("[Radio]\r\nOld=1\r\n[Favorites]\r\n1=Old\r\n"), TwoChannels,
       "[Favorites]\r\n1=Old\r\n\r\n" + TwoChannelLines},
      {"the first Radio in any letter case goes, a second one stays",
       Utf16File("[ radio ]\r\nOld=1\r\n[AppleHLS]\r\nH=http://h\r\n[RADIO]\r\nAlso=2\r\n"),
       TwoChannels, "[AppleHLS]\r\nH=http://h\r\n\r\n[RADIO]\r\nAlso=2\r\n\r\n" + TwoChannelLines},
      {"any line ends, empty sections and no final line end",
       Utf16File("[A]\rx=1\n[Empty]\r\n[B]\ny=2"), TwoChannels,
       "[A]\r\nx=1\r\n\r\n[Empty]\r\n\r\n[B]\r\ny=2\r\n\r\n" + TwoChannelLines},
      {"a missing file is created", std::nullopt, TwoChannels, TwoChannelLines},
      {"a file of nothing but comments", Utf16File("; only\r\n\r\n"), TwoChannels, TwoChannelLines},
      {"titles and ids as received: duplicates, '=' and JSON escapes",
       Utf16File("[Default]\r\nhVolume=30\r\n"),
       ChannelReply({{"Dup", "1"}, {"Dup", "2"}, {"A=B", "3"}, {R"(C\/D \"x\")", R"(4\u0026)"}}),
       "[Default]\r\nhVolume=30\r\n\r\n[Radio]\r\nDup=1\r\nDup=2\r\nA=B=3\r\n"
       R"(C\/D \"x\"=4\u0026)" "\r\n"},
      {"a reply without channels leaves an empty section",
       Utf16File("[Radio]\r\nOld=1\r\n[Default]\r\nhVolume=30\r\n"), "<html>maintenance</html>",
       "[Default]\r\nhVolume=30\r\n\r\n[Radio]\r\n"},
      {"a UTF-8 file an editor saved is kept readable",
       QByteArray("[OtherRadio]\r\n古典=http://c/1\r\n"), TwoChannels,
       "[OtherRadio]\r\n古典=http://c/1\r\n\r\n" + TwoChannelLines},
      {"a UTF-16LE file saved without byte-order mark is kept readable",
       Utf16File("[OtherRadio]\r\n古典=http://c/1\r\n").mid(2), TwoChannels,
       "[OtherRadio]\r\n古典=http://c/1\r\n\r\n" + TwoChannelLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    const QString path = folder.filePath("wavelark.ini");
    if (c.before) WriteBytes(path, *c.before);
    TPortal portal(c.reply);
    // Renew works synchronously and returns whether the file was rewritten.
    EXPECT_TRUE(TThreadReNewList::Renew(path));
    const QByteArray after = ReadBytes(path);
    EXPECT_EQ(after, Utf16File(c.after)) << "the file now holds:\n" << Utf16Text(after).toStdString();
    // A file in another encoding was converted: the original stays beside it.
    const bool converted = c.before && !c.before->startsWith("\xFF\xFE");
    // The backup must hold the original bytes exactly, and no backup may appear for a file already
    // in the program's format.
    EXPECT_EQ(ReadBytes(path + ".bak"), converted ? *c.before : QByteArray());
    EXPECT_EQ(QFile::exists(path + ".bak"), converted);
  }
}

TEST(ChannelListRenewal, AFailedRequestLeavesTheFileByteForByte) {
  const QByteArray before =
      Utf16File("; mine\r\n[Radio]\r\n Old = 1 \r\n\r\n[Default]\r\nhVolume=30");
  const struct {
    const char* name;
    std::optional<QByteArray> status;  // none: nobody listens
  } cases[] = {{"error status", "503 Service Unavailable"},
               {"not found", "404 Not Found"},
               {"refused", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    const QString path = folder.filePath("wavelark.ini");
    WriteBytes(path, before);
    std::optional<TPortal> portal;
    std::optional<TScopedEnv> nobody;
    if (c.status) portal.emplace(TwoChannels, *c.status);
    else nobody.emplace("WAVELARK_PORTAL", QStringLiteral("http://127.0.0.1:1"));
    EXPECT_FALSE(TThreadReNewList::Renew(path));
    // Byte for byte, including the comment and spacing that a successful renewal would have
    // dropped.
    EXPECT_EQ(ReadBytes(path), before);
  }
}

// Each case pairs a system call with an error number. Reading the file must then throw
// EIniFileError and leave the file as it was.
TEST(ChannelListRenewal, AFileThatCannotBeReadEndsTheRenewalUntouched) {
  const QByteArray before = Utf16File(
      "[OtherRadio]\r\nJazz=http://j/1\r\n[Radio]\r\nOld=1\r\n[Default]\r\nhVolume=30\r\n");
  const struct {
    const char* name;
    long syscallNumber;
    int error;
  } cases[] = {{"an I/O error while reading", SYS_read, EIO},
               {"too many open files", SYS_openat, EMFILE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    const QString path = folder.filePath("wavelark.ini");
    WriteBytes(path, before);
    bool failed = false;
    ASSERT_TRUE(RunWithFailingSyscall(c.syscallNumber, c.error, [&] {
      try {
        // Called directly with a ready list, so no request is made and only the file handling
        // meets the failing call.
        RenewChannelListFile(path, {{"飛碟聯播網", "232"}});
      } catch (const EIniFileError&) {
        failed = true;
      }
    }));
    EXPECT_TRUE(failed);
    const QByteArray after = ReadBytes(path);
    EXPECT_EQ(after, before) << "the file now holds:\n" << Utf16Text(after).toStdString();
  }
}

// The window writes 120 Favorites keys through its own TIniFile while five renewals rewrite the
// same file. Every key and the new Radio section must survive.
TEST(ChannelListRenewal, RacingTheWindowsOwnWritesLosesNeither) {
  QTemporaryDir folder;
  const QString path = folder.filePath("wavelark.ini");
  WriteBytes(path, Utf16File("[Radio]\r\nOld=1\r\n[Favorites]\r\n"));
  constexpr int Writes = 120;
  std::atomic<int> written{0};
  std::mutex lock;
  std::condition_variable progress;
  // The first reply waits until the window is busy writing, so the renewals land among its
  // writes rather than before them.
  TPortal portal([&](const QByteArray&) {
    std::unique_lock<std::mutex> hold(lock);
    // Bounded at 20 s so a stalled writer cannot hang the test; once 20 writes are counted, later
    // requests pass at once.
    progress.wait_for(hold, std::chrono::seconds(20), [&] { return written >= 20; });
    return HttpReply("200 OK", TwoChannels);
  });

  std::thread window([&] {
    TIniFile ini(path);
    for (int i = 0; i < Writes; ++i) {
      ini.WriteString("Favorites", QString::number(i), QStringLiteral("站台 %1").arg(i));
      {
        // The count changes under the same lock the waiting reply holds, so its check cannot miss
        // the change before the notify.
        std::lock_guard<std::mutex> hold(lock);
        ++written;
      }
      progress.notify_all();
    }
  });
  int renewed = 0;
  // Five renewals run one after another on the test thread while the window keeps writing.
  for (int round = 0; round < 5; ++round) renewed += TThreadReNewList::Renew(path) ? 1 : 0;
  window.join();

  EXPECT_EQ(renewed, 5);
  const TIniFile ini(path);
  for (int i = 0; i < Writes; ++i)
    EXPECT_EQ(ini.ReadString("Favorites", QString::number(i), "lost"), QStringLiteral("站台 %1").arg(i));
  EXPECT_EQ(ini.ReadSection("Radio"), (QStringList{"飛碟聯播網", "KISS RADIO"}));
}

// The window's side of a renewal: an application object whose thread is the main thread.
class ChannelListRenewalStart : public ::testing::Test {
 protected:
  void WaitFor(QEventLoop& loop) {
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a bound, not a measurement
    loop.exec();
  }

  // QCoreApplication keeps a reference to argc, so these members are declared before `FApp` and
  // outlive it. `FName` holds "test_services" and its terminating zero in 14 bytes.
  int FArgc = 1;
  char FName[14] = "test_services";
  char* FArgv[2] = {FName, nullptr};
  // Built in the fixture, the application makes the test thread its main thread.
  QCoreApplication FApp{FArgc, FArgv};
  QTemporaryDir FFolder;
  // `FFolder` is declared first, so it exists when the path is taken from it.
  const QString FPath = FFolder.filePath("wavelark.ini");
};

TEST_F(ChannelListRenewalStart, CompletionRunsOnTheMainThreadAfterTheRewrite) {
  WriteBytes(FPath, Utf16File("[Radio]\r\nOld=1\r\n"));
  TPortal portal(TwoChannels);

  QEventLoop loop;
  int calls = 0;
  bool onMainThread = false;
  QByteArray fileWhenCalled;
  TThreadReNewList::Start(FPath, [&] {
    ++calls;
    onMainThread = QThread::currentThread() == FApp.thread();
    // Reading the file inside the callback shows the rewrite had finished before the call.
    fileWhenCalled = ReadBytes(FPath);
    loop.quit();
  });
  WaitFor(loop);

  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(fileWhenCalled, Utf16File(TwoChannelLines));
}

// Notes on which thread it goes away, and ends the wait.
struct TReleaseProbe {
  QEventLoop* loop;
  bool* releasedOnMainThread;
  ~TReleaseProbe() {
    *releasedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    loop->quit();
  }
};

TEST_F(ChannelListRenewalStart, AFailedRenewalNeverCallsBackAndLetsGoOnTheMainThread) {
  const QByteArray before = Utf16File("[Radio]\r\nOld=1\r\n");
  WriteBytes(FPath, before);
  TPortal portal(TwoChannels, "500 Internal Server Error");

  QEventLoop loop;
  int calls = 0;
  bool releasedOnMainThread = false;
  auto probe = std::make_shared<TReleaseProbe>(TReleaseProbe{&loop, &releasedOnMainThread});
  // The callback captures a copy of the shared pointer, keeping the probe alive for as long as the
  // callback exists.
  TThreadReNewList::Start(FPath, [probe, &calls] { ++calls; });
  probe.reset();  // the callback holds the last reference now
  WaitFor(loop);

  // The callback was never called, yet it must still be destroyed on the main thread, and the 500
  // reply must leave the file unchanged.
  EXPECT_TRUE(releasedOnMainThread);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ReadBytes(FPath), before);
}

}  // namespace
