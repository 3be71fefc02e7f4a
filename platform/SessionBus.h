// The session bus, when the session has one.
#pragma once

#include <QDBusConnection>

// The session bus, or a connection that is not connected when the session advertises no
// bus (no address in the environment, no socket in the runtime folder). Asking Qt for the bus
// regardless starts its connection thread and has libdbus try to launch a bus of its own.
QDBusConnection SessionBusIfAny();
