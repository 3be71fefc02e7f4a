// What the fuzz targets share: a broken check stops the run, so libFuzzer keeps the input
// that broke it; the targets that need files keep them in one scratch folder; the
// configuration file's section names as its reading rules find them.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char* what, const QString& detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "check failed: %s\n%s\n", what, qUtf8Printable(detail));
  std::abort();
}

// On tmpfs where there is one: the configuration writer syncs every file it writes, and a
// disk would make that the whole cost of a run.
inline QString ScratchFolder() {
  static const QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                        ? QStringLiteral("/dev/shm/wavelark-fuzz-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/wavelark-fuzz-XXXXXX"));
  Require(folder.isValid(), "a scratch folder", folder.errorString());
  return folder.path();
}

inline void PutBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
          "writing a scratch file", path);
}

inline QByteArray GetBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of the bytes libFuzzer hands over: they are not followed by a NUL.
inline QByteArray InputBytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString TrimmedOfBlanks(const QString& text) {
  const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text.at(begin))) ++begin;
  while (end > begin && isBlank(text.at(end - 1))) --end;
  return text.mid(begin, end - begin);
}

// Names differing only in letter case are one: the first spelling stays.
inline QStringList OnePerName(const QStringList& names) {
  QStringList kept;
  for (const QString& name : names) {
    const bool seen = std::any_of(kept.cbegin(), kept.cend(), [&](const QString& k) {
      return k.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!seen) kept.append(name);
  }
  return kept;
}

// The sections the headers name, once each: a header is a line that begins, after blanks and
// tabs, with "[" and holds a "]" after it.
inline QStringList SectionNames(const QStringList& lines) {
  QStringList names;
  for (const QString& line : lines) {
    const QString text = TrimmedOfBlanks(line);
    const qsizetype close = text.indexOf(u']');
    if (text.startsWith(u'[') && close > 0) names.append(TrimmedOfBlanks(text.mid(1, close - 1)));
  }
  return OnePerName(names);
}
