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

// X keycodes of the main keyboard's digits 1 to 9, the same physical keys on every layout
// (evdev and the older xfree86 codes agree on them); xcb and Wayland report them as the
// native scan code.
constexpr quint32 kKeycodeDigit1 = 10;
constexpr quint32 kKeycodeDigit9 = 18;

// The favourite slot a digit key names, 0 when the key is no favourite digit. The physical key
// decides, as the virtual key does on Windows: Ctrl with the key labelled "&" of a French
// keyboard stores slot 1. A key press without a scan code (a synthetic one) goes by its key.
int FavouriteDigit(const QKeyEvent& key) {
  const quint32 code = key.nativeScanCode();
  if (code != 0)
    return code >= kKeycodeDigit1 && code <= kKeycodeDigit9 ? int(code - kKeycodeDigit1) + 1 : 0;
  if (key.modifiers().testFlag(Qt::KeypadModifier)) return 0;
  return key.key() >= Qt::Key_1 && key.key() <= Qt::Key_9 ? key.key() - Qt::Key_0 : 0;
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
  PlayFavourite(Sender->data().toInt());
}

QString TForm1::FavouriteTitle(int slot) const {
  return TIniFile(FIniPath).ReadString(kFavorites, SlotKey(slot), {});
}

void TForm1::PlayFavourite(int slot) {
  const QString title = FavouriteTitle(slot);
  if (title.isEmpty()) {
    Timer1->stop();
    return;
  }
  // The listen command gives up the refresh itself, and only when it starts a station: a
  // title with no way to play leaves the station playing with its refresh.
  ComboBox1->setCurrentIndex(ComboBox1->findText(title, Qt::MatchFixedString));
  ComboBox1->setToolTip(ComboBox1->currentText());
  btStartConnectClick();
}

void TForm1::mSetDefaultRadioClick() {
  TIniFile(FIniPath).WriteString(kFavorites, kMyRadio, ComboBox1->currentText());
  emit FSignals.FavouritesChanged();
}

void TForm1::mCleanMemoryClick() {
  TIniFile ini(FIniPath);
  for (int slot = 1; slot <= kSlots; ++slot) ini.WriteString(kFavorites, SlotKey(slot), {});
  ini.WriteString(kFavorites, kMyRadio, {});
  emit FSignals.FavouritesChanged();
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
  emit FSignals.FavouritesChanged();
}

void TForm1::ApplicationEvents1ShortCut(const QKeyEvent& Msg, bool& Handled) {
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

  // A favourite key is consumed: passed on, it would make the station list jump to a title
  // beginning with its character.
  const Qt::KeyboardModifiers modifiers = Msg.modifiers();
  const bool isD = Msg.key() == Qt::Key_D;
  const int digit = FavouriteDigit(Msg);
  if (!isD && digit == 0) return;
  if (modifiers.testFlag(Qt::ControlModifier)) {
    Handled = true;
    StoreFavourite(isD ? kMyRadio : SlotKey(digit));
  }
  if (modifiers.testFlag(Qt::AltModifier)) {
    Handled = true;
    (isD ? PopupMenu1->pmSD : PopupMenu1->pmS[digit - 1])->trigger();
  }
}
