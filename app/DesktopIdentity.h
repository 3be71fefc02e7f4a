// The program's name on the desktop: its desktop entry (wavelark.desktop), its icon and the
// last part of its media-controls bus name.
#pragma once

#include <QString>

inline const QString kDesktopName = QStringLiteral("wavelark");
