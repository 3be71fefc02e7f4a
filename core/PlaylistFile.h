// Playlist files of streams, read and written: M3U and M3U8 (titles from #EXTINF), PLS and
// XSPF. The reader takes any bytes: it keeps only entries whose address is an http or https
// URL (IsStreamAddress), reads at most the first kPlaylistMaxBytes, returns at most
// kPlaylistMaxEntries entries and cuts titles to kPlaylistMaxTitleLength. An HLS playlist
// (one with #EXT-X- tags) lists the pieces of one stream, not stations: it gives no entries.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

inline constexpr qsizetype kPlaylistMaxBytes = 4 * 1024 * 1024;
inline constexpr qsizetype kPlaylistMaxEntries = 1000;
inline constexpr qsizetype kPlaylistMaxTitleLength = 200;

struct TPlaylistEntry {
  QString Title;  // one line, trimmed of blanks; may be empty
  QString Url;
  friend bool operator==(const TPlaylistEntry&, const TPlaylistEntry&) = default;
};

// The entries in file order. The format is told by the content ("[playlist]" opens a PLS
// file, "<" an XSPF one); `fileNameOrFormatHint` (a file name or just "pls", "xspf", "m3u")
// decides when the content does not; otherwise it is read as M3U. Text is UTF-8 (with or
// without byte-order mark), UTF-16 with byte-order mark, or else Latin-1.
QList<TPlaylistEntry> ParsePlaylist(const QByteArray& bytes, const QString& fileNameOrFormatHint);

// An extended M3U file in UTF-8 with LF line ends: "#EXTM3U", then "#EXTINF:-1,<title>" and
// the address for each entry. Line breaks in a title become blanks.
QByteArray WriteM3uPlaylist(const QList<TPlaylistEntry>& entries);
