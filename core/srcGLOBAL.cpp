#include "core/srcGLOBAL.h"

const QString sAppTitle = QStringLiteral("Wavelark U");
const QString sAppVersion = QStringLiteral("6.00");

std::atomic<bool> gFormReady{false};

TmyPlayState& myPlayState() {
  static TmyPlayState state;
  return state;
}
