/*
 * An "xcb" platform gets the X11 grab; every other platform gets the portal on whatever session
 * bus is found.
 */
#include "platform/DesktopHotKey.h"

#include <QGuiApplication>

#include "platform/PortalHotKey.h"
#include "platform/SessionBus.h"
#include "platform/X11HotKey.h"

std::unique_ptr<THotKey> MakeDesktopHotKey() {
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    return std::make_unique<TX11HotKey>();
  return std::make_unique<TPortalHotKey>(SessionBusIfAny());
}
