// The hot key on X11: XGrabKey on the root window (once for each combination of Caps Lock and
// Num Lock, which would otherwise defeat the grab), the key presses seen through a Qt native
// event filter. Without an X11 display (Wayland, offscreen) or when another client holds the
// key, Register refuses it.
#pragma once

#include "platform/HotKey.h"

#include <QAbstractNativeEventFilter>

#include <map>

class TX11HotKey final : public THotKey, public QAbstractNativeEventFilter {
public:
  TX11HotKey();
  ~TX11HotKey() override;
  TX11HotKey(const TX11HotKey&) = delete;
  TX11HotKey& operator=(const TX11HotKey&) = delete;

  bool Register(int id, THotKeyRequest request) override;
  void Unregister(int id) override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
  struct TGrab {
    unsigned KeyCode = 0;
    unsigned Modifiers = 0;  // X11 modifier mask without the lock bits
    std::function<void()> OnPressed;
  };
  std::map<int, TGrab> FGrabs;
  bool FFilterInstalled = false;
};
