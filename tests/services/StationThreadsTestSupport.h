// The main thread of the station-service threads in tests: an application object whose
// event loop the test turns, and a window that records what the threads do to it.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

#include "FakeStationWindow.h"
#include "core/srcGLOBAL.h"

class StationThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { myPlayState().Reset(); }

  // Turns the event loop until done holds; the bound keeps a fault from hanging.
  static bool PumpUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static void PumpFor(std::chrono::milliseconds time) { PumpUntil([] { return false; }, time); }

  int FArgc = 1;
  char FName[14] = "test_services";
  char* FArgv[2] = {FName, nullptr};
  QCoreApplication FApp{FArgc, FArgv};
  TFakeStationWindow FWindow;
};
