// What the desktop hands the window to open: a stream address or a playlist file, from the
// command line, a second start of the program or the media controls.
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "core/StationEdits.h"
#include "app/srcMainForm.h"
#include "core/PlaylistFile.h"
#include "core/StreamAddress.h"
#include "platform/Platform.h"

// A stream address plays at once as an unlisted station named by itself. Any other argument is
// read as a file URL or a plain path; if that path is a regular file it opens as a playlist.
// Anything else gives an error that quotes at most 200 characters of the argument.
void TForm1::OpenFromDesktop(const QString& argument) {
  if (argument.isEmpty()) return;
  if (IsStreamAddress(argument)) {
    PlayUnlistedAddress(argument, argument);
    return;
  }
  const QUrl url(argument);
  const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
  if (QFileInfo(path).isFile()) {
    OpenPlaylistFile(path);
    return;
  }
  FPlatform.Dialogs.ShowError(
      QStringLiteral("無法開啟「%1」：請給一個 http 或 https 的電台網址，或一個播放清單檔。")
          .arg(argument.left(200)));
}

void TForm1::OpenPlaylistFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    FPlatform.Dialogs.ShowError(QStringLiteral("無法讀取播放清單「%1」：%2").arg(path, file.errorString()));
    return;
  }
  // Only the first kPlaylistMaxBytes bytes are read, and the path goes to ParsePlaylist along with
  // them.
  const QList<TPlaylistEntry> entries = ParsePlaylist(file.read(kPlaylistMaxBytes), path);
  if (entries.isEmpty()) {
    FPlatform.Dialogs.ShowError(QStringLiteral("播放清單「%1」裡沒有 http 或 https 的電台網址。")
                                    .arg(QFileInfo(path).fileName()));
    return;
  }
  // The first entry plays before anything is asked. The rest are imported only if the user answers
  // yes, and a playlist with one entry asks nothing.
  const TPlaylistEntry& first = entries.front();
  PlayUnlistedAddress(first.Url, first.Title);
  const QList<TPlaylistEntry> rest = entries.mid(1);
  if (rest.isEmpty() || !FPlatform.Dialogs.AskYesNo(QStringLiteral("匯入其餘 %1 個電台?").arg(rest.size())))
    return;
  ImportPlaylistEntries(rest);
}

void TForm1::ImportPlaylistEntries(const QList<TPlaylistEntry>& entries) {
  // The titles now in the list go along with the entries, and the list is then reloaded so that
  // the imported stations show.
  ImportStations(FIniPath, entries, ListedTitles());
  ListReload();
}
