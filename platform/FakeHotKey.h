#pragma once

#include "platform/HotKey.h"

#include <map>
#include <optional>

class TFakeHotKey final : public THotKey {
public:
  bool Register(int id, THotKeyRequest request) override {
    if (Refuses) {
      if (request.OnRefused)
        request.OnRefused(*Refuses);
      return false;
    }
    Keys[id] = {request.Modifiers, request.Key, request.Description, std::move(request.OnPressed)};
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
    QString Description;
    std::function<void()> OnPressed;
  };
  std::map<int, TKey> Keys;
  // Set: every registration is refused for this reason.
  std::optional<THotKeyRefusal> Refuses;
};
