/*
 * Station changes come in two layers. Pure functions check and derive names and rewrite the file's
 * lines as a QStringList. Writers run those rewrites inside ModifyIniLines, so each change is one
 * locked read-modify-write of the current file. The section follows the address, and a rename
 * carries over to the [Favorites] slots. A station missing from its section throws EAppError from
 * inside the edit, so nothing is written.
 */
#include "core/StationEdits.h"

#include "core/AppError.h"
#include "core/Blanks.h"
#include "core/IniFile.h"
#include "core/IniFileText.h"
#include "core/StreamAddress.h"

#include <QUrl>

#include <algorithm>

namespace {

const QString kFavorites = QStringLiteral("Favorites");
const QStringList kFavouriteKeys = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "MyRadio"};

bool IsControl(QChar c) { return c.unicode() < u' ' || c.unicode() == 0x7F; }

// Matching ignores letter case, so a list holding "Jazz" also holds "JAZZ"; a name counts as taken
// in either form.
bool Holds(const QStringList& names, const QString& name) {
  return std::any_of(names.cbegin(), names.cend(),
                     [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
}

// The file reads a line's key up to its first "=", and takes a line that begins with "[" for a
// section and one that begins with ";" for a comment.
bool FitsAsKey(const QString& name) {
  // Control characters are refused too, since a CR or LF would split the line.
  return !name.contains(u'=') && !name.startsWith(u'[') && !name.startsWith(u';') &&
         std::none_of(name.cbegin(), name.cend(), IsControl);
}

// Cuts to `length` UTF-16 units, or one fewer when the cut would fall inside a surrogate pair,
// then trims blanks. For example, a length of 200 with a high surrogate at index 199 keeps 199
// units.
QString CutName(const QString& name, qsizetype length) {
  if (name.size() <= length) return name;
  if (name.at(length - 1).isHighSurrogate()) --length;
  return TrimBlanks(name.left(length));
}

// Thrown from inside an edit function, so ModifyIniLines writes nothing; the message names the
// station.
void ThrowGone(const QString& name) {
  throw EAppError(QStringLiteral("電台「%1」已不在設定檔中，請重新載入電台列表 (Ctrl+L)。").arg(name));
}

}  // namespace

QString StationSectionFor(const QString& address) {
  // Only the URL's path is tested, letter case aside, so a query such as "?f=.m3u8" does not make
  // an address HLS.
  return QUrl(address).path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) ? kAppleHlsSection
                                                                                     : kOtherRadioSection;
}

QString StationRefusal(const QString& name, const QString& address, const QStringList& listedNames) {
  // The checks run in order and the first that fails gives the message: empty, unfit as a key, too
  // long, already listed, then the address.
  const QString trimmed = TrimBlanks(name);
  if (trimmed.isEmpty()) return QStringLiteral("請輸入電台名稱。");
  if (!FitsAsKey(trimmed))
    return QStringLiteral("電台名稱不能含有「=」或控制字元，也不能以「[」或「;」開頭，請修改名稱。");
  if (trimmed.size() > kStationNameMaxLength)
    return QStringLiteral("電台名稱最多 %1 個字，請縮短名稱。").arg(kStationNameMaxLength);
  if (Holds(listedNames, trimmed)) return QStringLiteral("「%1」已在電台列表中，請換一個名稱。").arg(trimmed);
  if (!IsStreamAddress(address.trimmed()))
    return QStringLiteral("請輸入以 http:// 或 https:// 開頭的完整網址。");
  return {};
}

QString StationNameFromTitle(const QString& title, const QString& address) {
  QString name = title;
  name.replace(u'=', QChar(0xFF1D));  // the full-width equals sign reads the same
  for (QChar& c : name)
    if (IsControl(c)) c = u' ';
  name = TrimBlanks(name);
  while (name.startsWith(u'[') || name.startsWith(u';')) name = TrimBlanks(name.mid(1));
  return CutName(name.isEmpty() ? QUrl(address).host() : name, kStationNameMaxLength);
}

QString UniqueStationName(const QString& name, const QStringList& taken) {
  if (!Holds(taken, name)) return name;
  // Numbers count up from 2 until one is free. The base is cut so the name and suffix fit
  // kStationNameMaxLength. For example, a taken 200-unit name gives its first 196 units plus "
  // (2)", which is 4 units.
  for (int number = 2;; ++number) {
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    const QString candidate = CutName(name, kStationNameMaxLength - suffix.size()) + suffix;
    if (!Holds(taken, candidate)) return candidate;
  }
}

std::optional<QStringList> LinesWithStationEdited(QStringList lines, const QString& section,
                                                  const QString& oldName, const QString& newName,
                                                  const QString& address) {
  // Sections are compared without letter case, so an entry found under "applehls" that is still an
  // HLS address keeps its line and position.
  const qsizetype line = IniEntryLine(lines, section, oldName);
  if (line < 0) return std::nullopt;
  const QString newSection = StationSectionFor(address);
  if (newSection.compare(section, Qt::CaseInsensitive) == 0) {
    lines[line] = newName + u'=' + address;
  } else {
    lines.removeAt(line);
    lines = IniLinesWithValue(std::move(lines), newSection, newName, address);
  }
  return LinesWithFavouritesRenamed(std::move(lines), oldName, newName);
}

std::optional<QStringList> LinesWithoutStation(QStringList lines, const QString& section,
                                               const QString& name) {
  const qsizetype line = IniEntryLine(lines, section, name);
  if (line < 0) return std::nullopt;
  lines.removeAt(line);
  return lines;
}

QStringList LinesWithFavouritesRenamed(QStringList lines, const QString& oldName, const QString& newName) {
  // The exact comparison means a change of letter case alone, such as "Jazz" to "JAZZ", still
  // rewrites the favourites. Those are matched without case below.
  if (oldName == newName) return lines;
  for (const QString& key : kFavouriteKeys) {
    const qsizetype line = IniEntryLine(lines, kFavorites, key);
    if (line < 0) continue;
    const auto entry = IniEntryOf(lines[line]);
    if (entry && entry->second.compare(oldName, Qt::CaseInsensitive) == 0)
      lines = IniLinesWithValue(std::move(lines), kFavorites, key, newName);
  }
  return lines;
}

void AddStation(const QString& iniPath, const QString& name, const QString& address) {
  // A single WriteString through TIniFile, whose writes take IniFileLock themselves.
  TIniFile(iniPath).WriteString(StationSectionFor(address), name, address);
}

void EditStation(const QString& iniPath, const QString& section, const QString& oldName,
                 const QString& newName, const QString& address) {
  // The lookup runs on the lines just read under the lock, so the station is checked in the
  // current file, not in the list the user last saw.
  ModifyIniLines(iniPath, [&](QStringList lines) {
    auto edited = LinesWithStationEdited(std::move(lines), section, oldName, newName, address);
    if (!edited) ThrowGone(oldName);
    return *edited;
  });
}

void RemoveStation(const QString& iniPath, const QString& section, const QString& name) {
  ModifyIniLines(iniPath, [&](QStringList lines) {
    auto kept = LinesWithoutStation(std::move(lines), section, name);
    if (!kept) ThrowGone(name);
    return *kept;
  });
}

QStringList ImportStations(const QString& iniPath, const QList<TPlaylistEntry>& entries,
                           const QStringList& listedNames) {
  QStringList added;
  ModifyIniLines(iniPath, [&](QStringList lines) {
    // Cleared at the start of the edit, so `added` lists only the names from the last run of the
    // edit.
    added.clear();
    QStringList taken = listedNames;
    for (const TPlaylistEntry& entry : entries) {
      // `taken` grows with each name, so two entries titled "Jazz" in one playlist become "Jazz"
      // and "Jazz (2)".
      const QString name = UniqueStationName(StationNameFromTitle(entry.Title, entry.Url), taken);
      taken.append(name);
      added.append(name);
      lines = IniLinesWithValue(std::move(lines), StationSectionFor(entry.Url), name, entry.Url);
    }
    return lines;
  });
  return added;
}
