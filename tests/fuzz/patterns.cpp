// The extraction patterns and the song-title cleaning on any reply text (UTF-8, as the
// replies are read). Every match lies in the text, nothing extracted can break a line of the
// configuration file, and the song text chosen is an entry of the page or the station name.
#include "FuzzSupport.h"
#include "services/SitePatterns.h"
#include "services/srcThreadGetSongName.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

const QString kNowPlaying = QStringLiteral("現在播放：");

bool HasLineBreak(const QString& text) { return text.contains(u'\r') || text.contains(u'\n'); }

// Group 0 is never empty and lies in the text, as does every group.
void RequireInText(const QStringList& groups, qsizetype count, const QString& text, const char* pattern) {
  Require(groups.size() == count, pattern, QString::number(groups.size()));
  Require(!groups[0].isEmpty(), pattern, QStringLiteral("empty match"));
  for (const QString& group : groups) Require(text.contains(group), pattern, group);
}

void RequireFirstValue(const TPcreRegex& pattern, const QString& name, const QString& text) {
  const std::optional<QStringList> match = pattern.FirstMatch(text);
  if (!match) return;
  RequireInText(*match, 2, text, qPrintable(name));
  Require(!HasLineBreak((*match)[1]), "a value lies on one line", (*match)[1]);
  Require(text.contains(u'"' + name + QStringLiteral("\":\"") + (*match)[1] + u'"'),
          "a value stands between its name and a quote", (*match)[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(InputBytes(data, size));

  for (const QStringList& groups : ChannelListPattern().EveryMatch(text)) {
    RequireInText(groups, 3, text, "channel list");
    Require(!HasLineBreak(groups[1]) && !HasLineBreak(groups[2]), "a channel lies on one line",
            groups[0]);
  }
  RequireFirstValue(StreamPattern(), QStringLiteral("_adc"), text);
  RequireFirstValue(ProgramPattern(), QStringLiteral("programName"), text);

  const QStringList entries = SongEntries(text);
  Require(entries.size() <= text.count(kNowPlaying), "one entry per song block");
  for (const QString& entry : entries)
    Require(entry.startsWith(kNowPlaying), "cleaning keeps the entry's opening words", entry);
  for (const QString& station : {QStringLiteral("KISS 大眾廣播"), QStringLiteral("南投廣播 KISS"),
                                 QStringLiteral("KISS RADIO"), QString()}) {
    const std::optional<QString> shown = ChooseSongText(entries, station);
    if (shown)
      Require(*shown == station || entries.contains(*shown), "the text shown is an entry or the station",
              *shown);
    else
      Require(!entries.isEmpty(), "a page without entries shows the station");
  }
  return 0;
}
