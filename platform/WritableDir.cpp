/*
 * stat gives the type and permission bits; access then checks write and search rights for the real
 * user.
 */
#include "platform/WritableDir.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

bool IsWritableDir(const QString& dir) {
  const QByteArray name = QFile::encodeName(dir);
  struct stat info {};
  return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
         ::access(name.constData(), W_OK | X_OK) == 0;
}
