// The one back-off of the engine's input: after a connection ends or fails, or a read of a
// live playlist finds the end or an error, the input is tried again at once, then after
// 0.5 s, 1, 2, 4 s and so on up to every 8 s. A drop that the server answers at once costs
// nothing, and a server that is down gets no flood. Read thread only.
#pragma once

#include <algorithm>
#include <chrono>

class TReadRetry {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstWait{500};
  static constexpr std::chrono::milliseconds kLongestWait{8000};

  // A try that failed or found the end: the next one waits its turn.
  void Failed(TClock::time_point now) {
    FNextTry = now + FWait;
    FWait = FWait.count() == 0 ? kFirstWait : std::min(FWait * 2, kLongestWait);
    ++FFailures;
  }
  // A try that brought data: the next failure is tried again at once.
  void Succeeded() {
    FWait = std::chrono::milliseconds{0};
    FNextTry = {};
    FFailures = 0;
  }
  // How long until the next try may go; zero when it may go now.
  std::chrono::milliseconds Remaining(TClock::time_point now) const {
    if (now >= FNextTry) return std::chrono::milliseconds{0};
    return std::chrono::ceil<std::chrono::milliseconds>(FNextTry - now);
  }
  // Tries that failed since the last success.
  int Failures() const { return FFailures; }

 private:
  std::chrono::milliseconds FWait{0};
  TClock::time_point FNextTry{};
  int FFailures = 0;
};
