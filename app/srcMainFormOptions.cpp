// The start-up options (autorun state, the default station, the external player, the
// remembered play-window size and the volume) and the menu commands that change them.
#include <QCoreApplication>
#include <QFileInfo>

#include "app/srcMainForm.h"
#include "core/AppError.h"
#include "core/CommaText.h"
#include "core/IniFile.h"
#include "core/srcGLOBAL.h"
#include "platform/Platform.h"
#include "services/srcThreadPlayDefault.h"

#include <algorithm>
#include <optional>

namespace {

const QString kDefault = QStringLiteral("Default");
const QString kNotify = QStringLiteral("Notify");
constexpr qsizetype kThirdPartyPathMax = 255;

// A decimal integer: an optional sign and digits, nothing else.
std::optional<int> DecimalInteger(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return std::nullopt;
  return value;
}

int StrToInt(const QString& text) {
  if (const std::optional<int> value = DecimalInteger(text)) return *value;
  throw EAppError(QStringLiteral("''%1'' is not a valid integer value").arg(text));
}

}  // namespace

void TForm1::CheckStartDefault() {
  PopupMenu1->mStartRun->setChecked(!FPlatform.Autorun.ReadEntry().isEmpty());

  TIniFile ini(FIniPath);

  int8_t startRunDefault = 0;
  if (ini.ReadString(kDefault, QStringLiteral("StartRunDefault"), {}) == QLatin1String("1")) {
    PopupMenu1->mStartRunDefault->setChecked(true);
    startRunDefault = 1;
    if (!ini.ReadString(QStringLiteral("Favorites"), QStringLiteral("MyRadio"), {}).isEmpty())
      TThreadPlayDefault::Start();
  }

  FThirdPartyPlayer = ini.ReadString(kDefault, QStringLiteral("ThirdPartyPlayer"), {})
                          .left(kThirdPartyPathMax);
  if (ini.ReadString(kDefault, QStringLiteral("UseThirdParty"), {}) == QLatin1String("1") &&
      !FThirdPartyPlayer.isEmpty())
    PopupMenu1->pmUseThirdParty->setChecked(true);

  // These keys only mark menu items that are never shown.
  PopupMenu1->pmEmbedd->setChecked(ini.ReadString(kDefault, QStringLiteral("isEmbedd"), {}) == QLatin1String("1"));
  PopupMenu1->pmSaveWH->setChecked(ini.ReadString(kDefault, QStringLiteral("isSaveWH"), {}) == QLatin1String("1"));
  PopupMenu1->mStartHide->setChecked(ini.ReadString(kDefault, QStringLiteral("StartHide"), {}) == QLatin1String("1"));
  // Desktop notifications are on unless switched off.
  PopupMenu1->pmNotify->setChecked(ini.ReadString(kDefault, kNotify, {}) != QLatin1String("0"));

  // A size that is missing or not two numbers keeps the sizes as they are.
  const QStringList size = SplitCommaText(ini.ReadString(kDefault, QStringLiteral("W&H"), {}));
  const std::optional<int> width = size.size() >= 2 ? DecimalInteger(size[0]) : std::nullopt;
  const std::optional<int> height = size.size() >= 2 ? DecimalInteger(size[1]) : std::nullopt;

  myPlayState().Update([&](TPlayStateFields& state) {
    state.isStartRunDefault = startRunDefault;
    state.isEmbedd = 1;
    state.isSaveWH = 1;
    if (width && height) {
      state.iPlayFormW = static_cast<int16_t>(*width);
      state.iPlayFormH = static_cast<int16_t>(*height);
    }
  });

  const int volume = std::clamp(StrToInt(ini.ReadString(kDefault, QStringLiteral("hVolume"), QStringLiteral("30"))), 0, 128);
  tbVolume->setValue(volume);
  // Also when the position did not move and no change was reported.
  FFPlayer1->SetAudioVolume(volume);
  FVolumeLoaded = true;
}

void TForm1::mStartRunClick() {
  QAction* startRun = PopupMenu1->mStartRun;
  if (startRun->isChecked()) {
    // Without the rights nothing is deleted, silently, and the mark goes all the same.
    FPlatform.Autorun.DeleteEntry();
  } else if (!FPlatform.Autorun.WriteEntry(QCoreApplication::applicationFilePath())) {
    throw EAppError(QStringLiteral("Failed to set data for '%1'").arg(kAutorunName));
  }
  startRun->setChecked(!startRun->isChecked());
}

void TForm1::mStartRunDefaultClick() {
  QAction* startRunDefault = PopupMenu1->mStartRunDefault;
  // Takes effect at the next start.
  TIniFile(FIniPath).WriteString(kDefault, QStringLiteral("StartRunDefault"),
                                 startRunDefault->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
  startRunDefault->setChecked(!startRunDefault->isChecked());
}

void TForm1::pmEditIniFileClick() {
  // Nothing is reloaded when the editor closes.
  const QString path = QFileInfo(FIniPath).absoluteFilePath();
  if (!FPlatform.Shell.OpenInEditor(path))
    FPlatform.Dialogs.ShowInformation(
        QStringLiteral("找不到可以編輯文字檔的程式。請用文字編輯器開啟這個設定檔 (UTF-16 編碼):\n%1").arg(path));
}

void TForm1::pmNotifyClick() {
  QAction* notify = PopupMenu1->pmNotify;
  TIniFile(FIniPath).WriteString(kDefault, kNotify,
                                 notify->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
  notify->setChecked(!notify->isChecked());
}
