// SIGINT and SIGTERM ask wavelark-play for an orderly stop instead of ending it at once, so a
// benchmark can time a stop from outside the same way for every player it runs.
#pragma once

#include <csignal>
#include <functional>
#include <thread>

class TStopSignals {
 public:
  // Blocks the signals in the calling thread before anything else starts, so every thread
  // made later inherits the mask and only the waiting thread takes them. onStop runs on
  // that thread, once per signal.
  explicit TStopSignals(std::function<void()> onStop);
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

 private:
  sigset_t FSignals{};
  std::function<void()> FOnStop;
  std::thread FWaiter;
};
