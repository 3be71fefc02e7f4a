// The configuration file, read and written key by key. Every call opens the file by name,
// does its work and closes it again: nothing is cached, so a change made by another writer
// is seen by the next call.
//
// Rules: "[name]" opens a section; an entry line is key "=" value, both trimmed of blanks
// and tabs, the value read without a matching pair of enclosing single or double quotes and
// cut to 2047 characters. Sections and keys compare without regard to letter case; the
// first section of a name and the first line of a key win. A missing file has no sections.
// Writing replaces the value of a key's first line in place, adds a new key after the last
// entry of its section, and a new section at the end of the file. A write holds
// IniFileLock() across its read and rewrite: never call one while holding that lock.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class TIniFile {
public:
  explicit TIniFile(QString path);

  const QString& FileName() const { return FPath; }

  // The value, or `def` when the key is absent.
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Writing the empty text keeps the key with an empty value. A file found in another
  // encoding is converted, its original kept once as "<full path>.bak". Throws
  // EIniFileError "Unable to write to <full path>" when the file cannot be written; the
  // file is then unchanged.
  void WriteString(const QString& section, const QString& key, const QString& value);
  bool ValueExists(const QString& section, const QString& key) const;
  bool SectionExists(const QString& section) const;
  // The keys of every entry line of the section in file order, a repeated key as often as
  // it occurs; empty for a missing section.
  QStringList ReadSection(const QString& section) const;

private:
  QString FPath;
};

// The configuration file's full path: the executable's path with its extension replaced by
// ".ini" ("/opt/wl/wavelark" -> "/opt/wl/wavelark.ini"). WAVELARK_INI overrides it.
QString ConfigFilePath();

// Longest value a read returns, in UTF-16 code units.
inline constexpr int kIniMaxValueLength = 2047;

// The same rules on the file's lines held in memory, for a change of several keys that is
// written in one piece (ModifyIniLines).
//
// The line of the first entry of `key` in the first section `section`, or -1.
qsizetype IniEntryLine(const QStringList& lines, const QString& section, const QString& key);
// The key and the value as read (quotes removed, cut) of an entry line; nullopt for any other.
std::optional<std::pair<QString, QString>> IniEntryOf(const QString& line);
// `lines` with the key written as WriteString writes it.
QStringList IniLinesWithValue(QStringList lines, const QString& section, const QString& key,
                              const QString& value);
