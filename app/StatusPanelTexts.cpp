/*
 * Collects panel 1's texts from the shared constants and the station service's status strings.
 */
#include "app/StatusPanelTexts.h"

#include "services/srcThreadPlaySite.h"

namespace {

// Only the width of this count matters.
constexpr int kWidestAttemptShown = 888;

}  // namespace

QString ReconnectingText(int attempt) { return QStringLiteral("重新連線中... (%1)").arg(attempt); }

QStringList PanelOneTexts() {
  return {kPanelPlaying,
          kPanelPaused,
          kPanelStopped,
          kPanelEnded,
          kPanelUnplayable,
          ReconnectingText(kWidestAttemptShown),
          QString::fromUtf16(kStatusFetching),
          QString::fromUtf16(kStatusReady)};
}
