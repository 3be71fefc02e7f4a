// The listen command, the player's state reports and the player controls of the main window,
// and the external-player settings.
#include <QDir>

#include "app/ImageList.h"
#include "app/StationReconnect.h"
#include "app/StatusPanelTexts.h"
#include "app/srcMainForm.h"
#include "core/IniFile.h"
#include "core/StationEdits.h"
#include "core/srcGLOBAL.h"
#include "platform/Platform.h"
#include "services/srcThreadGetNowProgram.h"
#include "services/srcThreadGetSongName.h"
#include "services/srcThreadPlaySite.h"

namespace {

// Searched in this order: a title of two of them plays as the first.
constexpr TStationKind kPlayableKinds[] = {{"Radio", 1}, {"OtherRadio", 2}, {"AppleHLS", 3}};

const QString kDefault = QStringLiteral("Default");
const QString kThirdPartyPlayer = QStringLiteral("ThirdPartyPlayer");
const QString kUseThirdParty = QStringLiteral("UseThirdParty");
const QString kAutoReconnect = QStringLiteral("AutoReconnect");
// Once a station is heard, a read that waits longer than this gives up: a stalled segment of
// a live playlist is skipped and a stalled stream ends (and is reconnected) within seconds.
// The open keeps the player's long limit, so a slow first connection still connects.
constexpr int kHeardReadTimeoutMs = 3000;
constexpr qsizetype kThirdPartyPathMax = 255;

}  // namespace

void TForm1::btStartConnectClick() {
  TIniFile ini(FIniPath);

  if (ComboBox1->currentText().isEmpty()) {
    const QString myRadio = ini.ReadString(QStringLiteral("Favorites"), QStringLiteral("MyRadio"), {});
    if (!myRadio.isEmpty()) {
      myPlayState().Update([&](TPlayStateFields& state) { state.sSite = myRadio; });
      ComboBox1->setCurrentIndex(ComboBox1->findText(myRadio, Qt::MatchFixedString));
    }
  }

  const QString title = ComboBox1->currentText();
  const TStationKind* kind = nullptr;
  QString siteId;
  for (const TStationKind& candidate : kPlayableKinds) {
    const QString section = QString::fromLatin1(candidate.Section);
    if (ini.ValueExists(section, title)) {
      kind = &candidate;
      siteId = ini.ReadString(section, title, {});
      break;
    }
  }
  if (!kind && !title.isEmpty()) {
    // A listed title with no way to play it: the station playing now goes on, unrenamed.
    SetStatusText(1, kPanelUnplayable);
    return;
  }
  StartStation(kind, siteId, title);
}

void TForm1::PlayUnlistedAddress(const QString& address, const QString& name) {
  const bool hls = StationSectionFor(address) == kAppleHlsSection;
  // Nothing of the list is playing: a later "收聽" must not take its selection for this one.
  ComboBox1->setCurrentIndex(-1);
  StartStation(&kPlayableKinds[hls ? 2 : 1], address, name.isEmpty() ? address : name);
}

void TForm1::StartStation(const TStationKind* kind, const QString& siteId, const QString& title) {
  // Only a station that is going to be started gives up the refresh of the one playing now;
  // an unplayable title leaves it running, so its programme goes on being refreshed.
  Timer1->stop();
  FReconnect->Cancel();
  const bool autoReconnect = TIniFile(FIniPath).ReadString(kDefault, kAutoReconnect, {}) != QLatin1String("0");
  FReconnect->SetEnabled(autoReconnect);
  FFPlayer1->SetLiveReconnect(autoReconnect);

  const TPlayStateFields station = myPlayState().Update([&](TPlayStateFields& state) {
    if (kind) {
      // The programme of the station before is not this one's.
      if (state.sSiteID != siteId) state.sNowProgram.clear();
      state.sSiteID = siteId;
      state.iNowCore = kind->Core;
      state.sSection = QString::fromLatin1(kind->Section);
    }
    state.sSite = title;
    return state;
  });
  if (station.sSiteID.isEmpty() || station.sSite.isEmpty()) return;

  if (station.sSection == QLatin1String("Radio")) Timer1->start();
  tbPause->SetImageIndex(glPause);
  PlaySite();
  if (station.iNowCore == 1 || station.iNowCore == 3) TThreadGetNowProgram::Start();
  SetFormCaption(station.sSite);
  emit FSignals.StationStarted(station.sSite);
  SetStatusText(0, station.sSite);
}

void TForm1::PlaySite() { TThreadPlaySite::Start(); }

void TForm1::RestartStation(int attempt) {
  // A portal channel's address may have changed: from the second try on it is asked for again.
  const bool portal = myPlayState().Snapshot().iNowCore == 1;
  TThreadPlaySite::Start(portal && attempt >= 2 ? TSiteStart::ReconnectResolving : TSiteStart::Reconnect);
}


void TForm1::ClickListen() { btStartConnect->click(); }

void TForm1::doSomeThing(int Index) {
  if (Index == 3 && !StreamTitleHoldsPanel()) SetStatusText(0, myPlayState().Snapshot().sNowProgram);
}

QString TForm1::StationTitle() const { return ComboBox1->currentText(); }

void TForm1::SetClipboardText(const QString& text) { FPlatform.Clipboard.SetText(text); }

void TForm1::Timer1Timer() {
  if (myPlayState().Snapshot().sSite.contains(QLatin1String("KISS")))
    TThreadGetSongName::Start();
  else
    TThreadGetNowProgram::Start();
}

void TForm1::FFPlayer1State(TPlayState APlayState) {
  const bool reconnected = FReconnect->Reconnecting() && APlayState == psPlay;
  if (!FReconnect->PlayerState(APlayState)) return;
  if (APlayState == psPlay && FFPlayer1) FFPlayer1->SetReadTimeout(kHeardReadTimeoutMs);
  switch (APlayState) {
    case psPlay:
    case psResume:
      SetStatusText(1, kPanelPlaying);
      if (reconnected) SetFormCaption(QStringLiteral("1"));
      break;
    case psPause:
      SetStatusText(1, kPanelPaused);
      break;
    case psStop:
      SetStatusText(1, kPanelStopped);
      break;
    case psEnd:
      SetStatusText(1, kPanelEnded);
      break;
    case psStep:
      break;
  }
  emit FSignals.PlayerStateChanged(APlayState);
}

void TForm1::FFPlayer1Reconnect(int attempt) {
  // A report of the playback that a stop or another station has just replaced says nothing.
  if (!FFPlayer1 || FFPlayer1->PlayState() != psPlay) return;
  if (attempt > 0) {
    ShowReconnecting(attempt);
    return;
  }
  SetStatusText(1, QStringLiteral("播放中"));
  SetFormCaption(QStringLiteral("1"));
}

void TForm1::tbPauseClick() {
  // The button does what its glyph shows; a wait to reconnect counts as playing.
  if (tbPause->ImageIndex() == glPlay && !FReconnect->Reconnecting())
    Resume();
  else
    Pause();
}

void TForm1::Pause() {
  // A pause or stop while a station waits to be reconnected ends the wait; the player, with
  // nothing playing, reports no state of its own, so the panel is told here.
  const bool waiting = FReconnect->Reconnecting();
  FReconnect->Cancel();
  tbPause->SetImageIndex(glPlay);
  if (waiting)
    SetStatusText(1, kPanelPaused);
  else
    FFPlayer1->Pause();
}

void TForm1::Resume() {
  FReconnect->Cancel();
  tbPause->SetImageIndex(glPause);
  FFPlayer1->Resume();
}

void TForm1::tbStopClick() {
  // A start still waiting for the portal's answer would play once the answer came.
  TThreadPlaySite::SupersedeAll();
  const bool waiting = FReconnect->Reconnecting();
  FReconnect->Cancel();
  if (waiting) SetStatusText(1, kPanelStopped);
  FFPlayer1->Stop(true);
  tbPause->SetImageIndex(glPlay);
}

void TForm1::tbMuteClick() {
  const bool mute = tbMute->ImageIndex() == glSound;
  FFPlayer1->SetMute(mute);
  tbMute->SetImageIndex(mute ? glMuted : glSound);
}

void TForm1::tbVolumeChange() { FFPlayer1->SetAudioVolume(tbVolume->value()); }

void TForm1::pmSetupThirdPartyClick() {
  // Programs on Linux seldom end in ".exe": executables of any name are offered too.
  const QString chosen = FPlatform.Dialogs.GetOpenFileName(
      QString(), QStringLiteral("EXE files (*.exe);;Programs (*)"));
  if (!chosen.isEmpty()) FOD1FileName = QDir::toNativeSeparators(chosen);
  TIniFile(FIniPath).WriteString(kDefault, kThirdPartyPlayer, FOD1FileName);
  if (!FOD1FileName.isEmpty()) {
    PopupMenu1->pmUseThirdParty->setChecked(true);
    FThirdPartyPlayer = FOD1FileName.left(kThirdPartyPathMax);
  }
}

void TForm1::pmUseThirdPartyClick() {
  TIniFile ini(FIniPath);
  if (PopupMenu1->pmUseThirdParty->isChecked()) {
    PopupMenu1->pmUseThirdParty->setChecked(false);
    ini.WriteString(kDefault, kUseThirdParty, QStringLiteral("0"));
    return;
  }
  if (!ini.ReadString(kDefault, kThirdPartyPlayer, {}).isEmpty()) {
    PopupMenu1->pmUseThirdParty->setChecked(true);
    ini.WriteString(kDefault, kUseThirdParty, QStringLiteral("1"));
  } else {
    FPlatform.Dialogs.ShowBox(ApplicationTitle(), QStringLiteral("未設定第三方播放程式!!"));
  }
}
