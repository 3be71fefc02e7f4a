// Brings a station that was heard back after its stream ended or its read failed: the same
// station is started again after 0.5 s, then 1, 2, 4, 8 s and so on, at most 30 s apart,
// until it plays again or the user picks another station, stops, pauses or quits. A station
// never heard (its first open failed) is left failed. Main thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

#include "player/PlayerTypes.h"

class TStationReconnect : public QObject {
 public:
  // Starts the station again; attempt counts from 1.
  using TRestart = std::function<void(int attempt)>;
  // Shows that the station is being reconnected, for the try about to come.
  using TShowWaiting = std::function<void(int attempt)>;

  TStationReconnect(QObject* parent, TRestart restart, TShowWaiting showWaiting);

  void SetEnabled(bool enabled) { FEnabled = enabled; }
  // The user's new listen, stop or pause: any wait ends and the station counts as not heard.
  void Cancel();
  // A state the player reports. False when the state's own text must not be shown: the end
  // that starts a reconnect, and the stop of the ended playback as the new try replaces it.
  bool PlayerState(TPlayState state);
  // An open that failed, or a start that gave up before it opened: the next try is planned
  // while reconnecting.
  void TryFailed();

  // From the end that started it until the station plays again (or the user ends it).
  bool Reconnecting() const { return FReconnecting; }
  static std::chrono::milliseconds WaitBefore(int attempt);

 private:
  void PlanNextTry();

  TRestart FRestart;
  TShowWaiting FShowWaiting;
  QTimer FTimer;
  QElapsedTimer FPlayingSince;
  bool FEnabled = true;
  bool FHeard = false;
  bool FReconnecting = false;
  // The last try; kept while the station plays again, so that a try that plays only briefly
  // makes the next wait longer.
  int FAttempt = 0;
};
