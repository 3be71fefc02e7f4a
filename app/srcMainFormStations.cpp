// The stations the user keeps in "OtherRadio" and "AppleHLS": added, edited and removed
// through the station dialog, imported from playlist files and exported as one.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>

#include "app/StationDialog.h"
#include "app/srcMainForm.h"
#include "core/IniFile.h"
#include "core/PlaylistFile.h"
#include "core/StationEdits.h"
#include "core/StreamAddress.h"
#include "platform/Platform.h"

namespace {

const QString kPlaylistFilter = QStringLiteral("播放清單 (*.m3u *.m3u8 *.pls *.xspf);;所有檔案 (*)");

// Only stations in these two sections can be edited or removed through the station dialog.
// Stations in other sections are refused with a pointer to the INI editor.
bool IsOwnSection(const QString& section) {
  return section == kOtherRadioSection || section == kAppleHlsSection;
}

}  // namespace

// Titles are returned in combo order and come from every section, not just the user's own.
QStringList TForm1::ListedTitles() const {
  QStringList titles;
  for (int i = 0; i < ComboBox1->count(); ++i) titles.append(ComboBox1->itemText(i));
  return titles;
}

void TForm1::SelectStation(const QString& title) {
  int index = -1;
  for (int i = 0; i < ComboBox1->count() && index < 0; ++i)
    if (ComboBox1->itemText(i) == title && IsOwnSection(FListSections.value(i))) index = i;
  ComboBox1->setCurrentIndex(index);
  // Called after the index is set, whether or not the index moved.
  ComboBox1Change();
}

std::optional<TForm1::TListedStation> TForm1::SelectedOwnStation() {
  const int index = ComboBox1->currentIndex();
  if (index < 0) {
    FPlatform.Dialogs.ShowInformation(QStringLiteral("請先在電台列表中選擇電台。"));
    return std::nullopt;
  }
  // Title and section are taken at the moment of the call, so later list reloads do not change
  // them.
  const TListedStation station{ComboBox1->itemText(index), FListSections.value(index)};
  if (!IsOwnSection(station.Section)) {
    FPlatform.Dialogs.ShowInformation(
        QStringLiteral("「%1」不是自己加入的電台 (它在 [%2] 一節)，請用「編輯INI檔」修改。")
            .arg(station.Title, station.Section));
    return std::nullopt;
  }
  return station;
}

void TForm1::OpenStationDialog(const QString& caption, const QString& name, const QString& address,
                               std::function<QString(const QString&, const QString&)> store) {
  // The dialog opens without blocking the window. It calls store with the entered name and
  // address, and a non-empty return is a refusal text.
  auto* dialog = new TStationDialog(this, caption, name, address, std::move(store));
  dialog->open();
  dialog->NameEdit->setFocus();
}

void TForm1::pmNewStationClick() {
  OpenStationDialog(QStringLiteral("新增電台"), {}, {}, [this](const QString& name, const QString& address) {
    // A new name is checked against every listed title, whatever section that title is in.
    const QString refusal = StationRefusal(name, address, ListedTitles());
    if (!refusal.isEmpty()) return refusal;
    AddStation(FIniPath, name, address);
    ListReload();
    SelectStation(name);
    return QString();
  });
}

void TForm1::pmEditStationClick() {
  const std::optional<TListedStation> station = SelectedOwnStation();
  if (!station) return;
  // An address missing from the section reads as empty.
  const QString address = TIniFile(FIniPath).ReadString(station->Section, station->Title, {});
  OpenStationDialog(QStringLiteral("編輯電台"), station->Title, address,
                    [this, station](const QString& name, const QString& newAddress) {
                      QStringList others = ListedTitles();
                      // The edited station's own title is removed from the list, so keeping its
                      // name is not taken as a clash.
                      others.removeOne(station->Title);
                      const QString refusal = StationRefusal(name, newAddress, others);
                      if (!refusal.isEmpty()) return refusal;
                      EditStation(FIniPath, station->Section, station->Title, name, newAddress);
                      ListReload();
                      SelectStation(name);
                      // Only an edit emits this signal; adding and removing stations do not.
                      emit FSignals.FavouritesChanged();
                      return QString();
                    });
}

void TForm1::pmRemoveStationClick() {
  const std::optional<TListedStation> station = SelectedOwnStation();
  if (!station) return;
  if (!FPlatform.Dialogs.AskYesNo(QStringLiteral("確定要刪除電台「%1」嗎?").arg(station->Title))) return;
  RemoveStation(FIniPath, station->Section, station->Title);
  ListReload();
}

void TForm1::pmImportPlaylistClick() {
  const QString path = FPlatform.Dialogs.GetOpenFileName(QStringLiteral("匯入播放清單"), kPlaylistFilter);
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    FPlatform.Dialogs.ShowError(QStringLiteral("無法讀取「%1」，請確認檔案存在而且可以讀取。").arg(path));
    return;
  }
  const QList<TPlaylistEntry> entries = ParsePlaylist(file.read(kPlaylistMaxBytes), path);
  if (entries.isEmpty()) {
    FPlatform.Dialogs.ShowInformation(
        QStringLiteral("「%1」裡沒有可加入的電台：播放清單要列出 http:// 或 https:// 開頭的串流網址。")
            .arg(QFileInfo(path).fileName()));
    return;
  }
  const QStringList added = ImportStations(FIniPath, entries, ListedTitles());
  ListReload();
  // The first added title is selected, and the count of added stations is reported.
  SelectStation(added.front());
  FPlatform.Dialogs.ShowInformation(QStringLiteral("已加入 %1 個電台。").arg(added.size()));
}

void TForm1::pmExportStationsClick() {
  const TIniFile ini(FIniPath);
  QList<TPlaylistEntry> entries;
  // Entries are gathered from OtherRadio and then from AppleHLS, and only addresses that pass
  // IsStreamAddress are kept.
  for (const QString& section : {kOtherRadioSection, kAppleHlsSection})
    for (const QString& title : ini.ReadSection(section)) {
      const QString address = ini.ReadString(section, title, {});
      if (IsStreamAddress(address)) entries.append({title, address});
    }
  if (entries.isEmpty()) {
    FPlatform.Dialogs.ShowInformation(QStringLiteral("還沒有自己加入的電台可以匯出：請先用「新增電台...」(Ctrl+N) 加入電台。"));
    return;
  }
  QString path = FPlatform.Dialogs.GetSaveFileName(QStringLiteral("匯出電台"),
                                                   QStringLiteral("M3U 播放清單 (*.m3u)"),
                                                   QDir::home().filePath(QStringLiteral("wavelark.m3u")));
  if (path.isEmpty()) return;
  // A chosen name "list" becomes "list.m3u", while "list.txt" is kept as it is.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".m3u");
  const QByteArray bytes = WriteM3uPlaylist(entries);
  // QSaveFile replaces the target only on commit. A failed open, a short write or a failed commit
  // therefore leaves any existing file unchanged.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    FPlatform.Dialogs.ShowError(QStringLiteral("無法寫入「%1」，請選擇別的資料夾。").arg(path));
    return;
  }
  FPlatform.Dialogs.ShowInformation(QStringLiteral("已匯出 %1 個電台到「%2」。").arg(entries.size()).arg(path));
}
