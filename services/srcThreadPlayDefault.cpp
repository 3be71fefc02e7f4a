#include "services/srcThreadPlayDefault.h"

#include <chrono>
#include <thread>

#include "core/srcGLOBAL.h"
#include "services/StationWindow.h"

void TThreadPlayDefault::Start() {
  std::thread([] {
    while (!gFormReady) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Runs once the main thread turns its event loop, that is after the window was made.
    RunOnStationWindow([](TStationWindow& window) { window.ClickListen(); });
  }).detach();
}
