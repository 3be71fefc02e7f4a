// Stations written straight into the configuration file: the section an address calls for,
// a station name fit to be a key of the file, and a free name for one whose name is taken.
#pragma once

#include <QString>
#include <QStringList>

// "AppleHLS" for an HLS address (its path ends in ".m3u8"), else "OtherRadio".
QString SectionForAddress(const QString& address);

// "=" would end the key, a line that begins with "[" or ";" would read as a header or a
// comment, and blanks around a key are not kept: the name is made fit for the file.
QString StationKeyFor(const QString& name);

// `name`, or when `taken` holds it (letter case aside, as the file compares keys) "name (2)",
// "name (3)", ...: the first that is free.
QString FreeStationName(const QString& name, const QStringList& taken);
