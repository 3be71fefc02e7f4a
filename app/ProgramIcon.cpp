#include "app/ProgramIcon.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "app/DesktopIdentity.h"

QString ProgramIconUrl() {
  const QString relative = QStringLiteral("icons/hicolor/256x256/apps/") + kDesktopName + QStringLiteral(".png");
  QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + relative;
  if (!QFileInfo::exists(path))
    path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
  if (path.isEmpty()) return {};
  return QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()).toString();
}
