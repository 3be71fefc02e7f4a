/*
 * Finds the desktop file of a MIME type's default application and builds the command line that
 * opens a file with it. ReadKeyFile parses both desktop files and mimeapps.list files into groups
 * of raw values, and MimeAppsLists and ApplicationDirs give the search order, most important
 * first. DefaultApplicationFor builds a TInstalledApplications index of desktop ids. It then tries
 * ids from the Default Applications groups, then the Added Associations groups minus removals, and
 * last every installed entry that names the type. A candidate counts only when OpenFileCommand can
 * build a command for it. OpenInTextEditor chains the two for text/plain and starts the result
 * detached.
 */
#include "platform/XdgDefaultApplication.h"

#include "platform/XdgPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

namespace {

// The groups of a desktop-entry-style file: group -> key -> raw value. The first line of a
// key wins; localised keys ("Name[de]") are kept under their full names.
using TKeyFile = QHash<QString, QHash<QString, QString>>;

// Only the first 1 MiB is read, and a file that cannot be opened gives no groups. Comment lines,
// lines before any "[group]" header and lines with no key before "=" are skipped.
TKeyFile ReadKeyFile(const QString& path) {
  TKeyFile groups;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return groups;
  QString group;
  for (const QByteArray& raw : file.read(1024 * 1024).split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      group = line.mid(1, line.size() - 2);
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0 || group.isEmpty()) continue;
    auto& keys = groups[group];
    const QString key = line.left(equals).trimmed();
    // A repeated key keeps its first value, so "Exec=a" followed by "Exec=b" in one group yields
    // "a".
    if (!keys.contains(key)) keys.insert(key, line.mid(equals + 1).trimmed());
  }
  return groups;
}

// Splits a ";"-separated list and trims each id: "a.desktop;;b.desktop; " gives a.desktop and
// b.desktop.
QStringList IdList(const QString& value) {
  QStringList ids;
  for (const QString& id : value.split(u';', Qt::SkipEmptyParts))
    if (!id.trimmed().isEmpty()) ids.append(id.trimmed());
  return ids;
}

// Relative entries are dropped. If none remain, or the variable is unset, the fallback is used, so
// an unset XDG_DATA_DIRS gives /usr/local/share and /usr/share.
QStringList PathList(const char* variable, const QStringList& fallback) {
  QStringList dirs;
  for (const QString& dir : qEnvironmentVariable(variable).split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(dir)) dirs.append(QDir::cleanPath(dir));
  return dirs.isEmpty() ? fallback : dirs;
}

// Same rule as XdgConfigHome, for the data folder: an absolute $XDG_DATA_HOME, cleaned, or else
// $HOME/.local/share.
QString DataHome() {
  const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
  if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) return QDir::cleanPath(configured);
  return QDir::homePath() + QStringLiteral("/.local/share");
}

// The user's applications folder comes first, so its entries shadow the system ones in
// TInstalledApplications.
QStringList ApplicationDirs() {
  QStringList dirs{DataHome() + QStringLiteral("/applications")};
  for (const QString& dir : PathList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}))
    dirs.append(dir + QStringLiteral("/applications"));
  return dirs;
}

// The mimeapps.list files from the most to the least important.
QStringList MimeAppsLists() {
  // Desktop names are lowered: XDG_CURRENT_DESKTOP "KDE:GNOME" gives kde-mimeapps.list, then
  // gnome-mimeapps.list, then mimeapps.list in every folder.
  QStringList desktops;
  for (const QString& name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
    desktops.append(name.toLower());
  // Folder order: the config home, then the config dirs, then the applications folders from
  // ApplicationDirs.
  QStringList dirs{XdgConfigHome()};
  dirs += PathList("XDG_CONFIG_DIRS", {"/etc/xdg"});
  dirs += ApplicationDirs();
  QStringList lists;
  for (const QString& dir : dirs) {
    for (const QString& desktop : desktops) lists.append(dir + u'/' + desktop + QStringLiteral("-mimeapps.list"));
    lists.append(dir + QStringLiteral("/mimeapps.list"));
  }
  return lists;
}

// Every installed desktop file by its id ("kde/editor.desktop" under a folder is
// "kde-editor.desktop"); the first folder that holds an id wins.
class TInstalledApplications {
public:
  // Each folder is walked recursively and its paths are sorted, so the order of ids within a
  // folder does not depend on listing order. FOrder keeps this first-seen order for IdsForType.
  TInstalledApplications() {
    for (const QString& dir : ApplicationDirs()) {
      QDirIterator it(dir, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
      QStringList found;
      while (it.hasNext()) found.append(it.next());
      found.sort();
      for (const QString& path : found) {
        const QString id = QDir(dir).relativeFilePath(path).replace(u'/', u'-');
        if (!FPaths.contains(id)) {
          FPaths.insert(id, path);
          FOrder.append(id);
        }
      }
    }
  }

  // The file of an id whose application can be started.
  std::optional<QString> Usable(const QString& id) const {
    const auto path = FPaths.constFind(id);
    // An id counts as usable when OpenFileCommand builds a non-empty command for it, which covers
    // Type, Hidden, TryExec, Exec and the terminal check.
    if (path == FPaths.cend() || OpenFileCommand(*path, QStringLiteral("/x")).isEmpty()) return std::nullopt;
    return *path;
  }

  QStringList IdsForType(const QString& mimeType) const {
    QStringList ids;
    for (const QString& id : FOrder) {
      // Each desktop file is parsed again on every call, and the MimeType match ignores case.
      const QString types = ReadKeyFile(FPaths.value(id)).value("Desktop Entry").value("MimeType");
      if (IdList(types).contains(mimeType, Qt::CaseInsensitive)) ids.append(id);
    }
    return ids;
  }

private:
  QHash<QString, QString> FPaths;
  QStringList FOrder;
};

// Only the exact lower-case "true" counts; "True" or "1" are false.
bool IsTrue(const QString& value) { return value == u"true"; }

// The string escapes of the desktop entry format: \s, \n, \t, \r and \\.
QString Unescaped(const QString& value) {
  QString text;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A lone trailing backslash is kept as it is.
    if (value.at(i) != u'\\' || i + 1 == value.size()) {
      text.append(value.at(i));
      continue;
    }
    const QChar next = value.at(++i);
    if (next == u's') text.append(u' ');
    else if (next == u'n') text.append(u'\n');
    else if (next == u't') text.append(u'\t');
    else if (next == u'r') text.append(u'\r');
    else if (next == u'\\') text.append(u'\\');
    else text.append(u'\\').append(next);
  }
  return text;
}

// The Exec line split into arguments: blanks separate them, double quotes keep blanks, and
// inside quotes a backslash takes the next character. nullopt for an unclosed quote.
std::optional<QStringList> SplitExec(const QString& exec) {
  // `"/opt/my app/run" --new %f` gives "/opt/my app/run", "--new" and "%f".
  QStringList arguments;
  QString current;
  bool inArgument = false;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec.at(i);
    if (quoted) {
      // Outside quotes a backslash is an ordinary character.
      if (c == u'\\' && i + 1 < exec.size()) current.append(exec.at(++i));
      else if (c == u'"') quoted = false;
      else current.append(c);
    } else if (c == u'"') {
      quoted = true;
      // Setting inArgument here keeps an empty quoted argument: `a "" b` gives three arguments,
      // the middle one empty.
      inArgument = true;
    } else if (c == u' ' || c == u'\t') {
      if (inArgument) arguments.append(current);
      current.clear();
      inArgument = false;
    } else {
      current.append(c);
      inArgument = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inArgument) arguments.append(current);
  return arguments;
}

bool CanRun(const QString& program) {
  // An absolute program must be an executable file; a bare name is looked up in PATH.
  if (QDir::isAbsolutePath(program)) return QFileInfo(program).isExecutable();
  return !QStandardPaths::findExecutable(program).isEmpty();
}

}  // namespace

QStringList OpenFileCommand(const QString& desktopFile, const QString& filePath) {
  const auto entry = ReadKeyFile(desktopFile).value("Desktop Entry");
  // A missing Type counts as Application. Any other Type, or Hidden=true, gives no command.
  if (entry.value("Type", "Application") != u"Application" || IsTrue(entry.value("Hidden"))) return {};
  const QString tryExec = Unescaped(entry.value("TryExec"));
  if (!tryExec.isEmpty() && !CanRun(tryExec)) return {};
  // Escapes are undone before splitting, so "\s" in Exec becomes a blank that separates arguments
  // unless it is inside quotes.
  const auto arguments = SplitExec(Unescaped(entry.value("Exec")));
  if (!arguments || arguments->isEmpty()) return {};

  QStringList command;
  bool fileGiven = false;
  for (const QString& argument : *arguments) {
    // Only the first file field code takes the file and later ones expand to nothing, so "app %f
    // %U" gives app and the file once.
    if (argument == u"%f" || argument == u"%F" || argument == u"%u" || argument == u"%U") {
      if (!fileGiven) command.append(filePath);
      fileGiven = true;
    } else if (argument == u"%i") {
      // %i becomes two arguments, or nothing when the entry has no Icon key.
      if (entry.contains("Icon")) command << QStringLiteral("--icon") << entry.value("Icon");
    } else if (argument == u"%c") {
      command.append(entry.value("Name"));
    } else if (argument == u"%k") {
      command.append(desktopFile);
    } else {
      // Field codes inside an argument: %% is a percent sign, the deprecated ones go.
      QString text;
      for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument.at(i) != u'%' || i + 1 == argument.size()) text.append(argument.at(i));
        else if (argument.at(++i) == u'%') text.append(u'%');
      }
      // An argument that was only a dropped code, such as "%d", vanishes. "x%d" stays as "x", and
      // "%%" stays as "%".
      if (!text.isEmpty() || !argument.startsWith(u'%')) command.append(text);
    }
  }
  // With no file field code the file goes last, so Exec "gedit" gives gedit followed by the file.
  if (!fileGiven) command.append(filePath);
  // The program is checked before any terminal prefix, so a terminal entry also needs its own
  // program to exist.
  if (!CanRun(command.front())) return {};
  if (IsTrue(entry.value("Terminal"))) {
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty()) return {};
    // Terminal entries run as "x-terminal-emulator -e program args...". Without that launcher on
    // PATH there is no command.
    command = QStringList{terminal, QStringLiteral("-e")} + command;
  }
  return command;
}

std::optional<QString> DefaultApplicationFor(const QString& mimeType) {
  // The installed index and every list are built anew on each call.
  const TInstalledApplications installed;
  QList<TKeyFile> lists;
  for (const QString& path : MimeAppsLists()) lists.append(ReadKeyFile(path));

  // First pass: the Default Applications of each list in order. The first usable id wins, and
  // removals do not apply here.
  for (const TKeyFile& list : lists)
    for (const QString& id : IdList(list.value("Default Applications").value(mimeType)))
      if (const auto path = installed.Usable(id)) return path;

  // A removal holds for its own list and every less important one.
  QSet<QString> removed;
  // A list's removals are added before its own additions are tried, so an id removed in a list is
  // skipped there and in every later list.
  for (const TKeyFile& list : lists) {
    for (const QString& id : IdList(list.value("Removed Associations").value(mimeType))) removed.insert(id);
    for (const QString& id : IdList(list.value("Added Associations").value(mimeType)))
      if (!removed.contains(id))
        if (const auto path = installed.Usable(id)) return path;
  }
  // Last pass: installed entries that name the type in their MimeType key, in index order, minus
  // any removed id.
  for (const QString& id : installed.IdsForType(mimeType))
    if (!removed.contains(id))
      if (const auto path = installed.Usable(id)) return path;
  return std::nullopt;
}

bool OpenInTextEditor(const QString& filePath) {
  const auto application = DefaultApplicationFor(QStringLiteral("text/plain"));
  if (!application) return false;
  QStringList command = OpenFileCommand(*application, filePath);
  const QString program = command.takeFirst();
  // The entry's Path key becomes the working folder. When it is empty, the child starts in the
  // current folder.
  const QString workingDir = ReadKeyFile(*application).value("Desktop Entry").value("Path");
  return QProcess::startDetached(program, command, workingDir);
}
