// The main window's popup menu: every item, caption, shortcut and check item, in display order.
// The commands behind the items are connected by the window; each item's objectName is its
// name in the window's design ("pmExit", "mReNewList", ...).
#pragma once

#include <QAction>
#include <QMenu>
#include <array>

class TPopupMenu1 : public QMenu {
  Q_OBJECT

 public:
  // `shortcutOwner` receives every item as well, so that a shortcut acts while that window
  // has the focus, also for items that are never shown.
  explicit TPopupMenu1(QWidget* shortcutOwner);

  QMenu* pmMemorySite = nullptr;
  std::array<QAction*, 9> pmS{};  // pmS1 ... pmS9, Tag 1 ... 9 in data()
  QAction* pmSD = nullptr;  // Tag 0
  QAction* pmNewStation = nullptr;
  QAction* pmEditStation = nullptr;
  QAction* pmRemoveStation = nullptr;
  QAction* pmImportPlaylist = nullptr;
  QAction* pmExportStations = nullptr;
  QAction* pmSearchDirectory = nullptr;
  QAction* N2 = nullptr;
  QMenu* mFunction = nullptr;
  QAction* mSetDefaultRadio = nullptr;
  QAction* mCleanMemory = nullptr;
  QAction* mReNewList = nullptr;
  QAction* pmListReload = nullptr;
  QAction* N1 = nullptr;
  QAction* mStartRun = nullptr;
  QAction* mStartHide = nullptr;  // never shown
  QAction* mStartRunDefault = nullptr;
  QMenu* pmThirdParty = nullptr;  // never shown: its items act through their shortcuts only
  QAction* pmSetupThirdParty = nullptr;
  QAction* pmUseThirdParty = nullptr;
  QMenu* mDoc = nullptr;
  QAction* mMemorySiteHelp = nullptr;
  QAction* mAbout = nullptr;
  QAction* N16 = nullptr;
  QAction* pmPopupStayOnTop = nullptr;
  QAction* pmPopupMute = nullptr;
  QAction* pmNotify = nullptr;
  QAction* pmCheckVersion = nullptr;
  QAction* pmEditIniFile = nullptr;
  QAction* pmEmbedd = nullptr;  // never shown
  QAction* pmSaveWH = nullptr;  // never shown
  QAction* N4 = nullptr;
  QAction* pmExit = nullptr;

 private:
  QAction* AddItem(QMenu* menu, const char* name, const QString& caption,
                   const QKeySequence& shortcut = {});
  QAction* AddCheckItem(QMenu* menu, const char* name, const QString& caption,
                        const QKeySequence& shortcut = {});
  QAction* AddSeparator(QMenu* menu, const char* name);
  QMenu* AddSubmenu(QMenu* menu, const char* name, const QString& caption);

  QWidget* FShortcutOwner;
};
