// The stations the user keeps in the configuration file: which section an address belongs
// in, which names and addresses are refused, names for imported entries, and the changes of
// the file that add, edit and remove a station.
#pragma once

#include "core/PlaylistFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

inline const QString kOtherRadioSection = QStringLiteral("OtherRadio");
inline const QString kAppleHlsSection = QStringLiteral("AppleHLS");
inline constexpr qsizetype kStationNameMaxLength = 200;

// "AppleHLS" for an address whose path ends in ".m3u8", else "OtherRadio".
QString StationSectionFor(const QString& address);

// Why a station cannot be stored, as the message the dialog shows; empty when it can.
// `name` is taken as typed (blanks around it count as nothing); `listedNames` are the titles
// of the station list, compared without regard to letter case as the file compares keys.
QString StationRefusal(const QString& name, const QString& address, const QStringList& listedNames);

// A name for a playlist's entry that StationRefusal takes (given a free name): its title made
// fit for the file, or the address's host when the title is empty.
QString StationNameFromTitle(const QString& title, const QString& address);
// `name`, or when the list holds it "name (2)", "name (3)", ...: the first that is free.
QString UniqueStationName(const QString& name, const QStringList& taken);

// The file's lines with a station's first entry in `section` replaced: in its place when the
// section stays, else moved to the end of `newSection`; favourites that named it follow a
// new name. nullopt when the section no longer holds the station.
std::optional<QStringList> LinesWithStationEdited(QStringList lines, const QString& section,
                                                  const QString& oldName, const QString& newName,
                                                  const QString& address);
// The file's lines without the station's first entry in `section`; nullopt when not there.
std::optional<QStringList> LinesWithoutStation(QStringList lines, const QString& section,
                                               const QString& name);
// Favourite slots "1" to "9" and "MyRadio" that hold `oldName` (letter case aside) hold `newName`.
QStringList LinesWithFavouritesRenamed(QStringList lines, const QString& oldName, const QString& newName);

// Each a single write of the file (its rules in IniFileText.h). Edit and remove throw
// EAppError when the station is no longer in the file, which then stays as it is.
void AddStation(const QString& iniPath, const QString& name, const QString& address);
void EditStation(const QString& iniPath, const QString& section, const QString& oldName,
                 const QString& newName, const QString& address);
void RemoveStation(const QString& iniPath, const QString& section, const QString& name);
// Adds every entry in the section its address calls for, named from its title and numbered
// where the name is taken (by `listedNames` or an entry before it). Returns the names given.
QStringList ImportStations(const QString& iniPath, const QList<TPlaylistEntry>& entries,
                           const QStringList& listedNames);
