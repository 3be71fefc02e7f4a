/*
 * Turns a JSON search reply into stations: each object entry's fields are read by one helper each,
 * texts go through CleanDirectoryText, and entries lacking a name or address are skipped.
 */
#include "services/DirectoryReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "core/StreamAddress.h"

namespace {

QString TextField(const QJsonObject& entry, const char* key, qsizetype limit) {
  const QJsonValue value = entry.value(QLatin1String(key));
  // A value that is not a string, such as a number or null, gives an empty text rather than a
  // converted one.
  return value.isString() ? CleanDirectoryText(value.toString(), limit) : QString();
}

QString UuidField(const QJsonObject& entry) {
  const QString uuid = entry.value(QLatin1String("stationuuid")).toString();
  // Only ASCII letters, digits and hyphens, at most kDirectoryMaxUuid units, pass; anything else
  // empties the uuid but keeps the entry.
  const bool wellFormed =
      !uuid.isEmpty() && uuid.size() <= kDirectoryMaxUuid &&
      std::all_of(uuid.cbegin(), uuid.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
               c == u'-';
      });
  return wellFormed ? uuid : QString();
}

QString AddressField(const QJsonObject& entry) {
  for (const char* key : {"url_resolved", "url"}) {
    const QString address = entry.value(QLatin1String(key)).toString();
    if (IsStreamAddress(address)) return address;
  }
  return {};
}

int BitrateField(const QJsonObject& entry) {
  const QJsonValue value = entry.value(QLatin1String("bitrate"));
  if (!value.isDouble()) return 0;
  const double rate = value.toDouble();
  // The cast cuts off fractions, so 128.9 gives 128; negative values and values above the maximum
  // give 0.
  return rate >= 0 && rate <= kDirectoryMaxBitrate ? static_cast<int>(rate) : 0;
}

}  // namespace

QString CleanDirectoryText(const QString& text, qsizetype limit) {
  QString clean;
  clean.reserve(std::min(text.size(), limit + 1));
  for (const QChar c : text) {
    const char16_t code = c.unicode();
    // Drops C0 and C1 controls and the Unicode line and paragraph separators; tabs and newlines go
    // too, lying below a blank.
    if (code < u' ' || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029) continue;
    clean.append(c);
  }
  clean = clean.trimmed();
  if (clean.size() > limit) {
    qsizetype cut = limit;
    // A cut that would keep a high surrogate without its low half drops the pair whole: limit 3
    // with an emoji at units 2 and 3 (from 0) keeps 2 units.
    if (clean.at(cut - 1).isHighSurrogate()) --cut;
    clean.truncate(cut);
  }
  return clean;
}

QList<TDirectoryStation> ParseDirectoryReply(const QByteArray& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  QList<TDirectoryStation> stations;
  if (!document.isArray()) return stations;
  for (const QJsonValue& value : document.array()) {
    // The cap counts kept stations, not entries read, so skipped entries do not use it up.
    if (stations.size() == kDirectoryMaxStations) break;
    if (!value.isObject()) continue;
    const QJsonObject entry = value.toObject();
    TDirectoryStation station{.Uuid = UuidField(entry),
                              .Name = TextField(entry, "name", kDirectoryMaxName),
                              .Address = AddressField(entry),
                              .Country = TextField(entry, "country", kDirectoryMaxCountry),
                              .Codec = TextField(entry, "codec", kDirectoryMaxCodec),
                              .Bitrate = BitrateField(entry)};
    if (station.Name.isEmpty() || station.Address.isEmpty()) continue;
    stations.append(std::move(station));
  }
  return stations;
}
