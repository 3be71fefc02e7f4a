#include "platform/SessionBus.h"

#include <QFileInfo>

QDBusConnection SessionBusIfAny() {
  const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const bool advertised = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
                          (!runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus")));
  // A connection of no name is never connected, and never reaches for Qt's bus machinery.
  return advertised ? QDBusConnection::sessionBus() : QDBusConnection(QString());
}
