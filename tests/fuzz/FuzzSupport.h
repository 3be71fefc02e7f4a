// What the fuzz targets share: a broken check stops the run, so libFuzzer keeps the input
// that broke it, and the targets that need files keep them in one scratch folder.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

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
