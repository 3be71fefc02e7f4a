// The platform services of the Linux desktop. Construct after the QApplication, on the main
// thread.
#pragma once

#include "platform/FileRegistry.h"
#include "platform/GainWaveOut.h"
#include "platform/HotKey.h"
#include "platform/Platform.h"
#include "platform/QtClipboard.h"
#include "platform/QtDialogs.h"
#include "platform/QtShell.h"
#include "platform/QtTrayIcon.h"
#include "platform/XdgAutorun.h"

#include <memory>

// Built before the TPlatform that refers to it.
struct TLinuxPlatformParts {
  explicit TLinuxPlatformParts(const QString& configHome);

  TFileRegistry LinuxRegistry;
  TXdgAutorun LinuxAutorun;
  TGainWaveOut LinuxWaveOut;
  TQtTrayIcon LinuxTray;
  std::unique_ptr<THotKey> LinuxHotKey;
  TQtShell LinuxShell;
  TQtClipboard LinuxClipboard;
  TQtDialogs LinuxDialogs;
};

class TLinuxPlatform : private TLinuxPlatformParts, public TPlatform {
public:
  // configHome: where the registry store and the autostart entry live; XdgConfigHome() by
  // default.
  explicit TLinuxPlatform(const QString& configHome = QString());
};
