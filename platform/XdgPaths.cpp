/*
 * Resolves the user's XDG configuration folder, cleaning a configured absolute path.
 */
#include "platform/XdgPaths.h"

#include <QDir>

QString XdgConfigHome() {
  const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
    return QDir::cleanPath(configured);
  return QDir::homePath() + QStringLiteral("/.config");
}
