// When the read loop tries its input again after the input ended or failed. A live stream
// that ended, or a server that keeps refusing, is tried again half a second later, then
// less and less often, up to every 8 s: an ended stream costs next to nothing and a server
// that is down gets no flood. Read thread only.
#pragma once

#include <algorithm>
#include <chrono>

class TReadRetry {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstWait{500};
  static constexpr std::chrono::milliseconds kLongestWait{8000};

  // A read that failed or found the end: the next one waits.
  void Failed(TClock::time_point now) {
    FNextTry = now + FWait;
    FWait = std::min(FWait * 2, kLongestWait);
  }
  // A read that brought data: the next failure is tried again soon.
  void Succeeded() {
    FWait = kFirstWait;
    FNextTry = {};
  }
  // How long until the next read may go; zero when it may go now.
  std::chrono::milliseconds Remaining(TClock::time_point now) const {
    if (now >= FNextTry) return std::chrono::milliseconds{0};
    return std::chrono::ceil<std::chrono::milliseconds>(FNextTry - now);
  }

 private:
  std::chrono::milliseconds FWait = kFirstWait;
  TClock::time_point FNextTry{};
};
