// The log file: opened on the first line written, kept open, closed when its name or the
// switch changes. While open it holds an exclusive lock, so two writers never interleave.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fflog {

class TLogFile {
 public:
  TLogFile() = default;
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  std::string Path() const;
  // Returns true when the name changed; the open file is then closed.
  bool SetPath(const std::string& path);
  void Close();
  bool IsOpen() const;

  // Writes the line and CR LF, opening the file at its end (created when missing).
  // Returns the error text when the file cannot be opened or written; the file is then
  // closed. Nothing is written while the name is empty.
  std::optional<std::string> WriteLine(std::string_view line);

  // Empties the open file; with none open, deletes the named file. False when that failed.
  bool Clear();

 private:
  void CloseLocked();

  mutable std::mutex FLock;
  std::string FPath;
  int FFd = -1;  // owned: closed by CloseLocked
};

}  // namespace fflog
