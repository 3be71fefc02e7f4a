// What the station-service threads need of the main window: its status panels, the station
// list's text, the caption and tray tip, the clipboard, the licence file and the player
// FFPlayer1. The window implements it; tests put a fake in its place. Every member runs on
// the main thread only: the threads reach it through RunOnStationWindow and
// PostToStationWindow, which find the window that is there when the call runs, so a call
// arriving after the window has gone is dropped.
#pragma once

#include <QString>

#include <functional>

class TFFPlayer;

class TStationWindow {
 public:
  virtual ~TStationWindow() = default;

  virtual void SetStatusText(int panel, const QString& text) = 0;
  // The text of the station list: the title picked, empty when none is.
  virtual QString StationTitle() const = 0;
  virtual void SetFormCaption(const QString& strPlayName) = 0;
  // 3: status panel 0 shows the programme name of the station playing.
  virtual void doSomeThing(int index) = 0;
  // The empty text empties the clipboard.
  virtual void SetClipboardText(const QString& text) = 0;
  // The licence file of the media components: in the working directory, or beside a
  // per-user configuration file.
  virtual QString LicenceFile() const = 0;
  // Writes the licence file; throws when it cannot.
  virtual void ExDLL() = 0;
  // The player FFPlayer1.
  virtual TFFPlayer& Player() = 0;
  // Exactly what a click on the listen button does.
  virtual void ClickListen() = 0;
};

// The window the threads talk to, or none. Main thread only: the window sets itself when it
// has been made and clears itself before it goes.
TStationWindow* ActiveStationWindow();
void SetActiveStationWindow(TStationWindow* window);

// Runs fn with the window on the main thread and waits for it; false when fn did not run
// (no window by then, or the program is leaving).
bool RunOnStationWindow(const std::function<void(TStationWindow&)>& fn);
// The same without waiting: queued behind every call handed over before it.
void PostToStationWindow(std::function<void(TStationWindow&)> fn);
