/*
 * A call arriving while another runs replaces any kept call, and the loop runs it afterwards.
 */
#include "services/OneAtATime.h"

#include <utility>

void TOneAtATime::Run(std::function<void()> call) {
  if (FRunning) {
    FKept = std::move(call);
    return;
  }
  FRunning = true;
  struct TRelease {
    TOneAtATime& runner;
    // Runs on a throw too, dropping any kept call.
    ~TRelease() {
      runner.FRunning = false;
      runner.FKept = nullptr;
    }
  } release{*this};
  while (call) {
    call();
    call = std::exchange(FKept, nullptr);
  }
}
