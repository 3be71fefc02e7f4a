// A system-wide hot key. Every callback runs on the main thread.
#pragma once

#include <QString>
#include <Qt>

#include <functional>

// Why a hot key was not taken.
enum class THotKeyRefusal {
  NotSupported,  // neither an X11 grab nor a desktop shortcuts service is there
  HeldElsewhere, // another program holds the combination
};

struct THotKeyRequest {
  Qt::KeyboardModifiers Modifiers;
  Qt::Key Key;
  // What the key does, for desktops that show it to the user when they bind it.
  QString Description;
  std::function<void()> OnPressed;
  // Called once when the key is not taken: before Register returns false, or later, where the
  // desktop answers only after a while (a portal, which may also ask the user).
  std::function<void(THotKeyRefusal)> OnRefused;
};

class THotKey {
public:
  virtual ~THotKey() = default;

  // `id` names the registration for Unregister; one registration per id. False when the key
  // is known at once not to be taken.
  virtual bool Register(int id, THotKeyRequest request) = 0;
  virtual void Unregister(int id) = 0;
};
