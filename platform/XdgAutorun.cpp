/*
 * Keeps the login autostart entry as a desktop entry file in the autostart folder under the config
 * home given at construction. WriteEntry saves it atomically, ReadEntry reads the Exec key of its
 * main group back into a program path, and DeleteEntry removes the file. All three first check
 * that the folder, or its nearest existing ancestor, is writable, and give up otherwise.
 * DesktopExecFromPath and PathFromDesktopExec quote and unquote the path for the Exec key.
 */
#include "platform/XdgAutorun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include "platform/WritableDir.h"

namespace {

const QString kEntryFile = QStringLiteral("WavelarkU.desktop");

// Characters that make a desktop entry's Exec argument need quotes.
const QString kReservedInExec = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// Whether the entry can be written in `dir`: the folder itself, or the nearest existing
// folder above it, in which the missing ones would be made.
bool CanWriteIn(QString dir) {
  // Climbs parents until one exists, e.g. a missing ~/.config/autostart tests ~/.config; reaching
  // a folder that is its own parent, the root, without finding one means false.
  while (!QFileInfo::exists(dir)) {
    const QString parent = QFileInfo(dir).absolutePath();
    if (parent == dir)
      return false;
    dir = parent;
  }
  return IsWritableDir(dir);
}

// Desktop entry string values escape backslashes and control characters.
QString EscapeString(const QString& value) {
  // Exec quoting happens first, so one backslash in a path ends up as four in the file:
  // DesktopExecFromPath makes it two, and this doubles each.
  QString escaped;
  for (QChar c : value) {
    switch (c.unicode()) {
      case u'\\': escaped += QStringLiteral("\\\\"); break;
      case u'\n': escaped += QStringLiteral("\\n"); break;
      case u'\t': escaped += QStringLiteral("\\t"); break;
      case u'\r': escaped += QStringLiteral("\\r"); break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Also reads \s as a space; an unknown escape keeps the character after it, and a lone backslash
// at the end stays as it is.
QString UnescapeString(const QString& value) {
  QString plain;
  for (qsizetype i = 0; i < value.size(); ++i) {
    QChar c = value.at(i);
    if (c == u'\\' && i + 1 < value.size()) {
      const QChar next = value.at(++i);
      switch (next.unicode()) {
        case u'n': c = u'\n'; break;
        case u't': c = u'\t'; break;
        case u'r': c = u'\r'; break;
        case u's': c = u' '; break;
        default: c = next;
      }
    }
    plain += c;
  }
  return plain;
}

}  // namespace

// A path with no reserved character stays bare; otherwise it is put in double quotes, with the
// characters " ` $ and backslash escaped by a backslash. Either way each % is doubled, e.g.
// /opt/my app/run%1 becomes "/opt/my app/run%%1".
QString DesktopExecFromPath(const QString& exePath) {
  QString arg = exePath;
  if (std::any_of(exePath.begin(), exePath.end(),
                  [](QChar c) { return kReservedInExec.contains(c); })) {
    arg = QStringLiteral("\"");
    for (QChar c : exePath) {
      if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
        arg += u'\\';
      arg += c;
    }
    arg += u'"';
  }
  return arg.replace(u'%', QStringLiteral("%%"));
}

// A bare Exec value ends at its first space, which also drops any arguments; a quoted one runs to
// the first unescaped quote, or to the end if none closes it. An empty value gives an empty path.
QString PathFromDesktopExec(const QString& exec) {
  const QString text = QString(exec).replace(QStringLiteral("%%"), QStringLiteral("%"));
  if (!text.startsWith(u'"'))
    return text.section(u' ', 0, 0);
  QString path;
  for (qsizetype i = 1; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == u'"')
      break;
    if (c == u'\\' && i + 1 < text.size())
      path += text.at(++i);
    else
      path += c;
  }
  return path;
}

TXdgAutorun::TXdgAutorun(QString configHome) : FConfigHome(std::move(configHome)) {}

QString TXdgAutorun::EntryPath() const {
  return FConfigHome + QStringLiteral("/autostart/") + kEntryFile;
}

QString TXdgAutorun::ReadEntry() const {
  const QString folder = FConfigHome + QStringLiteral("/autostart");
  // An unwritable folder reads as no entry, matching WriteEntry and DeleteEntry, which refuse
  // there.
  if (!CanWriteIn(folder))
    return {};
  QFile file(EntryPath());
  if (!file.open(QIODevice::ReadOnly))
    return {};
  // Only keys of the [Desktop Entry] group count; lines in any other group are skipped.
  bool inMainGroup = false;
  QString exec;
  for (const QString& rawLine : QString::fromUtf8(file.readAll()).split(u'\n')) {
    const QString line = rawLine.trimmed();
    if (line.startsWith(u'[')) {
      inMainGroup = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inMainGroup)
      continue;
    const qsizetype equals = line.indexOf(u'=');
    // Blank lines and any other line without '=' are skipped.
    if (equals < 0)
      continue;
    const QString key = line.left(equals).trimmed();
    const QString value = UnescapeString(line.mid(equals + 1).trimmed());
    // A hidden entry is one the desktop treats as deleted.
    if (key == QStringLiteral("Hidden") && value == QStringLiteral("true"))
      return {};
    // The first Exec wins; later duplicates are ignored.
    if (key == QStringLiteral("Exec") && exec.isEmpty())
      exec = value;
  }
  return PathFromDesktopExec(exec);
}

bool TXdgAutorun::WriteEntry(const QString& exePath) {
  const QString folder = FConfigHome + QStringLiteral("/autostart");
  // mkpath creates autostart and any missing parents, and succeeds when the folder already exists.
  if (!CanWriteIn(folder) || !QDir().mkpath(folder))
    return false;
  // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed write
  // leaves the old entry as it was.
  QSaveFile file(EntryPath());
  if (!file.open(QIODevice::WriteOnly))
    return false;
  // TryExec: a desktop skips the entry once the program is gone, instead of failing to start
  // it at every login.
  const QString text = QStringLiteral("[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Name=Wavelark U\n"
                                      "TryExec=") +
                       EscapeString(exePath) + QStringLiteral("\nExec=") +
                       EscapeString(DesktopExecFromPath(exePath)) +
                       QStringLiteral("\nTerminal=false\n"
                                      "X-GNOME-Autostart-enabled=true\n");
  file.write(text.toUtf8());
  // commit also fails when the write above failed.
  return file.commit();
}

bool TXdgAutorun::DeleteEntry() {
  const QString folder = FConfigHome + QStringLiteral("/autostart");
  if (!CanWriteIn(folder))
    return false;
  // False also when there was no entry to remove.
  return QFile::remove(EntryPath());
}
