/*
 * Fetches the song-title page on a detached thread and cuts it into entries there, then posts them
 * to the main thread, where the station title is read and the chosen text is shown. SongEntries
 * and ChooseSongText take no window and work on plain text only.
 */
#include "services/srcThreadGetSongName.h"

#include <thread>

#include "services/HttpRequest.h"
#include "services/RequestProfiles.h"
#include "services/SitePatterns.h"
#include "services/StationWindow.h"

namespace {

qsizetype EntryOfStation(const QString& stationName) {
  if (stationName.contains(QStringLiteral("大眾廣播"))) return 0;
  if (stationName.contains(QStringLiteral("南投廣播"))) return 2;
  // A name with neither marker takes index 4, the fifth entry.
  return 4;
}

}  // namespace

QStringList SongEntries(const QString& page) {
  QStringList entries;
  for (const QStringList& match : SongTitlePattern().EveryMatch(page))
    entries.append(ClockTimePattern().RemoveEvery(MarkupTagPattern().RemoveEvery(match.value(1))));
  return entries;
}

std::optional<QString> ChooseSongText(const QStringList& entries, const QString& stationName) {
  // No entries at all shows the station name. With 3 entries and a name matching neither marker,
  // index 4 is at least 3, so nullopt is returned and nothing is shown.
  if (entries.isEmpty()) return stationName;
  const qsizetype position = EntryOfStation(stationName);
  if (position >= entries.size()) return std::nullopt;
  const QString& entry = entries.at(position);
  return entry.isEmpty() ? stationName : entry;
}

void TThreadGetSongName::Start() {
  std::thread([] { Lookup(); }).detach();
}

bool TThreadGetSongName::Lookup() {
  const THttpResult reply = HttpGet(SongTitleRequest());
  if (!reply.ok) return false;
  // The station name is read, and the results shown, in one step on the main thread.
  PostToStationWindow([entries = SongEntries(reply.text)](TStationWindow& window) {
    const QString stationName = window.StationTitle();
    const std::optional<QString> text = ChooseSongText(entries, stationName);
    if (!text) return;
    window.SetStatusText(0, *text);
    // The caption gets "2" when the page had entries; otherwise panel 0 is set to the station name
    // and the caption gets "1".
    if (!entries.isEmpty()) {
      window.SetFormCaption(QStringLiteral("2"));
    } else {
      window.SetStatusText(0, stationName);
      window.SetFormCaption(QStringLiteral("1"));
    }
  });
  return true;
}
