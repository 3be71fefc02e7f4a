// The default application for a MIME type as the XDG rules find it, in folders of the test's
// own, and the command its Exec line makes.
#include "platform/XdgDefaultApplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "services/ScopedEnv.h"

namespace {

// Fixture: FRoot is declared before the TScopedEnv members, and members are built in declaration
// order, so the temporary root exists before its paths are handed to XDG_CONFIG_HOME,
// XDG_CONFIG_DIRS, XDG_DATA_HOME and XDG_DATA_DIRS, and the lookups only see the test's own files.
class XdgDefaultApplicationTest : public ::testing::Test {
 protected:
  // Creates any missing parent folders and truncates, so calling it again on the same path
  // replaces the file; a failed ASSERT here leaves only this helper, not the test.
  void Put(const QString& relative, const QByteArray& text) {
    const QString path = FRoot.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }
  // An application whose program is /bin/true.
  void App(const QString& relative, const QByteArray& extra = "MimeType=text/plain;\n") {
    Put(relative, "[Desktop Entry]\nType=Application\nName=App\nExec=/bin/true %f\n" + extra);
  }
  QString Path(const QString& relative) const { return FRoot.filePath(relative); }
  // "none" stands for no application found, so an empty or missing result reads plainly in failure
  // messages.
  QString Found() const { return DefaultApplicationFor("text/plain").value_or("none"); }

  QTemporaryDir FRoot;
  TScopedEnv FConfigHome{"XDG_CONFIG_HOME", FRoot.filePath("config")};
  TScopedEnv FConfigDirs{"XDG_CONFIG_DIRS", FRoot.filePath("etc")};
  TScopedEnv FDataHome{"XDG_DATA_HOME", FRoot.filePath("data")};
  TScopedEnv FDataDirs{"XDG_DATA_DIRS", FRoot.filePath("share")};
  // The GNOME part of this list is what makes config/gnome-mimeapps.list count as the desktop's
  // own list in the precedence test.
  TScopedEnv FDesktop{"XDG_CURRENT_DESKTOP", "X-Test:GNOME"};
};

// Each step adds a source that ranks higher than the last and expects the answer to move to it;
// the final step disables the two top choices and expects a fall back to the system default.
TEST_F(XdgDefaultApplicationTest, ListsAreReadInTheirOrderOfPrecedence) {
  EXPECT_EQ(Found(), "none");
  App("share/applications/sys.desktop");
  App("share/applications/other.desktop", "MimeType=image/png;\n");
  EXPECT_EQ(Found(), Path("share/applications/sys.desktop")) << "an application naming the type";

  App("data/applications/vendor/added.desktop");
  // The id vendor-added.desktop names data/applications/vendor/added.desktop: a subfolder under
  // applications becomes a dash-joined prefix of the id.
  Put("share/applications/mimeapps.list", "[Added Associations]\ntext/plain=vendor-added.desktop;\n");
  EXPECT_EQ(Found(), Path("data/applications/vendor/added.desktop")) << "an added association, by id";

  App("share/applications/dflt.desktop");
  Put("etc/mimeapps.list", "[Default Applications]\ntext/plain=missing.desktop;dflt.desktop\n");
  EXPECT_EQ(Found(), Path("share/applications/dflt.desktop")) << "a default not installed is passed over";

  App("data/applications/mine.desktop");
  Put("config/mimeapps.list", "[Default Applications]\ntext/plain=mine.desktop\n");
  EXPECT_EQ(Found(), Path("data/applications/mine.desktop")) << "the user's list before the system's";

  App("data/applications/gnome.desktop");
  Put("config/gnome-mimeapps.list", "[Default Applications]\ntext/plain=gnome.desktop\n");
  EXPECT_EQ(Found(), Path("data/applications/gnome.desktop")) << "the desktop's own list first";

  // Rewriting both files makes mine hidden and gnome not runnable; the user's and desktop's lists
  // hold nothing else, so the system list's dflt wins.
  App("data/applications/mine.desktop", "Hidden=true\n");
  App("data/applications/gnome.desktop", "TryExec=/nonexistent/editor\n");
  EXPECT_EQ(Found(), Path("share/applications/dflt.desktop")) << "hidden or not runnable is not installed";
}

TEST_F(XdgDefaultApplicationTest, RemovedAssociationsHideLessImportantOnes) {
  App("share/applications/sys.desktop");
  // An empty extra leaves out MimeType, so this application is linked to text/plain only by the
  // added association.
  App("share/applications/added.desktop", "");
  Put("share/applications/mimeapps.list", "[Added Associations]\ntext/plain=added.desktop;\n");
  Put("config/mimeapps.list", "[Removed Associations]\ntext/plain=added.desktop;sys.desktop;\n");
  EXPECT_EQ(Found(), "none");
}

// The file goes in for %f, %U or %F, or is appended when the Exec line has no field code; %%
// becomes %, %i becomes --icon and the Icon value, %c the Name, and %d is dropped, as the fourth
// case shows.
TEST_F(XdgDefaultApplicationTest, ExecLineBecomesTheCommand) {
  struct {
    QByteArray exec;
    QStringList command;
  } cases[] = {
      // In the file a quoted argument's '"' is written \\" : the string escape, then the quoting.
      {"/bin/true %f", {"/bin/true", "/t/a b.ini"}},
      {"/bin/true --new %U --x", {"/bin/true", "--new", "/t/a b.ini", "--x"}},
      {"/bin/true", {"/bin/true", "/t/a b.ini"}},
      {"\"/bin/true\" \"a \\\\\"q\\\\\" b\" 100%% %i %c %d %F", {"/bin/true", "a \"q\" b", "100%", "--icon", "ed", "Editor", "/t/a b.ini"}},
      {"true\\s%f", {"true", "/t/a b.ini"}},
  };
  for (const auto& c : cases) {
    Put("e.desktop", "[Desktop Entry]\nName=Editor\nIcon=ed\nExec=" + c.exec + "\n");
    EXPECT_EQ(OpenFileCommand(Path("e.desktop"), "/t/a b.ini"), c.command) << c.exec.toStdString();
  }
  // An unclosed quote, a program that does not exist, or an empty Exec each give an empty command
  // rather than a partial one.
  for (const QByteArray& exec : {QByteArray("\"/bin/true %f"), QByteArray("/nonexistent/editor %f"), QByteArray("")}) {
    Put("e.desktop", "[Desktop Entry]\nExec=" + exec + "\n");
    EXPECT_TRUE(OpenFileCommand(Path("e.desktop"), "/t/x").isEmpty()) << exec.toStdString();
  }
}

}  // namespace
