/*
 * Reads playlists by cutting the bytes to kPlaylistMaxBytes, decoding them, choosing a format from
 * the first non-blank line or else the hint's suffix, and handing them to one of three parsers.
 * M3U and PLS parse the decoded text, while XSPF gets the raw bytes so the XML reader can apply
 * the document's own encoding. Each parser keeps only entries whose address passes IsStreamAddress
 * and passes titles through CleanTitle. Writing goes the other way and turns entries into extended
 * M3U text in UTF-8.
 */
#include "core/PlaylistFile.h"

#include "core/Blanks.h"
#include "core/StreamAddress.h"

#include <QMap>
#include <QStringDecoder>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

// The formats FormatOf can choose; M3U is the fallback when nothing else matches.
enum class TFormat { M3u, Pls, Xspf };

// One line of plain text: control characters become blanks and a half surrogate pair the
// replacement character, so a title can neither break the configuration file's lines nor
// its encoding.
QString CleanTitle(const QString& raw) {
  QString title;
  title.reserve(std::min(raw.size(), kPlaylistMaxTitleLength + 1));
  for (qsizetype i = 0; i < raw.size() && title.size() < kPlaylistMaxTitleLength; ++i) {
    const QChar c = raw.at(i);
    if (c.isHighSurrogate() && i + 1 < raw.size() && raw.at(i + 1).isLowSurrogate()) {
      // A pair is taken whole or not at all. With 199 units already in the title, a pair would
      // make 201, so the loop stops at 199 rather than leave a lone high surrogate.
      if (title.size() + 2 > kPlaylistMaxTitleLength) break;
      title.append(c);
      title.append(raw.at(++i));
    } else if (c.isSurrogate()) {
      title.append(QChar::ReplacementCharacter);
    } else if (c.unicode() < u' ' || c.unicode() == 0x7F) {
      title.append(u' ');
    } else {
      title.append(c);
    }
  }
  // White space of any kind around a title, as around the address on an M3U line.
  return title.trimmed();
}

// A byte-order mark decides the encoding and is dropped. Without a mark, the bytes are read as
// UTF-8 when they decode without error and as Latin-1 otherwise, which takes any bytes. UTF-16
// without a mark is read as one of those two.
QString DecodeText(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
  if (bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
  QStringDecoder utf8(QStringConverter::Utf8);
  const QString text = utf8(bytes);
  // hasError is checked after the whole buffer is converted, so a single bad byte anywhere makes
  // all the text Latin-1.
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// CR LF is replaced first so it counts as one break, not two. A final line end leaves an empty
// last element, which the callers here pass over.
QStringList Lines(const QString& text) {
  QString unified = text;
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  unified.replace(u'\r', u'\n');
  return unified.split(u'\n');
}

TFormat FormatOf(const QString& text, const QString& hint) {
  // Only the first 4096 characters are scanned, and only the first non-blank line counts. Any
  // other first line ends the scan, and the hint decides.
  for (const QString& line : Lines(text.left(4096))) {
    const QString first = line.trimmed();
    if (first.isEmpty()) continue;
    if (first.startsWith(u'<')) return TFormat::Xspf;
    if (first.compare(u"[playlist]", Qt::CaseInsensitive) == 0) return TFormat::Pls;
    break;
  }
  // With no dot, lastIndexOf gives -1 and mid(0) takes the whole hint, so a bare "pls" works as
  // well as "list.PLS". Any other hint, including an empty one, gives M3U.
  const QString suffix = hint.mid(hint.lastIndexOf(u'.') + 1).toLower();
  if (suffix == u"pls") return TFormat::Pls;
  if (suffix == u"xspf") return TFormat::Xspf;
  return TFormat::M3u;
}

// "#EXTINF:<duration>[ <attributes>],<title>": the title follows the first comma that is not
// inside an attribute's double quotes.
QString ExtinfTitle(const QString& afterTag) {
  // For `-1 tvg-name="A, B",Jazz` the comma inside the quotes is passed over and the title is
  // "Jazz". A tag with no unquoted comma gives an empty title.
  bool quoted = false;
  for (qsizetype i = 0; i < afterTag.size(); ++i) {
    if (afterTag.at(i) == u'"') quoted = !quoted;
    else if (afterTag.at(i) == u',' && !quoted) return CleanTitle(afterTag.mid(i + 1));
  }
  return {};
}

QList<TPlaylistEntry> ParseM3u(const QString& text) {
  QList<TPlaylistEntry> entries;
  // Holds the last #EXTINF title until the next address line. It is cleared after every
  // non-comment line, so it names only the line right after its tag.
  QString title;
  for (const QString& line : Lines(text)) {
    const QString content = line.trimmed();
    if (content.isEmpty()) continue;
    if (content.startsWith(u'#')) {
      // Any #EXT-X- tag, even one after many addresses or after the entry cap is reached, empties
      // the whole result. That is why reading goes on past the cap.
      if (content.startsWith(QLatin1String("#EXT-X-"), Qt::CaseInsensitive)) return {};
      if (content.startsWith(QLatin1String("#EXTINF:"), Qt::CaseInsensitive))
        title = ExtinfTitle(content.mid(8));
      continue;
    }
    // A local file or a relative path is no station, and its title goes with it.
    if (IsStreamAddress(content) && entries.size() < kPlaylistMaxEntries)
      entries.append({title, content});
    title.clear();
  }
  return entries;
}

// "File<n>=" and "Title<n>=" lines, in the order of their numbers; the first line of a key wins.
QList<TPlaylistEntry> ParsePls(const QString& text) {
  struct TSlot {
    std::optional<QString> Url;
    std::optional<QString> Title;
  };
  // QMap keeps the slots sorted by number, so entries come out in numeric order whatever the order
  // of the lines, and the numbers need not be consecutive.
  QMap<quint32, TSlot> numbered;
  for (const QString& line : Lines(text)) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) continue;
    // Keys are compared without letter case, so "FILE1" and "file1" fill the same slot. The
    // [playlist] header has no "=" and is skipped.
    const QString key = TrimBlanks(line.left(equals)).toLower();
    const bool isFile = key.startsWith(u"file");
    if (!isFile && !key.startsWith(u"title")) continue;
    const QString digits = key.mid(isFile ? 4 : 5);
    // At most nine digits keeps the number below 10^9, inside quint32, so toUInt cannot overflow.
    // "File01" and "File1" both give 1 and share a slot.
    if (digits.isEmpty() || digits.size() > 9 ||
        !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
      continue;
    const quint32 number = digits.toUInt();
    // A new number is refused once kPlaylistMaxEntries slots exist. Lines for numbers already held
    // still fill their missing field.
    if (!numbered.contains(number) && numbered.size() >= kPlaylistMaxEntries) continue;
    std::optional<QString>& field = isFile ? numbered[number].Url : numbered[number].Title;
    if (!field) field = TrimBlanks(line.mid(equals + 1));
  }
  QList<TPlaylistEntry> entries;
  // A Title with no File, or a File that is no stream address, yields no entry, though its slot
  // counted toward the cap.
  for (const TSlot& slot : numbered)
    if (slot.Url && IsStreamAddress(*slot.Url))
      entries.append({CleanTitle(slot.Title.value_or(QString())), *slot.Url});
  return entries;
}

// Each <track> with a <location> that is a stream address; its first <title> names it. A
// document that breaks off keeps the tracks read before the break.
QList<TPlaylistEntry> ParseXspf(const QByteArray& bytes) {
  QList<TPlaylistEntry> entries;
  QXmlStreamReader xml(bytes);
  // depth counts open elements, and trackDepth is the depth of the open <track> (-1 outside one).
  // Nested tracks start nothing new, and only the track's direct children are read as location or
  // title.
  int depth = 0;
  int trackDepth = -1;
  TPlaylistEntry track;
  bool titled = false;
  while (!xml.atEnd() && entries.size() < kPlaylistMaxEntries) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      const QStringView name = xml.name();
      if (trackDepth < 0 && name == u"track") {
        trackDepth = depth;
        track = {};
        titled = false;
      } else if (trackDepth >= 0 && depth == trackDepth + 1 && (name == u"location" || name == u"title")) {
        const bool isLocation = name == u"location";
        // readElementText consumes the element's end tag, so no EndElement arrives for it. depth
        // is lowered here to balance the increment above.
        const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
        --depth;
        if (xml.hasError()) break;
        // The first <location> that is a stream address wins, and invalid ones before it are
        // passed over. The first <title> is taken even when empty, and later ones are ignored.
        if (isLocation && track.Url.isEmpty() && IsStreamAddress(text.trimmed()))
          track.Url = text.trimmed();
        if (!isLocation && !titled) {
          track.Title = CleanTitle(text);
          titled = true;
        }
      }
    } else if (token == QXmlStreamReader::EndElement) {
      // A track with no valid location is dropped at its own end tag.
      if (depth == trackDepth) {
        if (!track.Url.isEmpty()) entries.append(track);
        trackDepth = -1;
      }
      --depth;
    }
  }
  return entries;
}

}  // namespace

QList<TPlaylistEntry> ParsePlaylist(const QByteArray& bytes, const QString& fileNameOrFormatHint) {
  const QByteArray read = bytes.left(kPlaylistMaxBytes);
  const QString text = DecodeText(read);
  switch (FormatOf(text, fileNameOrFormatHint)) {
    case TFormat::Pls: return ParsePls(text);
    case TFormat::Xspf: return ParseXspf(read);
    case TFormat::M3u: break;
  }
  return ParseM3u(text);
}

QByteArray WriteM3uPlaylist(const QList<TPlaylistEntry>& entries) {
  // The duration is always -1, so the first comma on each #EXTINF line is unquoted and ExtinfTitle
  // reads the whole title back, commas and quotes included.
  QString text = QStringLiteral("#EXTM3U\n");
  for (const TPlaylistEntry& entry : entries) {
    QString title = entry.Title;
    title.replace(u'\r', u' ');
    title.replace(u'\n', u' ');
    text += QStringLiteral("#EXTINF:-1,") + title + u'\n' + entry.Url + u'\n';
  }
  return text.toUtf8();
}
