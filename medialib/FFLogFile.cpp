/*
 * Keeps one log file open in append mode under FLock, opening it only when WriteLine first needs
 * it and locking it exclusively with flock. The file is closed when the path changes, on Close, on
 * destruction, and after a failed write, so the next line opens the file again. Every public
 * method takes FLock, and CloseLocked expects it to be held already.
 */
#include "medialib/FFLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fflog {

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Writes all of data; returns 0 or the errno of the failure.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write may store fewer bytes than asked, so the loop moves past what was written, e.g. 100
    // bytes with 60 written leaves 40 to send. EINTR retries the same range.
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

TLogFile::~TLogFile() { CloseLocked(); }

std::string TLogFile::Path() const {
  std::lock_guard lock(FLock);
  return FPath;
}

bool TLogFile::SetPath(const std::string& path) {
  std::lock_guard lock(FLock);
  // The same name keeps the open file and reports no change.
  if (path == FPath) return false;
  CloseLocked();
  FPath = path;
  return true;
}

void TLogFile::Close() {
  std::lock_guard lock(FLock);
  CloseLocked();
}

bool TLogFile::IsOpen() const {
  std::lock_guard lock(FLock);
  return FFd >= 0;
}

void TLogFile::CloseLocked() {
  if (FFd < 0) return;
  ::close(FFd);
  FFd = -1;
}

std::optional<std::string> TLogFile::WriteLine(std::string_view line) {
  std::lock_guard lock(FLock);
  if (FPath.empty()) return std::nullopt;
  if (FFd < 0) {
    const int fd = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return "Cannot open log file \"" + FPath + "\": " + ErrnoText(errno);
    // A second writer that locks the file too (another instance) is refused.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return "Cannot open log file \"" + FPath + "\": it is in use by another writer";
      return "Cannot open log file \"" + FPath + "\": " + ErrnoText(error);
    }
    FFd = fd;
  }
  int error = WriteAll(FFd, line.data(), line.size());
  if (error == 0) error = WriteAll(FFd, "\r\n", 2);
  if (error == 0) return std::nullopt;
  // Closing after a failure makes the next WriteLine open the file afresh and take the lock again.
  CloseLocked();
  return "Cannot write log file \"" + FPath + "\": " + ErrnoText(error);
}

bool TLogFile::Clear() {
  std::lock_guard lock(FLock);
  // Appending writes follow the new end, so the next line starts the file again.
  if (FFd >= 0) return ::ftruncate(FFd, 0) == 0;
  if (FPath.empty()) return true;
  // A file that is already missing counts as cleared.
  return ::unlink(FPath.c_str()) == 0 || errno == ENOENT;
}

}  // namespace fflog
