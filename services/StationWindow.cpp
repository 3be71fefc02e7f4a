/*
 * Keeps the active station window in a main-thread global and lets other threads reach it:
 * RunOnStationWindow waits through SendToMainThread, and PostToStationWindow queues through
 * PostToMainThread. Both look the window up only when the call runs.
 */
#include "services/StationWindow.h"

#include <utility>

#include "services/MainThreadCall.h"

namespace {

// Read and written on the main thread only.
TStationWindow* gActiveWindow = nullptr;

}  // namespace

TStationWindow* ActiveStationWindow() { return gActiveWindow; }

void SetActiveStationWindow(TStationWindow* window) { gActiveWindow = window; }

bool RunOnStationWindow(const std::function<void(TStationWindow&)>& fn) {
  bool ran = false;
  SendToMainThread([&] {
    if (TStationWindow* window = ActiveStationWindow()) {
      fn(*window);
      ran = true;
    }
  });
  // ran stays false when SendToMainThread returns without running the lambda, or when no window
  // was set.
  return ran;
}

void PostToStationWindow(std::function<void(TStationWindow&)> fn) {
  PostToMainThread([fn = std::move(fn)] {
    if (TStationWindow* window = ActiveStationWindow()) fn(*window);
  });
}
