#include "core/IniFileText.h"

#include "core/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace {

std::optional<QString> DecodeStrictly(QStringDecoder decoder, const QByteArray& bytes) {
  if (!decoder.isValid())
    return std::nullopt;
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    return std::nullopt;
  return text;
}

// UTF-16 without a byte-order mark. The brackets, "=" and line ends of an INI file are ASCII,
// so many bytes are zero: on the odd offsets in little-endian, the even ones in big-endian.
// 8-bit text has none, and a stray zero in it must not make it UTF-16: at least one code
// unit in eight must show one, as even a forty-character Chinese title with "=id" does.
std::optional<QStringConverter::Encoding> Utf16ByZeroBytes(const QByteArray& bytes) {
  qsizetype even = 0;
  qsizetype odd = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i)
    if (bytes.at(i) == '\0')
      ++(i % 2 == 0 ? even : odd);
  const qsizetype enough = std::max<qsizetype>(1, bytes.size() / 16);
  if (odd > even && odd >= enough)
    return QStringConverter::Utf16LE;
  if (even > odd && even >= enough)
    return QStringConverter::Utf16BE;
  return std::nullopt;
}

bool HasPrivateUseCharacters(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
      return true;
  return false;
}

[[noreturn]] void ThrowUnableToWrite(const QString& path) {
  throw EIniFileError(QStringLiteral("Unable to write to %1").arg(path));
}

// The file a write must replace: the target of a symbolic link rather than the link.
QString WriteTarget(const QString& absolutePath) {
  const QFileInfo info(absolutePath);
  if (!info.isSymLink())
    return absolutePath;
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

mode_t CurrentUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Umask:")) {
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok)
          return static_cast<mode_t>(mask);
      }
    }
  }
  return 022;
}

bool WriteAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

// Rewrites the file where it stands, for a folder that takes no new file beside it (a
// system-wide install). Room for the new text is reserved first, so that a full disk fails
// the write before a byte has changed. The inode stays, and with it hard links, extended
// attributes, owner and permissions.
void WriteInPlace(const QByteArray& targetName, const QByteArray& bytes, const QString& absolute) {
  const int fd = ::open(targetName.constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    ThrowUnableToWrite(absolute);
  const bool reserved =
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) == 0 ||
      errno == EOPNOTSUPP;
  bool ok = reserved && WriteAll(fd, bytes) &&
            ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok)
    ThrowUnableToWrite(absolute);
}

// The bytes of an existing file; nullopt for a missing one. Throws when the file is there
// but cannot be read whole, since writing then would throw its contents away.
std::optional<QByteArray> ReadForRewrite(const QString& path) {
  QFile file(path);
  if (!file.exists())
    return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    ThrowUnableToWrite(QFileInfo(path).absoluteFilePath());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    ThrowUnableToWrite(QFileInfo(path).absoluteFilePath());
  return bytes;
}

bool IsInOwnEncoding(const QByteArray& bytes) { return bytes.startsWith("\xFF\xFE"); }

// The file as found, kept once as "<name>.bak" before it is converted to the program's own
// encoding, so that a wrong guess at its encoding never costs the stations in it. A copy
// already there is an older original and stays. The copy is written under a temporary name
// and renamed: one cut short by a kill would otherwise pass for that older original. Throws
// when no copy can be made.
void KeepOriginal(const QString& path, const QByteArray& bytes) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QFileInfo copy(absolute + QStringLiteral(".bak"));
  const QByteArray copyName = QFile::encodeName(copy.filePath());
  struct stat existing {};
  if (::lstat(copyName.constData(), &existing) == 0)
    return;
  struct stat original {};
  const bool found = ::stat(QFile::encodeName(absolute).constData(), &original) == 0;
  const mode_t mode = found ? original.st_mode & 0666 : 0600;
  QByteArray tempName = QFile::encodeName(copy.absolutePath() + QStringLiteral("/.") +
                                          copy.fileName() + QStringLiteral(".XXXXXX"));
  const int fd = ::mkstemp(tempName.data());
  if (fd < 0)
    ThrowUnableToWrite(absolute);
  bool ok = ::fchmod(fd, mode & ~CurrentUmask()) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tempName.constData(), copyName.constData()) == 0;
  if (!ok) {
    ::unlink(tempName.constData());
    ThrowUnableToWrite(absolute);
  }
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (c != u'\r' && c != u'\n')
      continue;
    lines.append(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
      ++i;
    start = i + 1;
  }
  if (start < size)
    lines.append(text.mid(start));
  return lines;
}

QString JoinLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) {
    text += line;
    text += QStringLiteral("\r\n");
  }
  return text;
}

}  // namespace

QString DecodeIniBytes(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE"))
    return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
  if (bytes.startsWith("\xFE\xFF"))
    return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QStringDecoder(QStringConverter::Utf8).decode(bytes.mid(3));
  // Before UTF-8, which would take ASCII-only UTF-16 for text full of NUL characters.
  if (const auto utf16 = Utf16ByZeroBytes(bytes))
    return QStringDecoder(*utf16).decode(bytes);
  if (auto utf8 = DecodeStrictly(QStringDecoder(QStringConverter::Utf8), bytes))
    return *utf8;
  // Big5 accepts many Western byte pairs too, landing them in its user-defined area: such a
  // result is more likely Latin text.
  if (auto big5 = DecodeStrictly(QStringDecoder("Big5"), bytes);
      big5 && !HasPrivateUseCharacters(*big5))
    return *big5;
  return QString::fromLatin1(bytes);
}

QByteArray EncodeIniText(const QString& text) {
  QByteArray bytes;
  bytes.reserve(2 + text.size() * 2);
  bytes.append("\xFF\xFE", 2);
  // Code unit by code unit, so even a lone surrogate survives the round trip.
  for (QChar c : text) {
    const char16_t unit = c.unicode();
    bytes.append(static_cast<char>(unit & 0xFF));
    bytes.append(static_cast<char>(unit >> 8));
  }
  return bytes;
}

QString ReadIniText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return DecodeIniBytes(file.readAll());
}

QStringList ReadIniLines(const QString& path) { return SplitLines(ReadIniText(path)); }

std::mutex& IniFileLock() {
  // Never destroyed: the program holds it while it exits.
  static std::mutex& lock = *new std::mutex;
  return lock;
}

void WriteIniText(const QString& path, const QString& text) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  const QString target = WriteTarget(absolute);
  const QByteArray targetName = QFile::encodeName(target);

  struct stat old {};
  const bool exists = ::stat(targetName.constData(), &old) == 0;
  // A file without its owner's write permission is read-only, even to root.
  if (exists && (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0 ||
                 ::access(targetName.constData(), W_OK) != 0))
    ThrowUnableToWrite(absolute);

  const QFileInfo targetInfo(target);
  QByteArray tempName =
      QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                        QStringLiteral(".XXXXXX"));
  const QByteArray bytes = EncodeIniText(text);
  const int fd = ::mkstemp(tempName.data());
  if (fd < 0) {
    if (!exists)
      ThrowUnableToWrite(absolute);
    WriteInPlace(targetName, bytes, absolute);
    return;
  }

  const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  bool ok = ::fchmod(fd, mode) == 0;
  if (ok && exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Keeping the owner is best effort: only root may give a file away.
    [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
  }
  ok = ok && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tempName.constData(), targetName.constData()) == 0;
  if (!ok) {
    ::unlink(tempName.constData());
    ThrowUnableToWrite(absolute);
  }
}

void WriteIniLines(const QString& path, const QStringList& lines) {
  WriteIniText(path, JoinLines(lines));
}

void ModifyIniLines(const QString& path, const std::function<QStringList(QStringList)>& edit) {
  std::lock_guard lock(IniFileLock());
  const std::optional<QByteArray> bytes = ReadForRewrite(path);
  QStringList lines = bytes ? SplitLines(DecodeIniBytes(*bytes)) : QStringList();
  lines = edit(std::move(lines));
  if (bytes && !bytes->isEmpty() && !IsInOwnEncoding(*bytes))
    KeepOriginal(path, *bytes);
  WriteIniLines(path, lines);
}
