#include "platform/XdgAutorun.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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

// TryExec names the program as it is (a string, not a command line): a desktop leaves the
// entry alone once the program is gone instead of failing to start it at every login.
TEST_F(XdgAutorunTest, TryExecNamesTheProgramItself) {
  const struct {
    QString path;
    QString line;
  } cases[] = {
      {"/usr/bin/wavelark", "\nTryExec=/usr/bin/wavelark\n"},
      {"/home/user/My Programs/wavelark", "\nTryExec=/home/user/My Programs/wavelark\n"},
      {"/opt/100%/back\\slash", "\nTryExec=/opt/100%/back\\\\slash\n"},
  };
  TXdgAutorun autorun(Home());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    ASSERT_TRUE(autorun.WriteEntry(c.path));
    EXPECT_TRUE(EntryText().contains(c.line)) << EntryText().toStdString();
    EXPECT_EQ(autorun.ReadEntry(), c.path);
  }
}

// The entry as a desktop starts it: GLib's launcher (the one GNOME's session uses) runs the
// program at the path, with no arguments. The program here is a script that writes down how
// it was called. GLib refuses an entry whose path holds a "%": it checks the program's path
// before it turns "%%" back into "%".
TEST_F(XdgAutorunTest, ARealLauncherStartsTheProgramAtTheEntrysPath) {
  const QString folders[] = {
      "My Programs",
      "\"quoted\" and 'single'",
      "dollar$HOME back\\slash tick`",
      u"\u6536\u807D \u7A0B\u5F0F"_qs,
  };
  const QString record = FDir.filePath("launched");
  for (const QString& folder : folders) {
    SCOPED_TRACE(folder.toStdString());
    const QString program = FDir.filePath(folder + "/wave lark");
    ASSERT_TRUE(QDir().mkpath(FDir.filePath(folder)));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$WL_LAUNCH_RECORD.part\"\n"
                 "mv \"$WL_LAUNCH_RECORD.part\" \"$WL_LAUNCH_RECORD\"\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile::remove(record);

    TXdgAutorun autorun(Home());
    ASSERT_TRUE(autorun.WriteEntry(program));
    QProcess gio;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WL_LAUNCH_RECORD", record);
    gio.setProcessEnvironment(environment);
    gio.start("gio", {"launch", autorun.EntryPath()});
    ASSERT_TRUE(gio.waitForFinished(10000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();

    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(record) && !deadline.hasExpired()) QThread::msleep(20);
    QFile launched(record);
    ASSERT_TRUE(launched.open(QIODevice::ReadOnly)) << "the program never ran";
    EXPECT_EQ(QString::fromUtf8(launched.readAll()), program + "|0");
  }
}

}  // namespace
