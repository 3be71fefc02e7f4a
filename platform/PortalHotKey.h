// The hot key through the desktop's global-shortcuts portal, for sessions where no program
// may grab keys (Wayland). Each registration is a portal session of its own: the combination
// goes to the portal as the preferred trigger (the desktop may ask the user, or let them pick
// another), and the portal's Activated signal is the key press.
#pragma once

#include "platform/HotKey.h"

#include <QDBusConnection>

#include <map>
#include <memory>

class TPortalShortcut;

class TPortalHotKey final : public THotKey {
public:
  // `bus`: the session bus; one that is not connected refuses every key at once.
  explicit TPortalHotKey(QDBusConnection bus);
  ~TPortalHotKey() override;
  TPortalHotKey(const TPortalHotKey&) = delete;
  TPortalHotKey& operator=(const TPortalHotKey&) = delete;

  bool Register(int id, THotKeyRequest request) override;
  void Unregister(int id) override;

private:
  QDBusConnection FBus;
  std::map<int, std::unique_ptr<TPortalShortcut>> FShortcuts;
  unsigned FRequests = 0;
};

// The portal's name of a combination ("CTRL+ALT+m"), or an empty string for a key it has no
// name for here.
QString PortalTrigger(Qt::KeyboardModifiers modifiers, Qt::Key key);
