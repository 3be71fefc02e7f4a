// The process-wide terminating flag: set once the application begins to quit, it ends the
// library's waiting loops. A loop that waits without a timeout registers how to wake it
// (TTerminationWake), so that it needs no timer to see the flag.
#pragma once

#include <functional>

bool Terminating();
// Setting the flag runs every registered wake.
void SetTerminating(bool value);

// While it lives, wake runs (under the registry's lock, so never after the destructor has
// returned) each time the flag is set. wake must not block.
class TTerminationWake {
 public:
  explicit TTerminationWake(std::function<void()> wake);
  ~TTerminationWake();
  TTerminationWake(const TTerminationWake&) = delete;
  TTerminationWake& operator=(const TTerminationWake&) = delete;

 private:
  std::function<void()> FWake;
};
