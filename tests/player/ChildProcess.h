// A program run by a test: its standard output read line by line, signals sent to it, its
// end awaited. A child still running when the object goes is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace wltest {

class TChildProcess {
 public:
  explicit TChildProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    FOut = fds[0];
  }
  ~TChildProcess() {
    if (Running()) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    if (FOut >= 0) ::close(FOut);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Started() const { return FPid > 0; }
  bool Running() const { return FPid > 0 && !FStatus; }

  // Reads output until a line equal to line has come; false at the end of the output or
  // when the time ran out.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (size_t seen = 0;;) {
      for (; seen < FLines.size(); ++seen)
        if (FLines[seen] == line) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Read(static_cast<int>(left.count()))) return false;
    }
  }
  // The whole output once the child has ended; what came so far before that.
  const std::vector<std::string>& Lines() {
    while (Read(0)) {
    }
    return FLines;
  }

  void Signal(int sig) { ::kill(FPid, sig); }

  // The wait status once the child has ended within the time.
  std::optional<int> WaitForEnd(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!FStatus) {
      int status = 0;
      if (::waitpid(FPid, &status, WNOHANG) == FPid) {
        FStatus = status;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return FStatus;
  }

 private:
  // Takes what output is there, waiting up to timeoutMs for some; false at its end or when
  // none came.
  bool Read(int timeoutMs) {
    pollfd p{FOut, POLLIN, 0};
    if (FOut < 0 || ::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[512];
    const ssize_t n = ::read(FOut, buffer, sizeof buffer);
    if (n <= 0) return false;
    FPending.append(buffer, static_cast<size_t>(n));
    for (size_t at; (at = FPending.find('\n')) != std::string::npos;) {
      FLines.push_back(FPending.substr(0, at));
      FPending.erase(0, at + 1);
    }
    return true;
  }

  pid_t FPid = -1;
  int FOut = -1;
  std::string FPending;
  std::vector<std::string> FLines;
  std::optional<int> FStatus;
};

}  // namespace wltest
