#include "core/srcGLOBAL.h"

const QString sAppTitle = QStringLiteral("Wavelark U");
const QString sAppVersion = QStringLiteral("6.00");

TmyPlayState& myPlayState() {
  static TmyPlayState state;
  return state;
}
