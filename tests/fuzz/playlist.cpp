// The playlist reader. Raw input: in every format it must not crash, and what it returns is
// only whole stream addresses with clean one-line titles, each of which imports under a name
// the station rules take. Generated input: the bytes pick a list of entries and a format with
// its variations (line ends, byte-order mark, comments, key case, element order), the list
// is written in that format and must read back exactly, no entry lost, none invented.
#include "FuzzSupport.h"
#include "core/PlaylistFile.h"
#include "core/StationEdits.h"
#include "core/StreamAddress.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringEncoder>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Formats each entry as "[title] url" on its own line, so that a failed round trip can show the
// written and read lists next to each other.
QString Describe(const QList<TPlaylistEntry>& entries) {
  QStringList lines;
  for (const TPlaylistEntry& entry : entries) lines.append(u'[' + entry.Title + QStringLiteral("] ") + entry.Url);
  return lines.join(u'\n');
}

// Checks what the reader made of raw bytes: the entry count is within the limit, every address is
// a stream address, and every title is within the length limit, trimmed and free of characters
// below U+0020 or equal to U+007F. Each entry is then named the way an import would name it, and
// that name must draw an empty refusal.
void RequireWellFormed(const QList<TPlaylistEntry>& entries) {
  Require(entries.size() <= kPlaylistMaxEntries, "at most the entry limit");
  QStringList taken;
  for (const TPlaylistEntry& entry : entries) {
    Require(IsStreamAddress(entry.Url), "only stream addresses", entry.Url);
    Require(entry.Title.size() <= kPlaylistMaxTitleLength, "titles are cut", entry.Title);
    Require(std::none_of(entry.Title.cbegin(), entry.Title.cend(),
                         [](QChar c) { return c.unicode() < u' ' || c.unicode() == 0x7F; }),
            "a title is one line without control characters", entry.Title);
    Require(TrimmedOfBlanks(entry.Title) == entry.Title, "a title is trimmed", entry.Title);
    // taken holds the names of the earlier entries in this list, so a title that repeats one must
    // be made unique before the rules are asked about it.
    const QString name = UniqueStationName(StationNameFromTitle(entry.Title, entry.Url), taken);
    Require(StationRefusal(name, entry.Url, taken).isEmpty(), "an imported entry gets a name the rules take",
            name + u' ' + StationRefusal(name, entry.Url, taken));
    taken.append(name);
  }
}

// Alphabet for generated titles: separators the three formats treat specially (comma, equals,
// quotes, hash, semicolon, brackets, XML markup), CJK characters, an accented letter and the
// ideographic space U+3000.
const char16_t kTitleChars[] = u"abcXYZ019 ,=\"'#;[]<>&%:/-_.()中廣飛碟é\u3000";

// Makes 0 to 40 picks. A pick draws 0 from 0..30 and adds an emoji of two UTF-16 units, else it
// adds one alphabet character. The result is trimmed, so picks giving " a " yield "a".
QString PickTitle(FuzzedDataProvider& in) {
  QString title;
  const size_t length = in.ConsumeIntegralInRange<size_t>(0, 40);
  for (size_t i = 0; i < length; ++i) {
    if (in.ConsumeIntegralInRange(0, 30) == 0) {
      title += QStringLiteral("😀");
      continue;
    }
    // std::size counts the terminating null, so size minus 2 is the last real character.
    title += QChar(kTitleChars[in.ConsumeIntegralInRange<size_t>(0, std::size(kTitleChars) - 2)]);
  }
  return title.trimmed();
}

// Picks a length in [minimum, maximum], then takes each letter from the alphabet by a drawn index.
QString PickWord(FuzzedDataProvider& in, const char* alphabet, size_t minimum, size_t maximum) {
  const std::string letters(alphabet);
  QString word;
  const size_t length = in.ConsumeIntegralInRange(minimum, maximum);
  for (size_t i = 0; i < length; ++i)
    word += QChar::fromLatin1(letters[in.ConsumeIntegralInRange<size_t>(0, letters.size() - 1)]);
  return word;
}

QString PickUrl(FuzzedDataProvider& in) {
  QString url = in.ConsumeBool() ? QStringLiteral("http://") : QStringLiteral("HTTPS://");
  const int labels = in.ConsumeIntegralInRange(1, 3);
  for (int i = 0; i < labels; ++i)
    url += (i ? QStringLiteral(".") : QString()) + PickWord(in, "abcxyz", 1, 1) + PickWord(in, "abz09", 0, 6);
  if (in.ConsumeBool()) url += u':' + QString::number(in.ConsumeIntegralInRange(1, 65535));
  url += u'/' + PickWord(in, "aZ09-._~/=&;:@+!$*,", 0, 20);
  if (in.ConsumeBool()) url += QStringLiteral(".m3u8");
  // Each % becomes %20, so every percent sign starts a complete escape.
  if (in.ConsumeBool()) url += u'?' + PickWord(in, "aZ09=&/?%", 0, 12).replace(QStringLiteral("%"), QStringLiteral("%20"));
  return url;
}

// The same text goes out as UTF-8, as UTF-8 behind EF BB BF, or as UTF-16LE with a byte-order
// mark.
QByteArray Encoded(FuzzedDataProvider& in, const QString& text) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return text.toUtf8();
    case 1: return "\xEF\xBB\xBF" + text.toUtf8();
    default: return QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(text);
  }
}

// Half the time uses the program's own writer. Otherwise it builds the file by hand with CRLF or
// LF ends, an optional #EXTM3U header, optional VLC option lines followed by blank lines, indented
// addresses and relative file lines. None of these may change the entries read back.
QByteArray M3u(FuzzedDataProvider& in, const QList<TPlaylistEntry>& entries) {
  if (in.ConsumeBool()) return WriteM3uPlaylist(entries);
  const QString end = in.ConsumeBool() ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString text = in.ConsumeBool() ? QStringLiteral("#EXTM3U") + end : QString();
  for (const TPlaylistEntry& entry : entries) {
    if (in.ConsumeBool()) text += QStringLiteral("#EXTVLCOPT:network-caching=1000") + end + end;
    // An entry without a title may have no #EXTINF at all.
    if (!entry.Title.isEmpty() || in.ConsumeBool()) {
      // An untitled entry that still gets #EXTINF ends up as, for example, "#EXTINF:-1," and must
      // read back with an empty title.
      text += QStringLiteral("#EXTINF:") + (in.ConsumeBool() ? QStringLiteral("-1") : QStringLiteral("123"));
      // The quoted attribute value holds a comma, so the title must be taken after the attributes
      // and not at the first comma.
      if (in.ConsumeBool()) text += QStringLiteral(" tvg-name=\"a, b\" group-title=\"x\"");
      text += u',' + (in.ConsumeBool() ? QStringLiteral(" ") : QString()) + entry.Title + end;
    }
    text += (in.ConsumeBool() ? QStringLiteral("  ") : QString()) + entry.Url + end;
    if (in.ConsumeBool()) text += QStringLiteral("relative/file.mp3") + end;
  }
  return Encoded(in, text);
}

// Varies key case (File/FILE, Title/title), spacing around "=", optional Length lines and optional
// empty Title lines.
QByteArray Pls(FuzzedDataProvider& in, const QList<TPlaylistEntry>& entries) {
  const QString end = in.ConsumeBool() ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QStringList lines;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const QString number = QString::number(i + 1);
    lines.append((in.ConsumeBool() ? QStringLiteral("File") : QStringLiteral("FILE")) + number +
                 (in.ConsumeBool() ? QStringLiteral(" = ") : QStringLiteral("=")) + entries[i].Url);
    if (!entries[i].Title.isEmpty() || in.ConsumeBool())
      lines.append((in.ConsumeBool() ? QStringLiteral("Title") : QStringLiteral("title")) + number + u'=' +
                   entries[i].Title);
    if (in.ConsumeBool()) lines.append(QStringLiteral("Length") + number + QStringLiteral("=-1"));
  }
  // Lines in any order: the numbers give the entries' order.
  for (qsizetype i = lines.size() - 1; i > 0; --i)
    lines.swapItemsAt(i, in.ConsumeIntegralInRange<qsizetype>(0, i));
  // NumberOfEntries matches the list, and no line end follows Version=2.
  const QString text = QStringLiteral("[playlist]") + end + lines.join(end) + end +
                       QStringLiteral("NumberOfEntries=%1").arg(entries.size()) + end + QStringLiteral("Version=2");
  return Encoded(in, text);
}

QByteArray Xspf(FuzzedDataProvider& in, const QList<TPlaylistEntry>& entries) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(in.ConsumeBool());
  xml.writeStartDocument();
  xml.writeDefaultNamespace(QStringLiteral("http://xspf.org/ns/0/"));
  xml.writeStartElement(QStringLiteral("playlist"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
  xml.writeTextElement(QStringLiteral("title"), QStringLiteral("list"));
  xml.writeStartElement(QStringLiteral("trackList"));
  for (const TPlaylistEntry& entry : entries) {
    xml.writeStartElement(QStringLiteral("track"));
    const bool titleFirst = in.ConsumeBool();
    // A titled entry always writes its title, while an untitled one may write an empty title
    // element, placed before or after the location.
    const bool withTitle = !entry.Title.isEmpty() || in.ConsumeBool();
    if (titleFirst && withTitle) xml.writeTextElement(QStringLiteral("title"), entry.Title);
    if (in.ConsumeBool()) xml.writeTextElement(QStringLiteral("location"), QStringLiteral("file:///x.ogg"));
    xml.writeTextElement(QStringLiteral("location"), entry.Url);
    if (in.ConsumeBool()) {
      xml.writeStartElement(QStringLiteral("extension"));
      xml.writeTextElement(QStringLiteral("title"), QStringLiteral("not the title"));
      xml.writeEndElement();
    }
    if (!titleFirst && withTitle) xml.writeTextElement(QStringLiteral("title"), entry.Title);
    xml.writeEndElement();
  }
  xml.writeEndDocument();
  return bytes;
}

}  // namespace

// The same bytes serve both halves: first as a raw file, then as choices for generated entries.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray raw = InputBytes(data, size);
  // The raw bytes are parsed under each of the three file names, and every result must be well
  // formed.
  for (const char* hint : {"list.m3u", "list.pls", "list.xspf"}) RequireWellFormed(ParsePlaylist(raw, hint));

  FuzzedDataProvider in(data, size);
  // 0 to 30 entries, so an empty list must round trip too.
  QList<TPlaylistEntry> entries(in.ConsumeIntegralInRange(0, 30));
  for (TPlaylistEntry& entry : entries) {
    entry.Title = PickTitle(in);
    entry.Url = PickUrl(in);
    // Checks the generator itself, so a failed round trip is not caused by an address the reader
    // rightly drops.
    Require(IsStreamAddress(entry.Url), "the generator makes stream addresses", entry.Url);
  }
  const int format = in.ConsumeIntegralInRange(0, 2);
  // The format index also picks the matching name from hints, so the name always agrees with the
  // content.
  const QByteArray file = format == 0 ? M3u(in, entries) : format == 1 ? Pls(in, entries) : Xspf(in, entries);
  const char* hints[] = {"list.m3u", "list.pls", "list.xspf"};
  const QList<TPlaylistEntry> read = ParsePlaylist(file, hints[format]);
  // List equality compares entries in order, so a reordered, lost or invented entry fails.
  Require(read == entries, "the entries read back are the entries written",
          QString::fromUtf8(file) + QStringLiteral("\n--- written ---\n") + Describe(entries) +
              QStringLiteral("\n--- read ---\n") + Describe(read));
  return 0;
}
