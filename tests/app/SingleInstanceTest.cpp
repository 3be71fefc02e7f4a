// One window per user, in one process: the first claim listens on a socket only the user can
// reach, a later claim hands its argument over and is told it was taken, and a socket left by
// a copy that crashed is taken over.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include "UserInput.h"
#include "WindowTestSupport.h"
#include "app/SingleInstance.h"

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(FFolder.isValid());
  }
  QString SocketPath() const { return FFolder.filePath("wavelark.socket"); }

  // Claims from another thread, as another process would, while this one serves.
  TSingleInstance::TRole ClaimElsewhere(const QString& argument) {
    std::atomic<bool> done{false};
    TSingleInstance::TRole role{};
    std::thread other([&] {
      TSingleInstance second(SocketPath());
      role = second.Claim(argument);
      done = true;
    });
    EXPECT_TRUE(user::WaitFor([&] { return done.load(); }));
    other.join();
    return role;
  }

 private:
  QTemporaryDir FFolder;
};

TEST_F(SingleInstanceTest, ALaterClaimHandsItsArgumentToTheFirstWhichAloneMayBeReached) {
  TSingleInstance first(SocketPath());
  QStringList taken;
  first.SetOnArgument([&](const QString& argument) { taken << argument; });
  ASSERT_EQ(first.Claim("ignored"), TSingleInstance::TRole::First) << first.Error().toStdString();
  struct stat status {};
  ASSERT_EQ(stat(SocketPath().toLocal8Bit().constData(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  EXPECT_EQ(ClaimElsewhere("http://127.0.0.1:9/a.mp3"), TSingleInstance::TRole::HandedOver);
  EXPECT_EQ(ClaimElsewhere(""), TSingleInstance::TRole::HandedOver);
  EXPECT_EQ(ClaimElsewhere("/tmp/電台 清單.m3u"), TSingleInstance::TRole::HandedOver);
  ASSERT_TRUE(user::WaitFor([&] { return taken.size() == 3; }));
  EXPECT_EQ(taken, QStringList({"http://127.0.0.1:9/a.mp3", "", "/tmp/電台 清單.m3u"}));
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedCopyIsTakenOver) {
  // Bound and never listened on, as a killed copy leaves it: connections are refused.
  const int leftOver = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, SocketPath().toLocal8Bit().constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(leftOver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(leftOver);
  ASSERT_TRUE(QFileInfo::exists(SocketPath()));

  TSingleInstance next(SocketPath());
  EXPECT_EQ(next.Claim({}), TSingleInstance::TRole::First) << next.Error().toStdString();
  EXPECT_EQ(ClaimElsewhere("x"), TSingleInstance::TRole::HandedOver);
}

}  // namespace
