// Favourites: storing with Ctrl, recalling with Alt and from the submenu, the captions, the
// clear and set-default commands, and the single keys Enter, F1 and Insert.
#include <QAbstractItemView>
#include <QApplication>
#include <functional>
#include <map>

#include "UserInput.h"
#include "WindowTestSupport.h"
#include "core/IniFile.h"

namespace {

// Long titles for the storing cut: 30 Chinese characters are stored whole, while 45 Latin letters
// are cut to 30.
const QString kChinese30 = QStringLiteral("中").repeated(30);
const QString kLatin45 = QStringLiteral("b").repeated(45);
// One Latin letter and 44 Chinese characters: the cut keeps 31 characters.
const QString kMixed45 = "A" + QStringLiteral("長").repeated(44);

// The nine digit slots plus MyRadio, the default slot that Ctrl+D and Alt+D use.
const QStringList kFavouriteKeys = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "MyRadio"};

// Stations that play nowhere: the tests look at what the listen command recorded.
QStringList StationsIni(const QString& favourite) {
  // Every slot holds the same value, so a test can see which single slot a key press changed.
  QStringList lines = {"[OtherRadio]",
                       "Alpha=http://127.0.0.1:9/alpha",
                       "Beta=http://127.0.0.1:9/beta",
                       kChinese30 + "=http://127.0.0.1:9/c30",
                       kLatin45 + "=http://127.0.0.1:9/l45",
                       kMixed45 + "=http://127.0.0.1:9/m45",
                       "[Favorites]"};
  for (const QString& key : kFavouriteKeys) lines << key + "=" + favourite;
  return lines;
}

// A missing key reads as "absent", so a removed slot differs from a slot left empty.
std::map<QString, QString> Favourites(const QString& iniPath) {
  std::map<QString, QString> values;
  TIniFile ini(iniPath);
  for (const QString& key : kFavouriteKeys) values[key] = ini.ReadString("Favorites", key, "absent");
  return values;
}

// findText gives -1 for a title the list lacks, which clears the selection. The ASSERT catches
// that, but only returns from this helper.
void Select(TForm1& form, const QString& title) {
  form.ComboBox1->setCurrentIndex(form.ComboBox1->findText(title));
  ASSERT_EQ(form.ComboBox1->currentText(), title);
}

// The tests read the slot captions after this call. They rely on opening the submenu to bring the
// captions up to date, and it is hidden at once so no menu stays open.
void OpenFavouritesSubmenu(TForm1& form) {
  form.PopupMenu1->pmMemorySite->popup(QPoint(0, 0));
  form.PopupMenu1->pmMemorySite->hide();
}

}  // namespace

using FavouritesTest = WindowTest;

// Each case starts from a file with "Old" in every slot. The expected map is all "Old" except
// c.key, which gets c.value; a case with an empty key expects no change. Keys cut long titles, but
// the set-default menu item stores kMixed45 whole.
TEST_F(FavouritesTest, StoringWritesTheSelectedTitleToItsSlot) {
  struct TCase {
    const char* name;
    QString selected;  // "" = nothing selected
    std::function<void(TForm1&)> act;
    QString key;    // the slot that changes; "" = none does
    QString value;
  };
  // Builds the action of a case that presses the given key with Control.
  const auto ctrl = [](int key) {
    return [key](TForm1& form) { user::Key(form, key, Qt::ControlModifier); };
  };
  const TCase cases[] = {
      {"Ctrl+3", "Alpha", ctrl(Qt::Key_3), "3", "Alpha"},
      {"Ctrl+9", "Beta", ctrl(Qt::Key_9), "9", "Beta"},
      {"Ctrl+D", "Alpha", ctrl(Qt::Key_D), "MyRadio", "Alpha"},
      {"Ctrl+3 with nothing selected empties the slot", "", ctrl(Qt::Key_3), "3", ""},
      {"30 characters are stored whole", kChinese30, ctrl(Qt::Key_5), "5", kChinese30},
      {"45 Latin letters are cut to 30", kLatin45, ctrl(Qt::Key_5), "5", kLatin45.left(30)},
      {"a Latin letter and 44 Chinese are cut to 31", kMixed45, ctrl(Qt::Key_D), "MyRadio",
       kMixed45.left(31)},
      {"the menu stores the default whole", kMixed45,
       [](TForm1& form) { form.PopupMenu1->mSetDefaultRadio->trigger(); }, "MyRadio", kMixed45},
      {"keypad digits are not favourite keys", "Alpha",
       [](TForm1& form) { user::Key(form, Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier); },
       "", ""},
      {"Ctrl+0 stores nothing", "Alpha", ctrl(Qt::Key_0), "", ""},
      {"a digit alone stores nothing", "Alpha",
       [](TForm1& form) { user::Key(form, Qt::Key_3); }, "", ""},
  };
  // Each case rewrites the file and builds a new form, so a store from an earlier case cannot leak
  // into it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(StationsIni("Old"));
    TForm1& form = CreateForm();
    user::Focus(form, form.ComboBox1);
    if (!c.selected.isEmpty()) Select(form, c.selected);

    c.act(form);

    std::map<QString, QString> expected;
    for (const QString& key : kFavouriteKeys) expected[key] = "Old";
    if (!c.key.isEmpty()) expected[c.key] = c.value;
    EXPECT_EQ(Favourites(IniPath), expected);
    EXPECT_TRUE(ErrorBoxes().isEmpty());
  }
}

TEST_F(FavouritesTest, AltRecallsTheStoredStationAndTheSubmenuShowsIt) {
  WriteIni(StationsIni(""));
  TForm1& form = CreateForm();
  user::Focus(form, form.ComboBox1);
  OpenFavouritesSubmenu(form);
  // pmS is indexed from 0, so pmS[2] is slot 3.
  EXPECT_EQ(form.PopupMenu1->pmS[2]->text(), "3: ") << "an empty slot shows its prefix";

  Select(form, "Beta");
  user::Key(form, Qt::Key_3, Qt::ControlModifier);
  // The selection is cleared so that the recall itself has to set the list back to Beta.
  form.ComboBox1->setCurrentIndex(-1);
  user::Key(form, Qt::Key_3, Qt::AltModifier);
  EXPECT_EQ(form.ComboBox1->currentText(), "Beta");
  EXPECT_EQ(form.ComboBox1->toolTip(), "Beta");
  // sSiteID holds the station's address, while sSite, used further on, holds its title.
  EXPECT_EQ(myPlayState().Snapshot().sSiteID, "http://127.0.0.1:9/beta");
  EXPECT_EQ(form.StatusText(0), "Beta");

  OpenFavouritesSubmenu(form);
  EXPECT_EQ(form.PopupMenu1->pmS[2]->text(), "3: Beta");
  EXPECT_EQ(form.PopupMenu1->pmSD->text(), "預設: ");

  // Ctrl+Alt stores and recalls at once.
  Select(form, "Alpha");
  // Alpha goes into slot 7 and also starts playing.
  user::Key(form, Qt::Key_7, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(TIniFile(IniPath).ReadString("Favorites", "7", ""), "Alpha");
  EXPECT_EQ(myPlayState().Snapshot().sSite, "Alpha");
  EXPECT_EQ(form.ComboBox1->currentText(), "Alpha");

  // Alt+D recalls the default; the menu item does the same as the key.
  Select(form, "Beta");
  // Beta becomes the default through the menu, and Alt+D then recalls it.
  form.PopupMenu1->mSetDefaultRadio->trigger();
  form.ComboBox1->setCurrentIndex(-1);
  user::Key(form, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(myPlayState().Snapshot().sSite, "Beta");
  form.ComboBox1->setCurrentIndex(-1);
  // pmS[6] is slot 7, which holds Alpha since the Ctrl+Alt+7 above.
  form.PopupMenu1->pmS[6]->trigger();
  EXPECT_EQ(myPlayState().Snapshot().sSite, "Alpha");
  EXPECT_TRUE(ErrorBoxes().isEmpty());
}

// The stored value is kLatin45 cut to 30 letters, which no title in the list matches. The recall
// then falls back to the default, Alpha.
TEST_F(FavouritesTest, RecallOfATitleTheListDoesNotHoldPlaysTheDefault) {
  WriteIni(StationsIni(""));
  TForm1& form = CreateForm();
  user::Focus(form, form.ComboBox1);
  Select(form, "Alpha");
  form.PopupMenu1->mSetDefaultRadio->trigger();
  Select(form, kLatin45);
  user::Key(form, Qt::Key_4, Qt::ControlModifier);  // stored cut: no such title

  user::Key(form, Qt::Key_4, Qt::AltModifier);
  EXPECT_EQ(form.ComboBox1->currentText(), "Alpha");
  EXPECT_EQ(myPlayState().Snapshot().sSite, "Alpha");
}

// Slot 5 is empty, because StationsIni("") fills every slot with "". The timer was started by
// hand, so the only change expected is that it stops.
TEST_F(FavouritesTest, RecallOfAnEmptySlotOnlyStopsTheTimer) {
  WriteIni(StationsIni(""));
  TForm1& form = CreateForm();
  user::Focus(form, form.ComboBox1);
  Select(form, "Beta");
  form.Timer1->start();
  const TPlayStateFields before = myPlayState().Snapshot();

  user::Key(form, Qt::Key_5, Qt::AltModifier);
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_EQ(form.ComboBox1->currentText(), "Beta");
  EXPECT_EQ(myPlayState().Snapshot().sSite, before.sSite);
  EXPECT_EQ(form.StatusText(0), "");
}

// Ctrl+C must leave each key present with an empty value: ValueExists is true and the read gives
// "", not "absent".
TEST_F(FavouritesTest, ClearingEmptiesEverySlotAndKeepsTheKeys) {
  WriteIni(StationsIni("Alpha"));
  TForm1& form = CreateForm();
  user::Focus(form, form.ComboBox1);
  OpenFavouritesSubmenu(form);
  EXPECT_EQ(form.PopupMenu1->pmS[0]->text(), "1: Alpha");

  user::Key(form, Qt::Key_C, Qt::ControlModifier);
  OpenFavouritesSubmenu(form);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(form.PopupMenu1->pmS[i]->text(), QString::number(i + 1) + ": ");
  EXPECT_EQ(form.PopupMenu1->pmSD->text(), "預設: ");
  const TIniFile ini(IniPath);
  for (const QString& key : kFavouriteKeys) {
    EXPECT_TRUE(ini.ValueExists("Favorites", key)) << key.toStdString();
    EXPECT_EQ(ini.ReadString("Favorites", key, "absent"), "");
  }
}

// Return and keypad Enter both start the selected station, with or without modifiers.
TEST_F(FavouritesTest, EnterStartsTheSelectedStationWhateverTheModifiers) {
  struct TCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
  };
  const TCase cases[] = {
      {"Enter", Qt::Key_Return, Qt::NoModifier},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
      {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier},
      {"Alt+Shift+Enter", Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(StationsIni(""));
    TForm1& form = CreateForm();
    user::Focus(form, form.ComboBox1);
    Select(form, "Beta");
    user::Key(form, c.key, c.modifiers);
    EXPECT_EQ(myPlayState().Snapshot().sSite, "Beta");
    EXPECT_EQ(form.StatusText(0), "Beta");
  }
}

// The help text separates its lines with "\r\r".
TEST_F(FavouritesTest, F1ShowsTheHelpOnceWhereverTheFocusIs) {
  const QString expected = QString::fromUtf16(
      u"記憶電台使用方法\r\r"
      u"Ctrl + 數字鍵 \uFF1A 記憶目前所選的電台\r\r"
      u"Alt + 數字鍵 \uFF1A 選聽已記憶的電台\r\r"
      u"數字鍵 : 1 \uFF5E 9 or D(預設電台)\r\r"
      u"或按滑鼠右鍵使用快速選單點選已記憶的電台");
  TForm1& form = CreateForm();
  // The list does not take F1, which then passes its parents: still one box.
  for (QWidget* focus : std::initializer_list<QWidget*>{form.ComboBox1, form.tbVolume}) {
    // The calls are cleared before each try, so each focus must produce exactly one box, even with
    // Shift held.
    SCOPED_TRACE(focus->objectName().toStdString());
    Platform.FakeDialogs.Calls.clear();
    user::Focus(form, focus);
    user::Key(form, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Box), QStringList{expected});
  }
  Platform.FakeDialogs.Calls.clear();
  form.PopupMenu1->mMemorySiteHelp->trigger();
  EXPECT_EQ(Platform.FakeDialogs.Texts(TFakeDialogs::TKind::Box), QStringList{expected});
}

// Ctrl+Insert, pressed with focus on the volume slider, moves focus to the station list and opens
// its popup.
TEST_F(FavouritesTest, InsertOpensTheStationList) {
  WriteIni(StationsIni(""));
  TForm1& form = CreateForm();
  user::Focus(form, form.tbVolume);
  user::Key(form, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(form.focusWidget(), form.ComboBox1);
  EXPECT_TRUE(form.ComboBox1->view()->isVisible());
  // The popup is closed so it does not stay open.
  form.ComboBox1->hidePopup();
}

// A handled favourite key goes no further: the station list would take its character for a
// search and jump to a title beginning with it.
TEST_F(FavouritesTest, AFavouriteKeyLeavesTheStationListAlone) {
  // "3 Three" and "& Co" begin with the characters the keys carry, and "Delta" is the only title
  // beginning with D. A key that leaked to the list would jump to one of them.
  WriteIni({"[OtherRadio]", "Alpha=http://127.0.0.1:9/alpha", "Delta=http://127.0.0.1:9/delta",
            "3 Three=http://127.0.0.1:9/three", "& Co=http://127.0.0.1:9/co", "[Favorites]",
            "MyRadio=Alpha", "3=Alpha"});
  TForm1& form = CreateForm();
  user::Focus(form, form.ComboBox1);

  for (const int key : {Qt::Key_D, Qt::Key_3}) {
    SCOPED_TRACE(key == Qt::Key_D ? "Alt+D" : "Alt+3");
    // The selection is cleared so the recall has to restore it.
    form.ComboBox1->setCurrentIndex(-1);
    user::Key(form, key, Qt::AltModifier);
    EXPECT_EQ(myPlayState().Snapshot().sSite, "Alpha");
    EXPECT_EQ(form.ComboBox1->currentText(), "Alpha");
  }
  // The list still shows what was played, so the next store takes it.
  user::Key(form, Qt::Key_6, Qt::ControlModifier);
  EXPECT_EQ(TIniFile(IniPath).ReadString("Favorites", "6", ""), "Alpha");

  // Ctrl with the key labelled "&" of a French keyboard carries "&".
  user::Press(form, {Qt::Key_Ampersand, Qt::ControlModifier, "&", 10});
  // The expected slot for this press is 1.
  EXPECT_EQ(TIniFile(IniPath).ReadString("Favorites", "1", ""), "Alpha");
  EXPECT_EQ(form.ComboBox1->currentText(), "Alpha");

  // Any other key still reaches the list.
  user::Key(form, Qt::Key_D);
  // A plain D goes to the list, which jumps to Delta.
  EXPECT_EQ(form.ComboBox1->currentText(), "Delta");
}

// The digit keys are the physical keys of the main keyboard's top row, whatever the layout
// prints on them; a key press without a scan code goes by its key.
TEST_F(FavouritesTest, FavouriteDigitsAreTheTopRowKeysOnEveryLayout) {
  struct TCase {
    const char* name;
    user::TKeyPress press;
    QString slot;  // "" = none
  };
  // Each press gives its key, modifiers, text and, where there is a fourth field, a scan code.
  // "French key labelled à" expects no slot, as its existing name says it is 0. Both keypad cases
  // expect no slot either, with or without a scan code.
  const TCase cases[] = {
      {"US 3", {Qt::Key_3, Qt::ControlModifier, "\x1b", 12}, "3"},
      {"US Shift+3 is #", {Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier, "#", 12},
       "3"},
      {"French key labelled \"", {Qt::Key_QuoteDbl, Qt::ControlModifier, "\"", 12}, "3"},
      {"French key labelled \u00e7", {Qt::Key_Ccedilla, Qt::ControlModifier, "\u00e7", 18}, "9"},
      {"French key labelled \u00e0 is 0", {Qt::Key_Agrave, Qt::ControlModifier, "\u00e0", 19}, ""},
      {"keypad 3", {Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, "3", 89}, ""},
      {"no scan code: the key", {Qt::Key_3, Qt::ControlModifier, "\x1b"}, "3"},
      {"no scan code, keypad", {Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, "3"}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(StationsIni("Old"));
    TForm1& form = CreateForm();
    user::Focus(form, form.ComboBox1);
    Select(form, "Alpha");

    // The expected map is all "Old" except the case's slot, which becomes Alpha.
    user::Press(form, c.press);

    std::map<QString, QString> expected;
    for (const QString& key : kFavouriteKeys) expected[key] = "Old";
    if (!c.slot.isEmpty()) expected[c.slot] = "Alpha";
    EXPECT_EQ(Favourites(IniPath), expected);
  }
}
