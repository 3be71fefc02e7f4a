// The main window: station list, listen button, tool buttons, volume bar, status bar and the
// popup menu; start-up (FormCreate) and shutdown (FormClose, FormDestroy).
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/ApplicationEvents.h"
#include "app/GlyphButton.h"
#include "app/PlayerControls.h"
#include "app/PopupMenu1.h"
#include "platform/HotKey.h"
#include "player/FFPlay.h"
#include "services/StationWindow.h"

struct TPlatform;

struct TPlaylistEntry;
class TForm1;
class TMprisService;
class TStationDirectoryWindow;
class TStationReconnect;
class TTitleNotifier;

// A section of the configuration file whose stations play in the embedded player, and the
// kind of station it holds (the play state's iNowCore).
struct TStationKind {
  const char* Section;
  int8_t Core;
};

// The one main window, set before FormCreate runs (its steps may use it) and cleared by
// FormDestroy. Main thread only.
extern TForm1* Form1;

class TForm1 : public QWidget, public TStationWindow, public TPlayerControls {
  Q_OBJECT

 public:
  // `iniPath` is the configuration file (ConfigFilePath() in the program). Runs FormCreate;
  // an error raised by one of its steps ends the sequence and is shown in an error box.
  TForm1(TPlatform& platform, QString iniPath, QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TForm1() override;

  static constexpr int kClientWidth = 373;
  static constexpr int kClientHeight = 98;
  static constexpr int kTimer1Interval = 20000;

  // The length to which a long title is cut: 30 or 31 UTF-16 code units (a character of
  // code 0xA1 or more counts twice).
  static int fGetValidStringLength(const QString& strSite);

  void ListReload();
  // "0": product title and version; "1", "2": the tip shows the station with "播放中" or
  // status panel 0; anything else is a station title for the taskbar and the tip.
  void SetFormCaption(const QString& strPlayName) override;
  void ShowOK();

  // The listen command and what the station services call back (srcMainFormListen.cpp).
  void btStartConnectClick();
  // Resolves and starts the station of the play state on a thread of its own.
  void PlaySite();
  void doSomeThing(int Index) override;
  QString StationTitle() const override;
  void SetClipboardText(const QString& text) override;
  QString LicenceFile() const override;
  void ExDLL() override;
  TFFPlayer& Player() override { return *FFPlayer1; }
  void ClickListen() override;
  // Plays an address that need not be in the list, shown under `name` (the address itself
  // when empty): HLS for a ".m3u8" address, a direct stream otherwise. Nothing is written.
  void PlayUnlistedAddress(const QString& address, const QString& name);
  // What the desktop hands over (a command-line argument, another start's, MPRIS OpenUri):
  // an http(s) address plays; a playlist file plays its first entry and offers the rest for
  // import; anything else is refused with a box. The empty text does nothing.
  void OpenFromDesktop(const QString& argument);
  // The external player's path: only whether it is empty matters.
  const QString& ThirdPartyPlayer() const { return FThirdPartyPlayer; }

  // The configuration file.
  const QString& IniPath() const { return FIniPath; }
  // The station directory's window, made when it is first opened.
  TStationDirectoryWindow* StationDirectory() const { return FDirectory; }

  // The application title: the text of the taskbar entry.
  QString ApplicationTitle() const;
  // The tray tip as last composed (at most 127 characters).
  const QString& TrayTip() const { return FTrayTip; }

  QString StatusText(int panel) const;
  void SetStatusText(int panel, const QString& text) override;

  // Controls, by their names in the design.
  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* btStartConnect = nullptr;
  QFrame* plSF = nullptr;
  QToolBar* ToolBar1 = nullptr;
  TGlyphButton* tbPause = nullptr;
  TGlyphButton* tbStop = nullptr;
  TGlyphButton* tbMute = nullptr;
  QSlider* tbVolume = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QTimer* Timer1 = nullptr;
  TPopupMenu1* PopupMenu1 = nullptr;
  TApplicationEvents* ApplicationEvents1 = nullptr;
  std::unique_ptr<TFFPlayer> FFPlayer1;

  // The mute hot key's identifier.
  int idMute = 0;
  // The wave-out volume before the last mute (low 16 bits left, high 16 bits right).
  uint32_t SavedWaveOutVolume = 0;

  // Whether the silent version check of start-up has come to its end (srcMainFormVersion.cpp).
  bool StartUpVersionCheckDone() const { return FStartUpVersionCheckDone; }

  // The window as the desktop services see it (PlayerControls.h, srcMainFormControls.cpp).
  TPlayerSignals& Signals() override { return FSignals; }
  void Listen() override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
  int Volume() const override;
  int VolumeMaximum() const override;
  void SetVolume(int volume) override;
  QString FavouriteTitle(int slot) const override;
  // An empty slot plays nothing.
  void PlayFavourite(int slot) override;
  void ShowWindow() override;
  void OpenAddress(const QString& address) override;
  void CloseWindow() override;
  bool WindowInSight() const override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Minimising hides the window to the tray (srcMainFormTray.cpp); a new font refits the
  // status panels.
  void changeEvent(QEvent* event) override;

 private:
  void BuildControls();
  void BuildStationPanel();
  void BuildPlayerPanel();
  void BuildStatusBar();
  // Panel 1 as wide as the widest of its texts in the window's font of the moment.
  void FitStatusPanels();
  void ConnectHandlers();
  void CentreOnScreen();

  void FormCreate();
  void FormClose();
  void FormDestroy();
  void CreatePlayer();
  // The start-up options of the configuration file (srcMainFormOptions.cpp).
  void CheckStartDefault();

  // Player feedback and controls (srcMainFormListen.cpp).
  void StartStation(const TStationKind* kind, const QString& siteId, const QString& title);
  void OpenPlaylistFile(const QString& path);
  void ImportPlaylistEntries(const QList<TPlaylistEntry>& entries);
  void Timer1Timer();
  void FFPlayer1State(TPlayState APlayState);
  // Titles from the stream (srcMainFormStreamTitle.cpp).
  void ConnectStreamTitle();
  void FFPlayer1StreamTitle(const QString& title);
  // A direct stream or HLS address shows its stream's title rather than a programme name.
  bool StreamTitleHoldsPanel() const;
  void tbPauseClick();
  // Reconnecting a station that was heard (StationReconnect.h).
  void RestartStation(int attempt);
  void ShowReconnecting(int attempt);
  // The engine's reconnect of a live stream: try attempt once the sound is gone, 0 once back.
  void FFPlayer1Reconnect(int attempt);
  void tbStopClick();
  void tbMuteClick();
  void tbVolumeChange();
  void pmSetupThirdPartyClick();
  void pmUseThirdPartyClick();

  void ComboBox1Change();
  void pmListReloadClick();
  void mReNewListClick();
  void mExitClick();

  // Favourites and the application-wide key handler (srcMainFormFavourites.cpp).
  void pmMemorySiteClick();
  void pmSClick(const QAction* Sender);
  void mSetDefaultRadioClick();
  void mCleanMemoryClick();
  void mMemorySiteHelpClick();
  // Sets `Handled` for a favourite key, which then goes no further.
  void ApplicationEvents1ShortCut(const QKeyEvent& Msg, bool& Handled);
  void StoreFavourite(const QString& key);

  // Tray, mute hot key and stay on top (srcMainFormTray.cpp).
  void RegisterMuteHotKey();
  void TrayIconLeftClick();
  void TrayIconRightClick(const QPoint& pos);
  void MuteHotKeyPressed();
  // Says once, in the status bar, that Ctrl+Alt+M does nothing outside the window.
  void MuteHotKeyRefused(THotKeyRefusal why);
  void pmPopupMuteClick();
  void pmPopupStayOnTopClick();
  void ToggleWaveOutMute();
  void BringToFront();

  // The stations the user keeps: add, edit, remove, import and export (srcMainFormStations.cpp).
  struct TListedStation {
    QString Title;
    QString Section;
  };
  void pmNewStationClick();
  void pmEditStationClick();
  void pmRemoveStationClick();
  void pmImportPlaylistClick();
  void pmExportStationsClick();
  QStringList ListedTitles() const;
  // The selected station when it is one the user keeps; otherwise says why and gives nothing.
  std::optional<TListedStation> SelectedOwnStation();
  void OpenStationDialog(const QString& caption, const QString& name, const QString& address,
                         std::function<QString(const QString&, const QString&)> store);
  // Selects the station of that title in a section the user keeps, as a pick of the user would.
  void SelectStation(const QString& title);

  // Start-up option commands (srcMainFormOptions.cpp).
  void mStartRunClick();
  void mStartRunDefaultClick();
  void pmEditIniFileClick();
  void pmNotifyClick();
  void pmSearchDirectoryClick();

  // Version check and about box (srcMainFormVersion.cpp). A Sender that is the window
  // itself makes the silent start-up check, any other the interactive one.
  void pmCheckVersionClick(const QObject* Sender);
  // The reply, or the failure's text, of each: on the main thread once the request is done.
  void StartUpVersionChecked(const QString& reply, const QString& error);
  void VersionChecked(const QString& reply, const QString& error);
  void mAboutClick();

  TPlatform& FPlatform;
  QString FIniPath;
  // The section each item of the station list comes from.
  QStringList FListSections;
  std::array<QLabel*, 2> FStatusPanels{};
  QString FTrayTip;
  bool FMuteHotKeyRefusalShown = false;
  QString FThirdPartyPlayer;
  // The file last chosen in the external-player dialog during this run.
  QString FOD1FileName;
  bool FClosed = false;
  // The volume bar holds the saved volume: only then is it written back at exit.
  bool FVolumeLoaded = false;
  bool FStartUpVersionCheckDone = false;
  // The stream's last title and the address it came from.
  QString FStreamTitle;
  QString FStreamTitleAddress;
  // A child of the window: its wait ends with the window.
  TStationReconnect* FReconnect = nullptr;
  // What the desktop services follow; made before them and gone after them.
  TPlayerSignals FSignals;
  // On the session bus while the window lives (MprisService.h, TitleNotifier.h).
  std::unique_ptr<TMprisService> FMpris;
  std::unique_ptr<TTitleNotifier> FTitleNotifier;
  // A child of the window: it goes with it.
  TStationDirectoryWindow* FDirectory = nullptr;
};
