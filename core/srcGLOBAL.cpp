#include "core/srcGLOBAL.h"

const QString sAppTitle = QStringLiteral("Wavelark U");
const QString sAppVersion = QStringLiteral("6.00");

std::atomic<bool> gFormReady{false};

TmyPlayState& myPlayState() {
  // Never destroyed: detached station-service threads may still read it while the process
  // exits (a programme request may take 30 s).
  static TmyPlayState& state = *new TmyPlayState;
  return state;
}
