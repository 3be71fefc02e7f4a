// Every platform service the window uses, in one place: the window takes a TPlatform&,
// the program passes a TLinuxPlatform, tests a TFakePlatform.
#pragma once

#include "platform/Autorun.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/HotKey.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/TrayIcon.h"
#include "platform/WaveOut.h"

struct TPlatform {
  TRegistry& Registry;
  TAutorun& Autorun;
  TWaveOut& WaveOut;
  TTrayIcon& Tray;
  THotKey& HotKey;
  TShell& Shell;
  TClipboard& Clipboard;
  TDialogs& Dialogs;
};
