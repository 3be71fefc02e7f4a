#include "app/MprisAdaptors.h"

#include "app/DesktopIdentity.h"
#include "core/srcGLOBAL.h"

TMprisRootAdaptor::TMprisRootAdaptor(TMprisService& service)
    : QDBusAbstractAdaptor(&service), FService(service) {}

QString TMprisRootAdaptor::Identity() const { return sAppTitle; }

QString TMprisRootAdaptor::DesktopEntry() const { return kDesktopName; }

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMprisService& service)
    : QDBusAbstractAdaptor(&service), FService(service) {}
