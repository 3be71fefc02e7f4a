// A configuration write killed at any point leaves the old file or the new one, byte for
// byte, and whatever the killed writer left behind does not stop the next write. The writer
// is a child process, killed with SIGKILL at every system call of one write (stepped there
// under ptrace) and after random delays.
#include "core/IniFile.h"
#include "core/IniFileText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

namespace {

using TClock = std::chrono::steady_clock;

// Two thousand stations: a write takes long enough for random delays to land all over it.
QString StationsText() {
  QString text = QStringLiteral("[Radio]\r\n");
  for (int i = 0; i < 2000; ++i)
    text += QStringLiteral("\u98DB\u789F\u96FB\u53F0 %1=%1\r\n").arg(i);
  return text + QStringLiteral("[Default]\r\nhVolume=30\r\n");
}

// The write: a shorter value for a station halfway down, so that every byte after it moves
// and the file shrinks; a file that is part old, part new shows.
const QString kSection = QStringLiteral("Radio");
const QString kKey = QStringLiteral("\u98DB\u789F\u96FB\u53F0 1000");
const QString kValue = QStringLiteral("9");

struct TKillCase {
  const char* Name;
  QByteArray Old;      // the file before the write
  bool KeepsOriginal;  // the write converts the file, so the original must be kept first
};

const TKillCase kOwnEncoding{"a file in the program's own encoding", EncodeIniText(StationsText()),
                             false};
// The write first keeps the original beside it, then converts the file.
const TKillCase kOtherEncoding{"a file in UTF-8, converted by the write", StationsText().toUtf8(),
                               true};

// CI sets it: there a system that refuses tracing is a failure, not a reason to skip.
bool TracingRequired() { return !qEnvironmentVariableIsEmpty("WAVELARK_REQUIRE_PTRACE"); }

// The write under test; in a child process, which it ends: 0 when the write succeeded, 2
// when it threw. Reports "done" on `doneFd` first, when there is one.
[[noreturn]] void WriteAndExit(const QString& path, int doneFd) {
  int code = 0;
  try {
    TIniFile(path).WriteString(kSection, kKey, kValue);
  } catch (...) {
    code = 2;
  }
  if (doneFd >= 0 && ::write(doneFd, "d", 1) != 1)
    code = 2;
  ::_exit(code);
}

class IniFileKillTest : public ::testing::Test {
protected:
  QString PathOf(const QString& name) const { return FDir.filePath(name); }
  QByteArray Bytes(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void Put(const QByteArray& bytes, const QString& path) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // The old file back in place, without the original a conversion kept. Temporary files a
  // killed writer left stay, for the next write to cope with.
  void Reset(const TKillCase& c) {
    QFile::remove(FBackup);
    Put(c.Old, FPath);
  }

  // The file the write makes, made once on a copy.
  QByteArray NewBytes(const TKillCase& c) {
    const QString copy = PathOf(QStringLiteral("new.ini"));
    Put(c.Old, copy);
    WriteAndReadBack(copy);
    const QByteArray bytes = Bytes(copy);
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral(".bak"));
    return bytes;
  }

  void WriteAndReadBack(const QString& path) {
    TIniFile ini(path);
    ini.WriteString(kSection, kKey, kValue);
    EXPECT_EQ(ini.ReadString(kSection, kKey, {}), kValue);
  }

  // What a kill may leave: the old file or the new one; the original kept whole or not at
  // all, and kept whenever a conversion has touched the file, so that the user's bytes are
  // always somewhere; besides them only the writer's hidden temporary files. True for the
  // new file.
  bool ExpectOldOrNew(const TKillCase& c, const QByteArray& newBytes) {
    const QByteArray now = Bytes(FPath);
    EXPECT_TRUE(now == c.Old || now == newBytes) << "a file of " << now.size() << " bytes";
    if (QFile::exists(FBackup)) {
      const QByteArray kept = Bytes(FBackup);
      EXPECT_TRUE(kept == c.Old) << "the original is kept cut: " << kept.size() << " of "
                                 << c.Old.size() << " bytes";
    } else if (c.KeepsOriginal) {
      EXPECT_TRUE(now == c.Old) << "the file was converted without its original kept";
    }
    const QString tempPrefix = QStringLiteral(".wavelark.ini.");
    for (const QString& name : QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden)) {
      EXPECT_TRUE(name == QStringLiteral("wavelark.ini") || name == QStringLiteral("wavelark.ini.bak") ||
                  name.startsWith(tempPrefix))
          << qPrintable(name);
    }
    return now == newBytes;
  }

  // After all the kills, a write still works where they left their mess.
  void ExpectTheNextWriteWorks(const TKillCase& c, const QByteArray& newBytes) {
    Reset(c);
    WriteAndReadBack(FPath);
    EXPECT_EQ(Bytes(FPath), newBytes);
    if (c.KeepsOriginal) {
      EXPECT_TRUE(Bytes(FBackup) == c.Old) << "the original is not kept";
    }
  }

  // Kills one write at each of its system calls in turn, at the entry to the call and at
  // the return from it, until a write gets through whole. False where tracing is refused.
  bool KillAtEverySystemCall(const TKillCase& c);
  // As above; where tracing is refused the test is skipped, or fails where it must run (CI).
  void KillAtEverySystemCallWhereAllowed(const TKillCase& c) {
    if (KillAtEverySystemCall(c))
      return;
    if (TracingRequired())
      FAIL() << "this system lets no process trace another: the kills at every call did not run";
    GTEST_SKIP() << "this system lets no process trace another";
  }
  // Kills `rounds` writes after random delays of up to twice the time a write takes.
  void KillAfterRandomDelays(const TKillCase& c, int rounds);

  QTemporaryDir FDir;
  const QString FPath = PathOf(QStringLiteral("wavelark.ini"));
  const QString FBackup = PathOf(QStringLiteral("wavelark.ini.bak"));
};

enum class TTracedEnd { Killed, Finished, Untraceable };

// A writer stopped before its write, traced by this process.
pid_t StartTracedWriter(const QString& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      ::_exit(3);
    ::raise(SIGSTOP);
    WriteAndExit(path, -1);
  }
  return pid;
}

// Runs the traced writer to its `stops`-th system-call stop, at the entry to or the return
// from a call, and kills it there; Finished when the write ended first.
TTracedEnd KillAtStop(pid_t pid, int stops) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status))
    return TTracedEnd::Untraceable;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int seen = 0;
  int pending = 0;  // a signal that stopped the writer, handed on
  while (::ptrace(PTRACE_SYSCALL, pid, nullptr, pending) == 0) {
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the write failed";
      return TTracedEnd::Finished;
    }
    if (!WIFSTOPPED(status))
      break;
    pending = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pending = WSTOPSIG(status);
    } else if (++seen == stops) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return TTracedEnd::Killed;
    }
  }
  ADD_FAILURE() << "lost the traced writer";
  return TTracedEnd::Finished;
}

bool IniFileKillTest::KillAtEverySystemCall(const TKillCase& c) {
  SCOPED_TRACE(c.Name);
  const QByteArray newBytes = NewBytes(c);
  int stops = 0;
  for (TTracedEnd end = TTracedEnd::Killed; end == TTracedEnd::Killed && !HasFailure();) {
    Reset(c);
    end = KillAtStop(StartTracedWriter(FPath), ++stops);
    if (end == TTracedEnd::Untraceable)
      return false;
    const bool isNew = ExpectOldOrNew(c, newBytes);
    if (end == TTracedEnd::Finished) {
      EXPECT_TRUE(isNew) << "a finished write left the old file";
    }
  }
  RecordProperty(std::string(c.Name) + ": writers killed", stops - 1);
  ExpectTheNextWriteWorks(c, newBytes);
  return true;
}

// A writer that reports on `fds[1]` when it starts its write and when it has done it.
pid_t StartReportingWriter(const QString& path, const int fds[2]) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::write(fds[1], "s", 1) != 1)
      ::_exit(4);
    WriteAndExit(path, fds[1]);
  }
  return pid;
}

void IniFileKillTest::KillAfterRandomDelays(const TKillCase& c, int rounds) {
  SCOPED_TRACE(c.Name);
  const QByteArray newBytes = NewBytes(c);
  std::mt19937 random(20261213);
  // The time a write takes, learnt as the rounds go: longer while the kills keep landing
  // before the end, so that a busy machine still sees whole writes.
  double writeMicroseconds = 5000;
  int olds = 0;
  int news = 0;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    Reset(c);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = StartReportingWriter(FPath, fds);
    ::close(fds[1]);
    char report = 0;
    ASSERT_EQ(::read(fds[0], &report, 1), 1) << "the writer died before its write";
    const TClock::time_point started = TClock::now();
    const long delay =
        std::uniform_int_distribution<long>(0, static_cast<long>(2 * writeMicroseconds))(random);
    const timespec timeout{delay / 1000000, delay % 1000000 * 1000};
    pollfd done{fds[0], POLLIN, 0};
    const bool finished = ::ppoll(&done, 1, &timeout, nullptr) == 1 && ::read(fds[0], &report, 1) == 1;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "the write failed";
    if (finished) {
      const double took = std::chrono::duration<double, std::micro>(TClock::now() - started).count();
      writeMicroseconds = 0.8 * writeMicroseconds + 0.2 * took;
    } else {
      writeMicroseconds *= 1.05;
    }
    ++(ExpectOldOrNew(c, newBytes) ? news : olds);
  }
  RecordProperty(std::string(c.Name) + ": old files", olds);
  RecordProperty(std::string(c.Name) + ": new files", news);
  // Both ends seen: the kills really spread over the write.
  EXPECT_GT(olds, 0);
  EXPECT_GT(news, 0);
  ExpectTheNextWriteWorks(c, newBytes);
}

TEST_F(IniFileKillTest, AWriterKilledAtAnySystemCallLeavesTheOldFileOrTheNew) {
  KillAtEverySystemCallWhereAllowed(kOwnEncoding);
}

// The original was written straight under its own name: a kill while it was written left
// a cut copy, which every later conversion took for an older original and kept.
TEST_F(IniFileKillTest, AConversionKilledWhileKeepingTheOriginalLeavesNoCutCopy) {
  KillAtEverySystemCallWhereAllowed(kOtherEncoding);
}

TEST_F(IniFileKillTest, WritersKilledAfterRandomDelaysLeaveTheOldFileOrTheNew) {
  for (const TKillCase* c : {&kOwnEncoding, &kOtherEncoding})
    KillAfterRandomDelays(*c, 150);
}

}  // namespace
