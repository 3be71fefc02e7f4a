// The programme lookup: asks the radio portal for the name of the programme on air and
// shows it in status panel 0 while the station it was asked for still plays.
#pragma once

class TThreadGetNowProgram {
 public:
  // Starts at once on a new thread that frees itself when it ends; the station's id is
  // taken from the play state. A failed request ends the lookup and changes nothing.
  static void Start();
  // The lookup on the calling thread; true when the request was answered.
  static bool Lookup();
};
