#include "tools/wavelark-play/StopSignals.h"

#include <pthread.h>

namespace {
// Sent by the destructor: ends the waiting thread without a timer to poll.
constexpr int kQuitSignal = SIGUSR1;
}  // namespace

TStopSignals::TStopSignals(std::function<void()> onStop) : FOnStop(std::move(onStop)) {
  sigemptyset(&FSignals);
  sigaddset(&FSignals, SIGINT);
  sigaddset(&FSignals, SIGTERM);
  sigaddset(&FSignals, kQuitSignal);
  pthread_sigmask(SIG_BLOCK, &FSignals, nullptr);
  FWaiter = std::thread([this] {
    for (;;) {
      int received = 0;
      if (sigwait(&FSignals, &received) != 0) continue;
      if (received == kQuitSignal) return;
      FOnStop();
    }
  });
}

TStopSignals::~TStopSignals() {
  pthread_kill(FWaiter.native_handle(), kQuitSignal);
  FWaiter.join();
}
