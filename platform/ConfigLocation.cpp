/*
 * Decides where this run's configuration and licence files live. ChooseConfigFile keeps
 * "<exe>.ini" only when its folder is writable and is not an installed prefix. SettleConfigFile
 * then seeds a new per-user file from that beside-executable copy. LicenceFileFor works the
 * licence path back from the chosen file, so it needs the same configHome that chose it.
 */
#include "platform/ConfigLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/LicenseText.h"
#include "platform/WritableDir.h"

QString PerUserConfigFile(const QString& configHome) {
  return configHome + QStringLiteral("/WavelarkU/wavelark.ini");
}

bool RunsFromInstalledPrefix(const QString& exeDir) {
  // For example, exeDir "/usr/bin" is an installed prefix when
  // "/usr/bin/../share/applications/wavelark.desktop" exists.
  return QFileInfo(exeDir).fileName() == QStringLiteral("bin") &&
         QFileInfo::exists(exeDir + QStringLiteral("/../share/applications/wavelark.desktop"));
}

QString ChooseConfigFile(const QString& besideExecutable, const QString& configHome) {
  const QString exeDir = QFileInfo(besideExecutable).absolutePath();
  if (IsWritableDir(exeDir) && !RunsFromInstalledPrefix(exeDir))
    return besideExecutable;
  return PerUserConfigFile(configHome);
}

void PreparePerUserConfig(const QString& iniPath, const QString& besideExecutable) {
  if (!QDir().mkpath(QFileInfo(iniPath).absolutePath()))
    return;
  QFile source(besideExecutable);
  if (!source.open(QIODevice::ReadOnly))
    return;
  const QByteArray text = source.readAll();
  // NewOnly: a file that is there, even one made a moment ago by a second start, stays.
  QFile target(iniPath);
  // NewOnly makes the open fail when the file already exists, so the copy never overwrites it.
  if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return;
  // A half copy would pass for the user's settings: no copy at all is a cleaner start.
  if (target.write(text) != text.size() || !target.flush())
    target.remove();
}

QString SettleConfigFile(const QString& besideExecutable, const QString& configHome) {
  const QString iniPath = ChooseConfigFile(besideExecutable, configHome);
  if (iniPath != besideExecutable)
    PreparePerUserConfig(iniPath, besideExecutable);
  return iniPath;
}

QString LicenceFileFor(const QString& iniPath, const QString& configHome) {
  // This is an exact string comparison: a per-user path spelled any other way gets the "./"
  // licence.
  if (iniPath == PerUserConfigFile(configHome))
    return QFileInfo(iniPath).absolutePath() + u'/' + kLicenseFileName;
  return QStringLiteral("./") + kLicenseFileName;
}
