// The song-title lookup, for stations whose name carries "KISS": reads the song-title page,
// picks the entry of the station by its name and shows it in status panel 0 and the tray tip.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TThreadGetSongName {
 public:
  // Starts at once on a new thread that frees itself when it ends. A failed request ends
  // the lookup and changes nothing.
  static void Start();
  // The lookup on the calling thread; true when the request was answered.
  static bool Lookup();
};

// The page's "現在播放：" entries in page order, each freed of one-line markup tags and of a
// clock time standing between blanks.
QStringList SongEntries(const QString& page);

// The text panel 0 shows for the station: its entry of the page ("大眾廣播" the first, else
// "南投廣播" the third, else the fifth), or the station name when the page has no entry or
// the entry is empty. Nothing when the page has too few entries for the station.
std::optional<QString> ChooseSongText(const QStringList& entries, const QString& stationName);
