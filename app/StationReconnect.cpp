/*
 * Player reports drive the reconnect. A play or resume marks the station heard and ends any wait.
 * The end of a heard station plans a try, which bumps the attempt and starts the single-shot timer
 * whose timeout calls the restart callback with that attempt. A failed open plans the next try,
 * and Cancel clears every piece of this state.
 */
#include "app/StationReconnect.h"

#include <algorithm>

namespace {

constexpr std::chrono::milliseconds kFirstWait{500};
constexpr std::chrono::milliseconds kLongestWait{30000};
// A try counts as a return once it has played this long; one that ends sooner (a server that
// answers and hangs up at once) keeps the waits growing.
constexpr qint64 kSteadyPlayMs = 1000;

}  // namespace

TStationReconnect::TStationReconnect(QObject* parent, TRestart restart, TShowWaiting showWaiting)
    : QObject(parent), FRestart(std::move(restart)), FShowWaiting(std::move(showWaiting)) {
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, [this] { FRestart(FAttempt); });
}

std::chrono::milliseconds TStationReconnect::WaitBefore(int attempt) {
  std::chrono::milliseconds wait = kFirstWait;
  // Doubling starts at the second try, so attempt 1 waits 500 ms and attempt 4 waits 4000 ms;
  // attempt 7 reaches 32000 ms and is held at 30000. The loop stops at the cap, so a huge attempt
  // cannot overflow, and attempt 0 or below waits 500 ms.
  for (int i = 1; i < attempt && wait < kLongestWait; ++i) wait *= 2;
  return std::min(wait, kLongestWait);
}

void TStationReconnect::Cancel() {
  FTimer.stop();
  FHeard = false;
  FReconnecting = false;
  FAttempt = 0;
}

bool TStationReconnect::PlayerState(TPlayState state) {
  switch (state) {
    case psPlay:
    case psResume:
      FHeard = true;
      FReconnecting = false;
      FPlayingSince.start();
      FTimer.stop();
      return true;
    case psEnd:
      if (!FEnabled || !FHeard) return true;
      // PlanNextTry invalidates the clock, so a try that ends without ever playing keeps its count
      // and the next wait grows.
      if (FPlayingSince.isValid() && FPlayingSince.elapsed() >= kSteadyPlayMs) FAttempt = 0;
      PlanNextTry();
      return false;
    case psStop:
      return !Reconnecting();
    default:
      return true;
  }
}

void TStationReconnect::TryFailed() {
  // An active timer means a try is already planned, and planning again would count one failure
  // twice.
  if (Reconnecting() && !FTimer.isActive()) PlanNextTry();
}

void TStationReconnect::PlanNextTry() {
  FReconnecting = true;
  ++FAttempt;
  FPlayingSince.invalidate();
  FShowWaiting(FAttempt);
  FTimer.start(WaitBefore(FAttempt));
}
