// The hot key of the session the program runs in, chosen once at start-up: the X11 grab on
// an X11 display, the desktop's global-shortcuts portal anywhere else (Wayland), which itself
// refuses the key where there is no portal.
#pragma once

#include "platform/HotKey.h"

#include <memory>

// Call after the QGuiApplication exists.
std::unique_ptr<THotKey> MakeDesktopHotKey();
