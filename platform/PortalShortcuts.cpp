/*
 * Makes the portal's shortcut struct and shortcut list known to Qt D-Bus.
 */
#include "platform/PortalShortcuts.h"

#include <QDBusMetaType>

void portal::RegisterTypes() {
  qDBusRegisterMetaType<TShortcut>();
  qDBusRegisterMetaType<TShortcuts>();
}
