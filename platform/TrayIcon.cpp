/*
 * Cuts a tray tip to the length limit.
 */
#include "platform/TrayIcon.h"

QString CutTrayTip(const QString& tip) {
  if (tip.size() <= kTrayTipMaxLength)
    return tip;
  qsizetype length = kTrayTipMaxLength;
  // If unit 127 starts a surrogate pair, both halves go, leaving 126 units.
  if (tip.at(length - 1).isHighSurrogate())
    --length;
  return tip.left(length);
}
