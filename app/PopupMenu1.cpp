/*
 * Builds the main window's popup menu in display order through four helpers that create each item,
 * check item, separator or submenu and set its objectName. An item given a shortcut is also added
 * to the shortcut owner, so its key works while that window has the focus, even when the item or
 * its submenu is hidden. Check items keep their mark until a handler sets it. The favourite slot
 * items carry their slot number in data(): 1 to 9 for pmS1 to pmS9 and 0 for the default, which is
 * how a handler tells them apart.
 */
#include "app/PopupMenu1.h"

#include <QWidget>

TPopupMenu1::TPopupMenu1(QWidget* shortcutOwner) : QMenu(shortcutOwner), FShortcutOwner(shortcutOwner) {
  setObjectName("PopupMenu1");

  pmMemorySite = AddSubmenu(this, "pmMemorySite", "記憶電台");
  // i runs 0 to 8, giving the names pmS1 to pmS9, the captions "1:" to "9:" and the data 1 to 9;
  // for i = 2 that is pmS3, "3:" and 3.
  for (int i = 0; i < 9; ++i) {
    const QByteArray name = "pmS" + QByteArray::number(i + 1);
    pmS[i] = AddItem(pmMemorySite, name.constData(), QString::number(i + 1) + ":");
    pmS[i]->setData(i + 1);
  }
  pmSD = AddItem(pmMemorySite, "pmSD", "預設:");
  pmSD->setData(0);
  pmNewStation = AddItem(this, "pmNewStation", "新增電台...", QKeySequence(Qt::CTRL | Qt::Key_N));
  pmEditStation = AddItem(this, "pmEditStation", "編輯電台...");
  pmRemoveStation = AddItem(this, "pmRemoveStation", "刪除電台");
  pmImportPlaylist = AddItem(this, "pmImportPlaylist", "匯入播放清單...");
  pmExportStations = AddItem(this, "pmExportStations", "匯出電台...");
  pmSearchDirectory = AddItem(this, "pmSearchDirectory", QStringLiteral("搜尋電台..."),
                              QKeySequence(Qt::CTRL | Qt::Key_F));
  N2 = AddSeparator(this, "N2");

  mFunction = AddSubmenu(this, "mFunction", "功能");
  mSetDefaultRadio = AddItem(mFunction, "mSetDefaultRadio", "目前電台設為預設");
  mCleanMemory = AddItem(mFunction, "mCleanMemory", "清除記憶電台", QKeySequence(Qt::CTRL | Qt::Key_C));
  mReNewList = AddItem(mFunction, "mReNewList", "更新電台列表", QKeySequence(Qt::CTRL | Qt::Key_R));
  pmListReload =
      AddItem(mFunction, "pmListReload", "重新載入電台列表", QKeySequence(Qt::CTRL | Qt::Key_L));
  N1 = AddSeparator(mFunction, "N1");
  mStartRun = AddCheckItem(mFunction, "mStartRun", "開機自動執行");
  mStartHide = AddCheckItem(mFunction, "mStartHide", "連線後自動隱藏");
  mStartHide->setVisible(false);
  mStartRunDefault = AddCheckItem(mFunction, "mStartRunDefault", "自動收聽預設電台");

  pmThirdParty = AddSubmenu(this, "pmThirdParty", "第三方播放器");
  // Hiding the submenu's action hides the whole submenu, but its two items have shortcuts and so
  // are on the shortcut owner as well: Ctrl+S and Ctrl+P still reach them.
  pmThirdParty->menuAction()->setVisible(false);
  pmSetupThirdParty =
      AddItem(pmThirdParty, "pmSetupThirdParty", "設定", QKeySequence(Qt::CTRL | Qt::Key_S));
  pmUseThirdParty = AddCheckItem(pmThirdParty, "pmUseThirdParty", "使用第三方播放器",
                                 QKeySequence(Qt::CTRL | Qt::Key_P));

  mDoc = AddSubmenu(this, "mDoc", "說明");
  mMemorySiteHelp = AddItem(mDoc, "mMemorySiteHelp", "記憶電台使用說用");
  mAbout = AddItem(mDoc, "mAbout", "關於");
  N16 = AddSeparator(this, "N16");

  pmPopupStayOnTop =
      AddCheckItem(this, "pmPopupStayOnTop", "最上層顯示", QKeySequence(Qt::CTRL | Qt::Key_T));
  pmPopupMute = AddCheckItem(this, "pmPopupMute", "靜音", QKeySequence(Qt::CTRL | Qt::Key_M));
  pmNotify = AddCheckItem(this, "pmNotify", "顯示通知");
  pmCheckVersion =
      AddItem(this, "pmCheckVersion", "版本更新檢查", QKeySequence(Qt::CTRL | Qt::Key_K));
  pmEditIniFile = AddItem(this, "pmEditIniFile", "編輯INI檔", QKeySequence(Qt::CTRL | Qt::Key_E));
  pmEmbedd = AddCheckItem(this, "pmEmbedd", "嵌入式播放");
  // pmEmbedd and pmSaveWH have no shortcut, so hidden here they are not on the shortcut owner
  // either.
  pmEmbedd->setVisible(false);
  pmSaveWH = AddCheckItem(this, "pmSaveWH", "記憶獨立播放視窗大小");
  pmSaveWH->setVisible(false);
  N4 = AddSeparator(this, "N4");
  pmExit = AddItem(this, "pmExit", "結束", QKeySequence(Qt::CTRL | Qt::Key_X));
}

QAction* TPopupMenu1::AddItem(QMenu* menu, const char* name, const QString& caption,
                              const QKeySequence& shortcut) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(name);
  // Only items with a shortcut go to the owner; with Qt::WindowShortcut the key fires while any
  // widget in the owner's window has the focus, not only while the menu is open.
  if (!shortcut.isEmpty()) {
    item->setShortcut(shortcut);
    item->setShortcutContext(Qt::WindowShortcut);
    FShortcutOwner->addAction(item);
  }
  return item;
}

QAction* TPopupMenu1::AddCheckItem(QMenu* menu, const char* name, const QString& caption,
                                   const QKeySequence& shortcut) {
  // The check item goes through AddItem, so its objectName and any shortcut are set up the same
  // way as for a plain item.
  QAction* item = AddItem(menu, name, caption, shortcut);
  item->setCheckable(true);
  // A check item keeps its mark until its command changes it: Qt flips the mark before any
  // handler runs, so this first connection flips it back.
  connect(item, &QAction::triggered, item, [item] { item->setChecked(!item->isChecked()); });
  return item;
}

QAction* TPopupMenu1::AddSeparator(QMenu* menu, const char* name) {
  QAction* separator = menu->addSeparator();
  separator->setObjectName(name);
  return separator;
}

QMenu* TPopupMenu1::AddSubmenu(QMenu* menu, const char* name, const QString& caption) {
  QMenu* submenu = menu->addMenu(caption);
  submenu->setObjectName(name);
  // Both the submenu and the action that shows it in the parent get the name, so a lookup by
  // objectName finds either one.
  submenu->menuAction()->setObjectName(name);
  return submenu;
}
