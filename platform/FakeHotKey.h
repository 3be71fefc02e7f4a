#pragma once

#include "platform/HotKey.h"

#include <map>

class TFakeHotKey final : public THotKey {
public:
  bool Register(int id, Qt::KeyboardModifiers modifiers, Qt::Key key,
                std::function<void()> onPressed) override {
    if (Fails)
      return false;
    Keys[id] = {modifiers, key, std::move(onPressed)};
    return true;
  }
  void Unregister(int id) override { Keys.erase(id); }

  // The user presses the registered combination; false when nothing is registered as `id`.
  bool Press(int id) const {
    auto it = Keys.find(id);
    if (it == Keys.end() || !it->second.OnPressed)
      return false;
    it->second.OnPressed();
    return true;
  }

  struct TKey {
    Qt::KeyboardModifiers Modifiers;
    Qt::Key Key;
    std::function<void()> OnPressed;
  };
  std::map<int, TKey> Keys;
  bool Fails = false;
};
