// A system-wide hot key. The callback runs on the main thread. Registration fails silently
// (returns false, nothing else happens) where no global grab can be made.
#pragma once

#include <Qt>

#include <functional>

class THotKey {
public:
  virtual ~THotKey() = default;

  // `id` names the registration for Unregister; one registration per id.
  virtual bool Register(int id, Qt::KeyboardModifiers modifiers, Qt::Key key,
                        std::function<void()> onPressed) = 0;
  virtual void Unregister(int id) = 0;
};
