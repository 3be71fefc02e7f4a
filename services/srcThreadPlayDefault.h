// Plays the default station at start-up: once the main window is ready, presses its listen
// button on the main thread.
#pragma once

class TThreadPlayDefault {
 public:
  // Starts at once on a new thread that frees itself when it ends.
  static void Start();
};
