#include "platform/XdgAutorun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class XdgAutorunTest : public ::testing::Test {
protected:
  QString Home() const { return FDir.path(); }
  QString Folder() const { return FDir.filePath("autostart"); }
  QString EntryText() const {
    QFile file(Folder() + "/WavelarkU.desktop");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir FDir;
};

TEST_F(XdgAutorunTest, EntryIsWrittenReadAndDeleted) {
  TXdgAutorun autorun(Home());
  EXPECT_EQ(autorun.ReadEntry(), "");
  ASSERT_TRUE(autorun.WriteEntry("/opt/wavelark/bin/wavelark"));  // the folder is made
  EXPECT_TRUE(EntryText().contains("\nExec=/opt/wavelark/bin/wavelark\n"));
  EXPECT_TRUE(EntryText().startsWith("[Desktop Entry]\n"));
  EXPECT_EQ(autorun.ReadEntry(), "/opt/wavelark/bin/wavelark");
  EXPECT_TRUE(autorun.DeleteEntry());
  EXPECT_EQ(autorun.ReadEntry(), "");
  EXPECT_FALSE(autorun.DeleteEntry());
}

TEST_F(XdgAutorunTest, WithoutRightsTheEntryReadsAbsentAndCannotChange) {
  TXdgAutorun autorun(Home());
  ASSERT_TRUE(autorun.WriteEntry("/usr/bin/wavelark"));
  ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0555), 0);

  EXPECT_EQ(autorun.ReadEntry(), "");
  EXPECT_FALSE(autorun.WriteEntry("/elsewhere/wavelark"));
  EXPECT_FALSE(autorun.DeleteEntry());
  EXPECT_TRUE(EntryText().contains("Exec=/usr/bin/wavelark\n"));

  ::chmod(QFile::encodeName(Folder()).constData(), 0755);
  EXPECT_EQ(autorun.ReadEntry(), "/usr/bin/wavelark");
}

TEST_F(XdgAutorunTest, HiddenEntryCountsAsDeleted) {
  ASSERT_TRUE(QDir().mkpath(Folder()));
  QFile file(Folder() + "/WavelarkU.desktop");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Desktop Entry]\nExec=/usr/bin/wavelark\nHidden=true\n");
  file.close();
  EXPECT_EQ(TXdgAutorun(Home()).ReadEntry(), "");
}

// Paths that need the desktop entry's quoting and escaping come back unchanged.
TEST_F(XdgAutorunTest, AwkwardPathsSurviveTheRoundTrip) {
  const QString paths[] = {
      "/home/user/My Programs/wavelark",
      "/opt/100%/wave$lark",
      "/opt/\"quoted\"/back\\slash",
      "/opt/tick`/semi;colon",
      u"/home/\u4F7F\u7528\u8005/\u6536\u807D/wavelark"_qs,
  };
  TXdgAutorun autorun(Home());
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(PathFromDesktopExec(DesktopExecFromPath(path)), path);
    ASSERT_TRUE(autorun.WriteEntry(path));
    EXPECT_EQ(autorun.ReadEntry(), path);
  }
  EXPECT_EQ(DesktopExecFromPath("/opt/My Programs/wl"), "\"/opt/My Programs/wl\"");
  EXPECT_EQ(DesktopExecFromPath("/opt/50%/wl"), "/opt/50%%/wl");
}

}  // namespace
