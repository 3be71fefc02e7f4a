// The station directory's reply. The first byte picks the mode: odd, the rest is a reply as
// a server might send it, and every station read must keep the limits; even, the rest
// describes stations (kept or not by construction) that are written out as a reply, read
// back and compared: a station lost, invented, reordered or changed stops the run.
#include "FuzzSupport.h"
#include "core/StreamAddress.h"
#include "services/DirectoryReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

class TBytes {
 public:
  explicit TBytes(const QByteArray& bytes) : FBytes(bytes) {}
  bool AtEnd() const { return FAt >= FBytes.size(); }
  uint8_t Next() { return AtEnd() ? 0 : static_cast<uint8_t>(FBytes.at(FAt++)); }

 private:
  const QByteArray& FBytes;
  qsizetype FAt = 0;
};

// Texts without blanks at their ends or control characters: what they are read back as.
QString CleanText(TBytes& in, int length) {
  static const QString kLetters = QStringLiteral("aZ9 電台廣播é-_.&'\"\\/");
  QString text;
  for (int i = 0; i < length; ++i) text += kLetters.at(in.Next() % kLetters.size());
  return text.trimmed();
}

QString Uuid(TBytes& in) {
  switch (in.Next() % 3) {
    case 0: return QStringLiteral("9a1c-%1").arg(in.Next());
    case 1: return QStringLiteral("bad uuid/%1").arg(in.Next());  // read back as none
    default: return {};
  }
}

struct TGenerated {
  QJsonValue Json;
  std::optional<TDirectoryStation> Kept;
};

TGenerated Station(TBytes& in) {
  const uint8_t shape = in.Next();
  if (shape % 11 == 0) return {QJsonValue(static_cast<double>(in.Next())), std::nullopt};
  if (shape % 11 == 1) return {QJsonValue(QStringLiteral("not a station")), std::nullopt};

  QJsonObject entry;
  TDirectoryStation station;
  const QString uuid = Uuid(in);
  if (!uuid.isEmpty()) entry.insert("stationuuid", uuid);
  station.Uuid = uuid.startsWith(u'9') ? uuid : QString();

  // The name: clean, padded with blanks and control characters, or nothing readable.
  const QString name = CleanText(in, 1 + in.Next() % 12);
  switch (in.Next() % 4) {
    case 0:
      entry.insert("name", name);
      station.Name = name;
      break;
    case 1:
      // The padding goes, control characters and blanks alike; nothing else of a name does.
      entry.insert("name", QStringLiteral(" \t\n") + name + QStringLiteral("\r\u0085 "));
      station.Name = name;
      break;
    case 2: entry.insert("name", QStringLiteral("\u0001\u001f")); break;
    default: entry.insert("name", static_cast<double>(in.Next())); break;
  }

  // The address: either field, another scheme, a blank inside, or none.
  const QString address = QStringLiteral("%1://s%2.example:%3/live%4")
                              .arg(in.Next() % 2 ? "https" : "http")
                              .arg(in.Next())
                              .arg(1000 + in.Next())
                              .arg(in.Next() % 2 ? ".m3u8" : ".mp3");
  switch (in.Next() % 6) {
    case 0: entry.insert("url_resolved", address); station.Address = address; break;
    case 1: entry.insert("url", address); station.Address = address; break;
    case 2:
      entry.insert("url_resolved", QStringLiteral("ftp://x/y"));
      entry.insert("url", address);
      station.Address = address;
      break;
    case 3: entry.insert("url_resolved", QStringLiteral("javascript:alert(1)")); break;
    case 4: entry.insert("url", QString(address).replace(QStringLiteral("/live"), QStringLiteral("/ live"))); break;
    default: break;
  }

  const QString country = CleanText(in, in.Next() % 8);
  if (!country.isEmpty()) entry.insert("country", country);
  station.Country = country;
  const QString codec = CleanText(in, in.Next() % 5);
  if (!codec.isEmpty()) entry.insert("codec", codec);
  station.Codec = codec;
  switch (in.Next() % 4) {
    case 0: entry.insert("bitrate", 128); station.Bitrate = 128; break;
    case 1: entry.insert("bitrate", -5); break;
    case 2: entry.insert("bitrate", QStringLiteral("320")); break;
    default: break;
  }

  const bool kept = !station.Name.isEmpty() && !station.Address.isEmpty();
  return {entry, kept ? std::optional(station) : std::nullopt};
}

void CheckLimits(const QList<TDirectoryStation>& stations) {
  Require(stations.size() <= kDirectoryMaxStations, "at most the limit of stations");
  const auto clean = [](const QString& text) {
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < u' '; }) &&
           text == text.trimmed();
  };
  for (const TDirectoryStation& s : stations) {
    Require(!s.Name.isEmpty() && s.Name.size() <= kDirectoryMaxName && clean(s.Name), "a clean name", s.Name);
    Require(IsStreamAddress(s.Address), "an http(s) address to play", s.Address);
    Require(s.Country.size() <= kDirectoryMaxCountry && clean(s.Country), "a clean country", s.Country);
    Require(s.Codec.size() <= kDirectoryMaxCodec && clean(s.Codec), "a clean codec", s.Codec);
    Require(s.Uuid.size() <= kDirectoryMaxUuid && !s.Uuid.contains(u'/'), "an id fit for a path", s.Uuid);
    Require(s.Bitrate >= 0 && s.Bitrate <= kDirectoryMaxBitrate, "a bit rate in range");
  }
}

QString Describe(const QList<TDirectoryStation>& stations) {
  QStringList lines;
  for (const TDirectoryStation& s : stations)
    lines << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(s.Uuid, s.Name, s.Address, s.Country, s.Codec).arg(s.Bitrate);
  return lines.join(u'\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray rest = InputBytes(data + 1, size - 1);
  if (data[0] % 2 == 1) {
    CheckLimits(ParseDirectoryReply(rest));
    return 0;
  }
  TBytes in(rest);
  QJsonArray reply;
  QList<TDirectoryStation> expected;
  while (!in.AtEnd()) {
    TGenerated generated = Station(in);
    reply.append(generated.Json);
    if (generated.Kept && expected.size() < kDirectoryMaxStations) expected.append(*generated.Kept);
  }
  const QList<TDirectoryStation> read = ParseDirectoryReply(QJsonDocument(reply).toJson());
  Require(read == expected, "the stations written are the stations read",
          QStringLiteral("expected:\n%1\nread:\n%2").arg(Describe(expected), Describe(read)));
  CheckLimits(read);
  return 0;
}
