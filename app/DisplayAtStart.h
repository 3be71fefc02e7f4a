// Without a display to open (DISPLAY naming no X server: a session not yet up, an autostart
// too early, ssh without forwarding) Qt writes a few lines and ends the process with abort()
// from the application object's constructor. Made before that object, this ends the program
// instead as the loss of the display does: one line on standard error and status 1, with
// nothing saved, since nothing was read yet.
//
// Qt's messages meanwhile are held back, and passed on once the display is open.
#pragma once

class TDisplayAtStart {
 public:
  TDisplayAtStart();
  ~TDisplayAtStart();
  TDisplayAtStart(const TDisplayAtStart&) = delete;
  TDisplayAtStart& operator=(const TDisplayAtStart&) = delete;

  // The application object exists: Qt's messages go where they went before, those held
  // back first.
  void Opened();

 private:
  bool FOpened = false;
};
