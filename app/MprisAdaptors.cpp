/*
 * Implements the root interface's getters that are not inline. Both adaptors take the service as
 * their QObject parent, so exporting the service with ExportAdaptors publishes them, and they are
 * deleted along with it.
 */
#include "app/MprisAdaptors.h"

#include "app/DesktopIdentity.h"
#include "core/srcGLOBAL.h"

TMprisRootAdaptor::TMprisRootAdaptor(TMprisService& service)
    : QDBusAbstractAdaptor(&service), FService(service) {}

QString TMprisRootAdaptor::Identity() const { return sAppTitle; }

QString TMprisRootAdaptor::DesktopEntry() const { return kDesktopName; }

QStringList TMprisRootAdaptor::SupportedMimeTypes() const {
  return {QStringLiteral("audio/mpeg"),      QStringLiteral("audio/aac"),
          QStringLiteral("audio/aacp"),      QStringLiteral("audio/ogg"),
          QStringLiteral("audio/flac"),      QStringLiteral("application/vnd.apple.mpegurl"),
          QStringLiteral("application/x-mpegurl")};
}

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMprisService& service)
    : QDBusAbstractAdaptor(&service), FService(service) {}
