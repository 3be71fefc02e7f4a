// The channel-list renewal on any configuration file and any portal reply. The input is the
// file's bytes, the line "--- reply ---", then the reply's bytes (UTF-8, as the portal's
// replies are read); without that line it is all file and the reply is empty.
#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "core/IniFileText.h"
#include "services/ChannelListFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

const QByteArray kSeparator = QByteArrayLiteral("\n--- reply ---\n");

bool HasLineBreak(const QString& text) { return text.contains(u'\r') || text.contains(u'\n'); }

bool IsTrimmed(const QString& line) {
  return !line.isEmpty() && line.front().unicode() > u' ' && line.back().unicode() > u' ';
}

bool IsHeader(const QString& line) { return line.startsWith(u'[') && line.endsWith(u']'); }

// The tidied file: sections, each a header, its kept lines and one empty line; every line
// trimmed, no comment and no empty line among them.
void RequireTidy(const QStringList& lines) {
  bool inSection = false;
  for (const QString& line : lines) {
    if (!inSection) {
      Require(IsTrimmed(line) && IsHeader(line), "a tidied section opens with its header", line);
      inSection = true;
    } else if (line.isEmpty()) {
      inSection = false;
    } else {
      Require(IsTrimmed(line) && !line.startsWith(u';') && !IsHeader(line),
              "a tidied section holds trimmed entries", line);
    }
  }
  Require(!inSection, "every tidied section ends with an empty line");
}

bool HasRadioSection(const QStringList& tidied) {
  return std::any_of(tidied.cbegin(), tidied.cend(), [](const QString& line) {
    return IsHeader(line) && line.mid(1, line.size() - 2).compare(u"Radio", Qt::CaseInsensitive) == 0;
  });
}

// Where the tidying cannot change what the program's reader sees: no control characters (the
// tidying trims them, the reader only blanks and tabs) and every line the reader takes for a
// header ending at its first "]" (the tidying takes no other line for one).
bool ReaderSeesWhatTheTidyingKeeps(const QStringList& lines) {
  for (const QString& line : lines) {
    if (std::any_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < u' ' && c != u'\t'; }))
      return false;
    const QString text = TrimmedOfBlanks(line);
    const qsizetype close = text.indexOf(u']');
    if (text.startsWith(u'[') && close > 0 && close != text.size() - 1) return false;
  }
  return true;
}

// Every station outside the portal's sections as the program's reader finds it: section,
// title and the value read for it, in file order.
QStringList StationsBesidesThePortal(const QString& path) {
  const TIniFile ini(path);
  QStringList stations;
  for (const QString& section : SectionNames(ReadIniLines(path))) {
    if (section.compare(u"Radio", Qt::CaseInsensitive) == 0) continue;
    for (const QString& title : OnePerName(ini.ReadSection(section)))
      stations.append(u'[' + section + QStringLiteral("] ") + title + u'=' +
                      ini.ReadString(section, title, {}));
  }
  return stations;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input = InputBytes(data, size);
  const qsizetype split = input.indexOf(kSeparator);
  const QByteArray fileBytes = split < 0 ? input : input.left(split);
  const QString reply = split < 0 ? QString() : QString::fromUtf8(input.mid(split + kSeparator.size()));

  const QList<TChannel> channels = ParseChannelList(reply);
  QStringList channelLines;
  for (const TChannel& channel : channels) {
    Require(!HasLineBreak(channel.title) && !HasLineBreak(channel.id),
            "a channel cannot break the file's lines", channel.title + u'=' + channel.id);
    channelLines.append(channel.title + u'=' + channel.id);
  }
  Require(channels.size() <= reply.count(QStringLiteral("{\"channel_title\":\"")),
          "every channel comes from a channel entry of the reply");

  const QString path = ScratchFolder() + QStringLiteral("/renewed.ini");
  QFile::remove(path + QStringLiteral(".bak"));
  PutBytes(path, fileBytes);
  const QStringList before = ReadIniLines(path);
  const bool stationsCanBeFollowed = ReaderSeesWhatTheTidyingKeeps(before);
  const QStringList stations = stationsCanBeFollowed ? StationsBesidesThePortal(path) : QStringList();
  const QStringList renewed = RenewedFileLines(before, channels);
  const qsizetype tidiedSize = renewed.size() - channels.size() - 1;
  Require(tidiedSize >= 0 && renewed.at(tidiedSize) == QStringLiteral("[Radio]") &&
              renewed.mid(tidiedSize + 1) == channelLines,
          "the new portal section comes last, holding the channels as received");
  const QStringList tidied = renewed.mid(0, tidiedSize);
  RequireTidy(tidied);
  if (!HasRadioSection(tidied))
    Require(LinesWithoutRadioSection(tidied) == tidied, "a tidied file stays as it is");

  RenewChannelListFile(path, channels);
  Require(ReadIniLines(path) == renewed, "the renewed file reads back as written");
  if (stationsCanBeFollowed)
    Require(StationsBesidesThePortal(path) == stations,
            "every station of the other sections keeps its title and value", stations.join(u'\n'));
  return 0;
}
