// "編輯INI檔" with the real desktop lookup: a text editor the test registers as the default
// for text/plain opens the configuration file (UTF-16, which sniffs as binary), and without
// one the user is told which file to edit.
#include <QFileInfo>

#include "UserInput.h"
#include "WindowTestSupport.h"
#include "platform/QtShell.h"
#include "services/ScopedEnv.h"

namespace {

// The platform is the fixture's fakes except for the shell, which is the real TQtShell. The XDG
// variables point into the temporary folder, so the desktop lookup sees only what each test writes
// there.
class EditIniFileTest : public WindowTest {
 protected:
  // The fake platform, with the real shell of the desktop.
  TForm1& StartWithRealShell() {
    WriteIni({"[OtherRadio]", "Rock=http://h/rock"});
    Form = std::make_unique<TForm1>(FPlatform, IniPath);
    user::Focus(*Form, Form->ComboBox1);
    return *Form;
  }

  QString Data(const QString& relative) const { return TempPath("xdg/" + relative); }

  // Parent folders are created first. The owner execute bit is needed for the script that the
  // desktop entry's Exec line runs.
  void Put(const QString& path, const QByteArray& text, bool executable = false) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFile::ExeOwner);
  }

  TQtShell FShell;
  TPlatform FPlatform{Platform.FakeRegistry, Platform.FakeAutorun, Platform.FakeWaveOut,   Platform.FakeTray,
                      Platform.FakeHotKey,   FShell,               Platform.FakeClipboard, Platform.FakeDialogs};
  TScopedEnv FConfigHome{"XDG_CONFIG_HOME", Data("config")};
  TScopedEnv FConfigDirs{"XDG_CONFIG_DIRS", Data("etc")};
  TScopedEnv FDataHome{"XDG_DATA_HOME", Data("data")};
  TScopedEnv FDataDirs{"XDG_DATA_DIRS", Data("share")};
  TScopedEnv FDesktop{"XDG_CURRENT_DESKTOP", "GNOME"};
};

TEST_F(EditIniFileTest, OpensTheFileInTheTextEditorTheDesktopNames) {
  const QString opened = TempPath("opened.txt");
  // The script writes its arguments one per line to a ".part" file and then renames it. The
  // existence check below therefore never sees a half-written file.
  Put(Data("bin/fake-editor"),
      QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(opened).toUtf8(),
      true);
  // %F in Exec is replaced by the file being opened, and "--wait" passes through unchanged. That
  // gives the expected "--wait\n<absolute ini path>\n".
  Put(Data("data/applications/fake-editor.desktop"),
      QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake Editor\nExec=\"%1\" --wait %F\n"
                     "MimeType=text/plain;\n").arg(Data("bin/fake-editor")).toUtf8());
  // Naming the entry in mimeapps.list under XDG_CONFIG_HOME makes it the default application for
  // text/plain.
  Put(Data("config/mimeapps.list"), "[Default Applications]\ntext/plain=fake-editor.desktop;\n");

  TForm1& form = StartWithRealShell();
  user::Key(form, Qt::Key_E, Qt::ControlModifier);
  ASSERT_TRUE(user::WaitFor([&] { return QFileInfo::exists(opened); }));
  QFile file(opened);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), "--wait\n" + QFileInfo(IniPath).absoluteFilePath() + "\n");
  // When an editor opened the file, no dialog is shown.
  EXPECT_TRUE(Platform.FakeDialogs.Calls.isEmpty());
}

// No desktop entry and no mimeapps.list are written, so the lookup finds no editor, and the menu
// item shows the information box instead.
TEST_F(EditIniFileTest, WithoutAnEditorTheUserIsToldWhichFileToEdit) {
  TForm1& form = StartWithRealShell();
  form.PopupMenu1->pmEditIniFile->trigger();
  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Information),
            QStringList{"找不到可以編輯文字檔的程式。請用文字編輯器開啟這個設定檔 (UTF-16 編碼):\n" +
                        QFileInfo(IniPath).absoluteFilePath()});
}

}  // namespace
