// Favourites: the nine slots and the default station, stored with Ctrl and a digit or D,
// recalled with Alt or from the submenu "記憶電台"; and the application-wide key handler.
#include "app/srcMainForm.h"
#include "core/IniFile.h"
#include "platform/Platform.h"

namespace {

const QString kFavorites = QStringLiteral("Favorites");
const QString kMyRadio = QStringLiteral("MyRadio");
constexpr int kSlots = 9;
// Longer names are cut to the length the caption uses.
constexpr qsizetype kStoreWhole = 28;

const QString kDoubleCR = QStringLiteral("\r\r");

// The key of a slot: 0 is the default station, 1 to 9 the favourites.
QString SlotKey(int tag) { return tag == 0 ? kMyRadio : QString::number(tag); }

bool IsMainKeyboardDigit(const QKeyEvent& key) {
  return key.key() >= Qt::Key_1 && key.key() <= Qt::Key_9 &&
         !key.modifiers().testFlag(Qt::KeypadModifier);
}

}  // namespace

void TForm1::pmMemorySiteClick() {
  const TIniFile ini(FIniPath);
  for (int slot = 1; slot <= kSlots; ++slot) {
    PopupMenu1->pmS[slot - 1]->setText(QString::number(slot) + QStringLiteral(": ") +
                                       ini.ReadString(kFavorites, SlotKey(slot), {}));
  }
  PopupMenu1->pmSD->setText(QStringLiteral("預設: ") + ini.ReadString(kFavorites, kMyRadio, {}));
}

void TForm1::pmSClick(const QAction* Sender) {
  BringToFront();
  Timer1->stop();
  const TIniFile ini(FIniPath);
  const QString title = ini.ReadString(kFavorites, SlotKey(Sender->data().toInt()), {});
  if (title.isEmpty()) return;
  ComboBox1->setCurrentIndex(ComboBox1->findText(title, Qt::MatchFixedString));
  ComboBox1->setToolTip(ComboBox1->currentText());
  btStartConnectClick();
}

void TForm1::mSetDefaultRadioClick() {
  TIniFile(FIniPath).WriteString(kFavorites, kMyRadio, ComboBox1->currentText());
}

void TForm1::mCleanMemoryClick() {
  TIniFile ini(FIniPath);
  for (int slot = 1; slot <= kSlots; ++slot) ini.WriteString(kFavorites, SlotKey(slot), {});
  ini.WriteString(kFavorites, kMyRadio, {});
}

void TForm1::mMemorySiteHelpClick() {
  const QStringList lines = {
      QStringLiteral("記憶電台使用方法"),
      QStringLiteral("Ctrl + 數字鍵 \uFF1A 記憶目前所選的電台"),
      QStringLiteral("Alt + 數字鍵 \uFF1A 選聽已記憶的電台"),
      QStringLiteral("數字鍵 : 1 \uFF5E 9 or D(預設電台)"),
      QStringLiteral("或按滑鼠右鍵使用快速選單點選已記憶的電台"),
  };
  FPlatform.Dialogs.ShowBox(ApplicationTitle(), lines.join(kDoubleCR));
}

void TForm1::StoreFavourite(const QString& key) {
  QString name = ComboBox1->currentText();
  if (name.size() > kStoreWhole) {
    qsizetype cut = fGetValidStringLength(name);
    // Half of a surrogate pair would be no title at all.
    if (cut < name.size() && name[cut - 1].isHighSurrogate()) --cut;
    name.truncate(cut);
  }
  TIniFile(FIniPath).WriteString(kFavorites, key, name);
}

void TForm1::ApplicationEvents1ShortCut(const QKeyEvent& Msg) {
  switch (Msg.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      btStartConnect->click();
      break;
    case Qt::Key_F1:
      mMemorySiteHelpClick();
      break;
    case Qt::Key_Insert:
      ComboBox1->setFocus();
      ComboBox1->showPopup();
      break;
    default:
      break;
  }

  const Qt::KeyboardModifiers modifiers = Msg.modifiers();
  if (modifiers.testFlag(Qt::ControlModifier)) {
    if (Msg.key() == Qt::Key_D)
      StoreFavourite(kMyRadio);
    else if (IsMainKeyboardDigit(Msg))
      StoreFavourite(SlotKey(Msg.key() - Qt::Key_0));
  }
  if (modifiers.testFlag(Qt::AltModifier)) {
    if (Msg.key() == Qt::Key_D)
      PopupMenu1->pmSD->trigger();
    else if (IsMainKeyboardDigit(Msg))
      PopupMenu1->pmS[Msg.key() - Qt::Key_1]->trigger();
  }
}
