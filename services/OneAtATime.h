// Runs calls on one thread without ever running one inside another. A wait inside a call
// may run the thread's queued calls (the player pumps the main thread's calls while it
// opens), so a later call can come due while an earlier one is still running. It is kept
// instead, and once the running call has returned the newest kept call runs.
#pragma once

#include <functional>

class TOneAtATime {
 public:
  void Run(std::function<void()> call);

 private:
  bool FRunning = false;
  std::function<void()> FKept;
};
