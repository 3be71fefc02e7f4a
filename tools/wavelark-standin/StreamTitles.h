// What the streams say is on air: a title per station that moves on every period, in UTF-8
// on some stations and in Big5 on others, as radio sources send whatever their software
// was set to.
#pragma once

#include <string>

// The bytes of the title of a plain stream (by file name) or an HLS channel (by id) at
// `seconds` after the stand-in started; empty for a station without titles.
std::string StreamTitleBytes(const std::string& station, double seconds, int periodSeconds);
// Whether the station's titles are in Big5 (rather than UTF-8 or GBK).
bool StreamTitlesInBig5(const std::string& station);
