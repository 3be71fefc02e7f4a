// Where the configuration file and the licence file live. A copy of the program in a folder
// of its own keeps them as it always has: "<exe>.ini" beside the executable and the licence
// in the working directory. An installed program, or one whose folder cannot be written,
// keeps both in the per-user configuration folder: <config home>/WavelarkU/wavelark.ini
// with the licence beside it.
#pragma once

#include <QString>

// <configHome>/WavelarkU/wavelark.ini.
QString PerUserConfigFile(const QString& configHome);

// Whether the executable in `exeDir` runs from an installed prefix: <prefix>/bin beside
// <prefix>/share/applications/wavelark.desktop.
bool RunsFromInstalledPrefix(const QString& exeDir);

// The configuration file of this run. `besideExecutable` is "<exe>.ini"; it is used when its
// folder can be written and is no installed prefix, otherwise the per-user file.
QString ChooseConfigFile(const QString& besideExecutable, const QString& configHome);

// Makes the folder of a per-user configuration file. On a first start, when that file does
// not exist yet, a file beside the executable (one an administrator put there) is copied in
// as its starting point; nothing is copied over a file that is there. A folder that cannot
// be made is left to the first write of the file, which reports it.
void PreparePerUserConfig(const QString& iniPath, const QString& besideExecutable);

// ChooseConfigFile, then PreparePerUserConfig when the choice is the per-user file.
QString SettleConfigFile(const QString& besideExecutable, const QString& configHome);

// The licence file that goes with the configuration file `iniPath`: beside it when it is the
// per-user file, otherwise in the working directory ("./" and the file name).
QString LicenceFileFor(const QString& iniPath, const QString& configHome);
