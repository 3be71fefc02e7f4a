/*
 * Keeps the process-wide terminating flag and a registry of wake callbacks; setting it true runs
 * every registered wake under the registry lock, and each TTerminationWake keeps its callback
 * registered for its own lifetime.
 */
#include "medialib/Terminating.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {
std::atomic<bool> gTerminating{false};

struct TWakes {
  std::mutex lock;
  std::vector<const std::function<void()>*> wakes;  // guarded by lock
};

TWakes& Wakes() {
  // Never destroyed: threads may still register as the process exits.
  static TWakes& wakes = *new TWakes;
  return wakes;
}
}  // namespace

bool Terminating() { return gTerminating.load(); }

void SetTerminating(bool value) {
  TWakes& registry = Wakes();
  // Held while the wakes run, so no TTerminationWake is destroyed while its callback runs.
  std::lock_guard lock(registry.lock);
  gTerminating.store(value);
  if (value)
    for (const std::function<void()>* wake : registry.wakes) (*wake)();
}

TTerminationWake::TTerminationWake(std::function<void()> wake) : FWake(std::move(wake)) {
  TWakes& registry = Wakes();
  std::lock_guard lock(registry.lock);
  registry.wakes.push_back(&FWake);
}

TTerminationWake::~TTerminationWake() {
  TWakes& registry = Wakes();
  std::lock_guard lock(registry.lock);
  std::erase(registry.wakes, &FWake);
}
