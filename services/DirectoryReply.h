// The station directory's search reply (a Radio Browser server's JSON), read as untrusted
// input: every text is cleaned and cut, an entry without a name or without an http(s)
// address to play is dropped, and at most kDirectoryMaxStations are kept.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct TDirectoryStation {
  QString Uuid;     // letters, digits and "-" only, else empty (no click is counted)
  QString Name;
  QString Address;  // "url_resolved", or "url" when that one is no stream address
  QString Country;
  QString Codec;
  int Bitrate = 0;  // kbit/s, 0 when unknown or out of range

  bool operator==(const TDirectoryStation&) const = default;
};

inline constexpr qsizetype kDirectoryMaxStations = 100;
inline constexpr qsizetype kDirectoryMaxName = 120;
inline constexpr qsizetype kDirectoryMaxCountry = 60;
inline constexpr qsizetype kDirectoryMaxCodec = 16;
inline constexpr qsizetype kDirectoryMaxUuid = 64;
inline constexpr int kDirectoryMaxBitrate = 100000;

// Control characters gone, blanks at either end trimmed, then cut to `limit` UTF-16 units
// (never through a surrogate pair).
QString CleanDirectoryText(const QString& text, qsizetype limit);

// The stations of the reply in its order; a reply that is no JSON array gives none.
QList<TDirectoryStation> ParseDirectoryReply(const QByteArray& json);
