// The names and the one compound type of the desktop's global-shortcuts portal
// (org.freedesktop.portal.GlobalShortcuts), shared by the client and the tests' stand-in.
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace portal {

inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
inline const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// The object of a request whose handle_token is `token`: the portal puts it under the caller's
// unique bus name, ":" dropped and dots made underscores.
inline QString RequestPath(const QString& uniqueName, const QString& token) {
  return QStringLiteral("/org/freedesktop/portal/desktop/request/") +
         uniqueName.mid(uniqueName.startsWith(u':') ? 1 : 0).replace(u'.', u'_') + u'/' + token;
}

// One shortcut of BindShortcuts, (sa{sv}): its id and its "description" and "preferred_trigger".
struct TShortcut {
  QString Id;
  QVariantMap Properties;
};
using TShortcuts = QList<TShortcut>;

inline QDBusArgument& operator<<(QDBusArgument& argument, const TShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.Id << shortcut.Properties;
  argument.endStructure();
  return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, TShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.Id >> shortcut.Properties;
  argument.endStructure();
  return argument;
}

// Makes the types known to Qt D-Bus; once is enough, more is harmless.
void RegisterTypes();

}  // namespace portal

Q_DECLARE_METATYPE(portal::TShortcut)
