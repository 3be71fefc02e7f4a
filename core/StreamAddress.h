// Whether a text may be played and stored as a station's address: an absolute http or https
// URL with a host, no blanks or control characters, short enough for the configuration file
// to read back whole.
#pragma once

#include <QString>

inline constexpr qsizetype kStreamAddressMaxLength = 2047;

bool IsStreamAddress(const QString& text);
