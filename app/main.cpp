// The program entry: forget the audio settings remembered for the program, then the
// application object, the hand-over to a copy already running, the main window and the event
// loop. The one argument read is a stream address or a playlist file to play.
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <mutex>
#include <optional>

#include "app/DesktopIdentity.h"
#include "app/DisplayAtStart.h"
#include "app/DisplayLoss.h"
#include "app/SingleInstance.h"
#include "services/QtMainThreadDispatcher.h"
#include "app/TerminationSignals.h"
#include "app/WavelarkApplication.h"
#include "app/AudioSettingsCleanup.h"
#include "core/IniFile.h"
#include "core/IniFileText.h"
#include "core/srcGLOBAL.h"
#include "app/srcMainForm.h"
#include "medialib/FFLoad.h"
#include "medialib/FFLog.h"
#include "medialib/Terminating.h"

#include "platform/ConfigLocation.h"
#include "platform/FileRegistry.h"
#include "platform/LinuxPlatform.h"
#include "platform/QtTranslations.h"
#include "platform/XdgPaths.h"
#include "services/MainThreadCall.h"

namespace {

// A write of the configuration file under way ends first, and none starts afterwards: a
// thread cut off by the end of the process leaves the file whole and no temporary file
// beside it.
void HoldConfigurationWrites() {
  static std::once_flag held;
  std::call_once(held, [] { IniFileLock().lock(); });
}

// The address or playlist file the desktop asks to open, empty when none. A copy running in
// another folder may be the one to open it: a file goes by its full path.
QString DesktopArgument(int argc, char** argv) {
  if (argc < 2) return {};
  const QString argument = QString::fromLocal8Bit(argv[1]);
  const QFileInfo file(argument);
  if (!argument.contains(QLatin1String("://")) && file.isFile()) return file.absoluteFilePath();
  return argument;
}

}  // namespace

int main(int argc, char** argv) {
  {
    TFileRegistry registry(RegistryDirUnder(XdgConfigHome()));
    CleanUpAudioSettings(registry);
  }

  // The media libraries are looked for in the working directory first.
  FFLoader().SetLibraryPath(QDir::currentPath().toStdString());

  // Qt would take options such as -style from the command line; hand it the program name only.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  TDisplayAtStart displayAtStart;
  TWavelarkApplication app(qtArgc, qtArgv);
  displayAtStart.Opened();
  InstallQtTranslations();
  TWavelarkApplication::setApplicationName(QStringLiteral("WavelarkU"));
  // Desktops match the window to the installed menu entry by this name.
  TWavelarkApplication::setDesktopFileName(kDesktopName);
  TWavelarkApplication::setApplicationDisplayName(sAppTitle);
  TWavelarkApplication::setFont(WavelarkFont());
  // The window hides itself to the tray: closing a message box meanwhile must not end the
  // program; FormClose ends it.
  TWavelarkApplication::setQuitOnLastWindowClosed(false);

  const QString argument = DesktopArgument(argc, argv);
  TSingleInstance instance(TSingleInstance::SocketPathForUser());
  switch (instance.Claim(argument)) {
    case TSingleInstance::TRole::HandedOver:
      return 0;
    case TSingleInstance::TRole::Failed:
      // The window still serves this start; only the hand-over of later ones is lost.
      std::fprintf(stderr, "wavelark: %s\n", qUtf8Printable(instance.Error()));
      break;
    case TSingleInstance::TRole::First:
      break;
  }

  TMainThreadDispatcherInstaller dispatcher;
  TLinuxPlatform platform;
  app.SetErrorBox([&platform](const QString& message) { platform.Dialogs.ShowError(message); });
  // The media library's waiting loops end once the application begins to quit.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { SetTerminating(true); });
  // The logger reports its own troubles from its writer thread: show them on the main thread.
  SetLogInformationHook([&platform](const std::string& title, const std::string& text) {
    PostToMainThread(
        [&platform, title = QString::fromStdString(title), text = QString::fromStdString(text)] {
          platform.Dialogs.ShowBox(title, text);
        });
  });

  // A logout or Ctrl+C ends the program as its exit command does, so the volume and size are
  // saved. In place before the player starts SDL, which leaves handlers it finds alone.
  TTerminationSignals terminationSignals([] {
    if (Form1) Form1->close();
  });

  std::optional<TForm1> form;
  // What follows the event loop; also what ends the program when its display goes away.
  const auto shutDown = [&] {
    // Station-service threads still at work reach neither the window nor the application
    // object from here on; those waiting for the main thread are let go.
    CloseMainThreadCalls();
    // Saves the volume and size, then stops the player, whose wait runs the event loop.
    form.reset();
    HoldConfigurationWrites();
    // Pending log lines may still need the main thread: deliver them while it is there.
    ShutdownLogger();
    SetLogInformationHook({});
    app.SetErrorBox({});
  };
  // Losing the display ends the program as its exit command does; the media library's
  // waiting loops end too, as they do once the event loop quits.
  TDisplayLoss displayLoss({.shutDown = [&] { SetTerminating(true); shutDown(); },
                            .beforeAbruptEnd = HoldConfigurationWrites});

  // WAVELARK_INI names the file outright; otherwise it lies beside the executable or per user.
  const QString iniPath = qEnvironmentVariableIsEmpty("WAVELARK_INI")
                              ? SettleConfigFile(ConfigFilePath(), XdgConfigHome())
                              : ConfigFilePath();
  form.emplace(platform, iniPath);
  form->show();
  instance.SetOnArgument([&form](const QString& handed) {
    Guarded([&form, handed] {
      if (!form) return;
      form->ShowWindow();
      form->OpenFromDesktop(handed);
    })();
  });
  // Once the event loop runs: a playlist may ask whether to import the rest.
  QTimer::singleShot(0, &*form, Guarded([&form, argument] { form->OpenFromDesktop(argument); }));
  const int exitCode = TWavelarkApplication::exec();
  displayLoss.ShutdownBegun();
  shutDown();
  // Past here the application object and the static destructors talk to the display.
  displayLoss.EndIfLost(exitCode);
  return exitCode;
}
