// SIGTERM and SIGINT (a logout, Ctrl+C in a terminal) end the program the way its exit command
// does, on the main thread. The signal handler only writes a byte into a socket pair; a
// socket notifier on the main thread reads it and runs the callback. The handlers are in
// place from construction to destruction, and the ones before are put back afterwards.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <functional>
#include <memory>
#include <signal.h>

class TTerminationSignals : public QObject {
  Q_OBJECT

 public:
  // `onSignal` runs on the main thread once for each signal that arrives.
  explicit TTerminationSignals(std::function<void()> onSignal);
  ~TTerminationSignals() override;
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

 private:
  void Drain();

  static constexpr std::array<int, 2> kSignals = {SIGTERM, SIGINT};

  std::function<void()> FOnSignal;
  std::array<int, 2> FSockets{-1, -1};  // [0] read on the main thread, [1] written by the handler
  std::array<struct sigaction, 2> FPrevious{};
  std::unique_ptr<QSocketNotifier> FNotifier;
};
