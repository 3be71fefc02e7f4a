/*
 * Checks which configuration file the program uses: the file beside the executable, or a per-user
 * file under a configuration home. Each test works inside its own temporary directory. The
 * fixture's helpers build paths, write and read files and change modes, and each case sets up
 * folders, modes and desktop entries before calling ChooseConfigFile, SettleConfigFile,
 * PreparePerUserConfig or LicenceFileFor. Folder modes are put back to 0755 after use so later
 * cases and the removal of the temporary directory can write there. A separate test reruns the
 * fixture as an unprivileged user when the process runs as root, because root ignores mode bits.
 */
#include "platform/ConfigLocation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/LicenseText.h"

namespace {

class ConfigLocationTest : public ::testing::Test {
protected:
  // Every path is resolved inside FDir, so each file a test makes is removed along with the
  // temporary directory.
  QString Path(const QString& name) const { return FDir.filePath(name); }
  QString ConfigHome() const { return Path("config"); }
  // The per-user file expected whenever the beside file is turned down:
  // config/WavelarkU/wavelark.ini under the temporary directory.
  QString PerUser() const { return ConfigHome() + "/WavelarkU/wavelark.ini"; }

  static void Write(const QString& path, const QByteArray& bytes) {
    // Missing parent folders are made first. A failed ASSERT here returns only from this helper,
    // not from the calling test.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  static std::string Read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as "(missing)", so comparing a missing file with an empty
    // one fails instead of matching two empty strings.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "(missing)";
  }
  static void ChangeMode(const QString& path, mode_t mode) {
    // The name goes through QFile::encodeName so that paths with non-ASCII characters reach chmod
    // in the file system's encoding.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
  }

  QTemporaryDir FDir;
};

TEST_F(ConfigLocationTest, BesideTheExecutableOnlyInAWritableFolderThatIsNoInstalledPrefix) {
  struct TCase {
    const char* name;
    const char* exeDir;
    bool withDesktopEntry;  // <exeDir>/../share/applications/wavelark.desktop
    mode_t mode;
    // True when the beside path must be rejected and PerUser() expected instead.
    bool perUser;
    // The mode bits let others write where the owner may not: only access() tells, and it
    // lets root write anywhere, so the case holds for an unprivileged user only.
    bool unprivilegedOnly = false;
  };
  // For example, "prefix/bin" with prefix/share/applications/wavelark.desktop counts as an
  // installed prefix even though it is writable, so it goes per-user. "prefix/libexec" has the
  // same entry but is not named bin, so it stays beside.
  const TCase cases[] = {
      {"a folder of its own", "portable", false, 0755, false},
      {"a build folder named bin", "build/bin", false, 0755, false},
      {"a folder without write permission", "readonly", false, 0555, true},
      {"an installed prefix the user may write", "prefix/bin", true, 0755, true},
      {"an installed prefix without write permission", "usr/bin", true, 0555, true},
      {"an entry beside a folder not named bin", "prefix/libexec", true, 0755, false},
      {"a folder others may write but not its owner", "others", false, 0577, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Root passes the access check in the last case, so that case is left to the unprivileged
    // rerun.
    if (c.unprivilegedOnly && ::geteuid() == 0) continue;
    const QString exeDir = Path(c.exeDir);
    ASSERT_TRUE(QDir().mkpath(exeDir));
    if (c.withDesktopEntry)
      Write(exeDir + "/../share/applications/wavelark.desktop", "[Desktop Entry]\n");
    // The mode is set only after the desktop entry is written, so the set-up itself never meets a
    // read-only folder.
    ChangeMode(exeDir, c.mode);
    const QString beside = exeDir + "/wavelark.ini";
    EXPECT_EQ(ChooseConfigFile(beside, ConfigHome()).toStdString(),
              (c.perUser ? PerUser() : beside).toStdString());
    // Restored for each case, so a folder left at 0555 or 0577 does not block the temporary
    // directory's removal.
    ChangeMode(exeDir, 0755);
  }
}

TEST_F(ConfigLocationTest, FirstStartCopiesTheFileBesideTheExecutableIntoAWritableFile) {
  const QString beside = Path("usr/bin/wavelark.ini");
  Write(beside, "[Radio]\nNews=1\n");
  // The administrator's file is read-only; the user's copy must still take the program's writes.
  ChangeMode(beside, 0444);

  // Only the folder's mode decides here: the file itself is 0444, yet a writable folder keeps it
  // in use.
  EXPECT_EQ(SettleConfigFile(beside, ConfigHome()).toStdString(), beside.toStdString())
      << "the folder can still be written";
  // Once the folder is read-only, the same call switches to the per-user file and copies the
  // beside file into it.
  ChangeMode(Path("usr/bin"), 0555);
  EXPECT_EQ(SettleConfigFile(beside, ConfigHome()).toStdString(), PerUser().toStdString());
  EXPECT_EQ(Read(PerUser()), Read(beside));
  // The copy must be writable by its owner even though its source was 0444, or the program's later
  // writes would fail.
  EXPECT_TRUE(QFileInfo(PerUser()).permissions() & QFile::WriteOwner);
  ChangeMode(Path("usr/bin"), 0755);
}

TEST_F(ConfigLocationTest, AFileThatIsThereIsNeverCopiedOver) {
  const QString beside = Path("usr/bin/wavelark.ini");
  Write(beside, "[Default]\nhVolume=10\n");
  Write(PerUser(), "[Default]\nhVolume=77\n");
  // The per-user path comes first and the source second. An existing per-user file must survive
  // the call unchanged.
  PreparePerUserConfig(PerUser(), beside);
  EXPECT_EQ(Read(PerUser()), "[Default]\nhVolume=77\n");

  // An empty file is the user's too.
  Write(PerUser(), "");
  PreparePerUserConfig(PerUser(), beside);
  EXPECT_EQ(Read(PerUser()), "");
}

TEST_F(ConfigLocationTest, WithNothingBesideTheExecutableOnlyTheFolderIsMade) {
  // No source file exists, so the call only makes the WavelarkU folder.
  PreparePerUserConfig(PerUser(), Path("usr/bin/wavelark.ini"));
  EXPECT_TRUE(QFileInfo(ConfigHome() + "/WavelarkU").isDir());
  EXPECT_FALSE(QFile::exists(PerUser()));
}

TEST_F(ConfigLocationTest, APortableCopyLeavesTheConfigurationHomeAlone) {
  const QString beside = Path("portable/wavelark.ini");
  Write(beside, "[Radio]\n");
  EXPECT_EQ(SettleConfigFile(beside, ConfigHome()).toStdString(), beside.toStdString());
  // A portable setup must not even create the configuration home.
  EXPECT_FALSE(QFile::exists(ConfigHome()));
}

TEST_F(ConfigLocationTest, TheLicenceGoesBesideThePerUserFileOnly) {
  // A licence path outside the per-user folder is relative, so it lands in whatever the working
  // directory is.
  const std::string inWorkingDirectory = ("./" + kLicenseFileName).toStdString();
  EXPECT_EQ(LicenceFileFor(PerUser(), ConfigHome()).toStdString(),
            (ConfigHome() + "/WavelarkU/" + kLicenseFileName).toStdString());
  EXPECT_EQ(LicenceFileFor(Path("portable/wavelark.ini"), ConfigHome()).toStdString(),
            inWorkingDirectory);
  // WAVELARK_INI pointing elsewhere keeps the working directory as before.
  EXPECT_EQ(LicenceFileFor(Path("other/wavelark.ini"), ConfigHome()).toStdString(),
            inWorkingDirectory);
}

// Root may write whatever the mode bits say: the cases above run again as nobody, in a copy
// of this program that drops root's rights. Run as anyone else, they already ran so.
TEST(ConfigLocationUnprivileged, CasesHoldForAUserWithoutRootsRights) {
  // When not running as root, the fixture's tests already ran unprivileged in this very process.
  if (::geteuid() != 0) return;
  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  // setpriv switches the real and effective user to nobody and the group to nogroup, drops
  // supplementary groups, then runs this same binary (found through /proc/self/exe) limited to the
  // fixture's tests.
  run.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
             QFile::decodeName(std::filesystem::read_symlink("/proc/self/exe").c_str()),
             QStringLiteral("--gtest_filter=ConfigLocationTest.*")});
  // Sixty seconds for the whole rerun. A timeout fails with QProcess's error text.
  ASSERT_TRUE(run.waitForFinished(60000)) << run.errorString().toStdString();
  const QString output = QString::fromUtf8(run.readAll());
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
  // Checks the first case test's OK line, so a child whose filter matched nothing cannot pass on
  // exit code 0 alone.
  EXPECT_TRUE(output.contains(
      "[       OK ] ConfigLocationTest.BesideTheExecutableOnlyInAWritableFolderThatIsNoInstalledPrefix"))
      << output.toStdString();
}

}  // namespace
