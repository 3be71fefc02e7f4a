// The program entry: forget the audio settings remembered for the program, then the
// application object, the main window and the event loop. No command line is read.
#include <QDir>

#include "app/QtMainThreadDispatcher.h"
#include "app/WavelarkApplication.h"
#include "app/core/AudioSettingsCleanup.h"
#include "app/core/IniFile.h"
#include "app/core/srcGLOBAL.h"
#include "app/srcMainForm.h"
#include "medialib/FFLoad.h"
#include "platform/FileRegistry.h"
#include "platform/LinuxPlatform.h"
#include "platform/XdgPaths.h"

int main(int, char** argv) {
  {
    TFileRegistry registry(RegistryDirUnder(XdgConfigHome()));
    CleanUpAudioSettings(registry);
  }

  // The media libraries are looked for in the working directory first.
  FFLoader().SetLibraryPath(QDir::currentPath().toStdString());

  // Qt would take options such as -style from the command line; hand it the program name only.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TWavelarkApplication app(qtArgc, qtArgv);
  TWavelarkApplication::setApplicationName(QStringLiteral("WavelarkU"));
  TWavelarkApplication::setApplicationDisplayName(sAppTitle);
  TWavelarkApplication::setFont(WavelarkFont());
  // The window hides itself to the tray: closing a message box meanwhile must not end the
  // program; FormClose ends it.
  TWavelarkApplication::setQuitOnLastWindowClosed(false);

  TMainThreadDispatcherInstaller dispatcher(&app);
  TLinuxPlatform platform;
  app.SetErrorBox([&platform](const QString& message) { platform.Dialogs.ShowError(message); });

  int exitCode = 0;
  {
    TForm1 form(platform, ConfigFilePath());
    form.show();
    exitCode = TWavelarkApplication::exec();
  }
  app.SetErrorBox({});
  return exitCode;
}
