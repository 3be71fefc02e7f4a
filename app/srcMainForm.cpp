#include "app/srcMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QWindow>
#include <algorithm>

#include "app/ImageList.h"
#include "app/MprisService.h"
#include "app/StationDirectoryWindow.h"
#include "app/StationReconnect.h"
#include "app/StatusPanelTexts.h"
#include "app/TitleNotifier.h"
#include "app/WavelarkApplication.h"
#include "core/AppError.h"
#include "core/IniFile.h"
#include "core/srcGLOBAL.h"
#include "platform/ConfigLocation.h"
#include "platform/LicenseText.h"
#include "platform/Platform.h"
#include "platform/XdgPaths.h"
#include "services/srcThreadReNewList.h"
#include "services/MainThreadCall.h"
#include "services/StationWindow.h"

TForm1* Form1 = nullptr;

namespace {

const QChar kCR(0x000D);

// The sections whose keys fill the station list after those of "Radio", in this order.
const char* const kListSections[] = {"OtherRadio", "YouTubeLive", "YouTube", "4gTvFree", "LiTV",
                                     "AppleHLS"};

const QString kFirstStationHint = QStringLiteral("按 Ctrl+N 新增電台，Ctrl+F 搜尋電台");

constexpr uint32_t kSilentWaveOut = 0;
constexpr uint32_t kRaisedWaveOut = 0x44444444u;

}  // namespace

TForm1::TForm1(TPlatform& platform, QString iniPath, QWidget* parent)
    : QWidget(parent), FPlatform(platform), FIniPath(std::move(iniPath)) {
  setObjectName("Form1");
  BuildControls();
  CreatePlayer();
  ConnectHandlers();
  FPlatform.Dialogs.SetOwner(this);

  Form1 = this;
  SetActiveStationWindow(this);
  try {
    FormCreate();
  } catch (const std::exception& error) {
    // The sequence ends at the failing step; the window is shown all the same.
    FPlatform.Dialogs.ShowError(QString::fromUtf8(error.what()));
  }
  CentreOnScreen();
  FMpris = std::make_unique<TMprisService>(*this);
  FTitleNotifier = std::make_unique<TTitleNotifier>(*this, *PopupMenu1->pmNotify);
}

TForm1::~TForm1() { FormDestroy(); }

// ---------------------------------------------------------------------------------------
// Controls

void TForm1::BuildControls() {
  setFont(WavelarkFont());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  BuildStationPanel();
  BuildPlayerPanel();
  BuildStatusBar();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kTimer1Interval);

  // A right click anywhere opens the window's popup menu: no control keeps one of its own.
  for (QWidget* child : findChildren<QWidget*>()) child->setContextMenuPolicy(Qt::NoContextMenu);

  PopupMenu1 = new TPopupMenu1(this);
  // Menus are windows of their own and do not inherit the window's font.
  PopupMenu1->setFont(font());
  for (QMenu* submenu : PopupMenu1->findChildren<QMenu*>()) submenu->setFont(font());
}

void TForm1::BuildStationPanel() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(0, 0, kClientWidth, 35);

  Label1 = new QLabel(QStringLiteral("頻道"), Panel1);
  Label1->setObjectName("Label1");
  Label1->setGeometry(8, 6, 30, 23);

  ComboBox1 = new QComboBox(Panel1);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setGeometry(40, 6, 256, 23);
  ComboBox1->setEditable(false);
  ComboBox1->setMaxVisibleItems(12);
  // Styles that drop the list down as a menu (Fusion among them) ignore the row count.
  ComboBox1->setStyleSheet(QStringLiteral("combobox-popup: 0;"));

  btStartConnect = new QPushButton(QStringLiteral("收聽"), Panel1);
  btStartConnect->setObjectName("btStartConnect");
  btStartConnect->setGeometry(303, 5, 62, 25);
}

void TForm1::BuildPlayerPanel() {
  plSF = new QFrame(this);
  plSF->setObjectName("plSF");
  plSF->setGeometry(0, 35, kClientWidth, 36);

  ToolBar1 = new QToolBar(plSF);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setGeometry(0, 0, 209, 36);
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(kGlyphSize, kGlyphSize));
  ToolBar1->setContentsMargins(0, 0, 0, 0);
  ToolBar1->layout()->setSpacing(0);
  ToolBar1->layout()->setContentsMargins(0, 0, 0, 0);
  tbPause = new TGlyphButton("tbPause", glPlay, ToolBar1);
  tbStop = new TGlyphButton("tbStop", glStop, ToolBar1);
  tbMute = new TGlyphButton("tbMute", glSound, ToolBar1);
  ToolBar1->addWidget(tbPause);
  ToolBar1->addWidget(tbStop);
  ToolBar1->addWidget(tbMute);

  tbVolume = new QSlider(Qt::Horizontal, plSF);
  tbVolume->setObjectName("tbVolume");
  tbVolume->setGeometry(209, 0, kClientWidth - 209 - 4, 36);
  tbVolume->setRange(0, 128);
  tbVolume->setPageStep(8);
  tbVolume->setSingleStep(0);
  tbVolume->setTickPosition(QSlider::TicksBothSides);
  tbVolume->setTickInterval(8);
}

void TForm1::BuildStatusBar() {
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setGeometry(0, 71, kClientWidth, kClientHeight - 71);
  StatusBar1->setSizeGripEnabled(false);
  for (size_t i = 0; i < FStatusPanels.size(); ++i) {
    FStatusPanels[i] = new QLabel(StatusBar1);
    FStatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    FStatusPanels[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  }
  // Panel 0 takes what panel 1 leaves; a long title is cut rather than widening it.
  FStatusPanels[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusBar1->addWidget(FStatusPanels[0], 1);
  StatusBar1->addWidget(FStatusPanels[1]);
  FitStatusPanels();
}

void TForm1::FitStatusPanels() {
  QLabel& panel = *FStatusPanels[1];
  const QFontMetrics metrics = panel.fontMetrics();
  int widest = 0;
  for (const QString& text : PanelOneTexts())
    widest = std::max(widest, metrics.boundingRect(text).width());
  // A framed label sets its text in by the width of an "x"; as much again on the other side.
  const QMargins frame = panel.contentsMargins();
  panel.setFixedWidth(widest + 2 * metrics.horizontalAdvance(u'x') + frame.left() + frame.right());
  // The panels take their places now, not at the next turn of the event loop: a window not
  // yet shown already has its final layout.
  if (QLayout* bar = StatusBar1->layout()) bar->activate();
}

void TForm1::CreatePlayer() {
  FReconnect = new TStationReconnect(
      this, [this](int attempt) { Guarded([this, attempt] { RestartStation(attempt); })(); },
      [this](int attempt) { ShowReconnecting(attempt); });
  FFPlayer1 = std::make_unique<TFFPlayer>("FFPlayer1");
  FFPlayer1->SetAudioVolume(64);
  FFPlayer1->SetDisableVideo(true);
  FFPlayer1->SetDisableDisplay(true);
  // Reports normally arrive on the main thread; while a waiting stop holds the main thread
  // the player reports on its own thread, and the report is then queued to the main thread,
  // where it finds the window or nothing.
  const QPointer<TForm1> self(this);
  FFPlayer1->SetOnState([self](TFFBasePlayer*, TPlayState state) {
    RunOrPostToMainThread(Guarded([self, state] {
      if (self) self->FFPlayer1State(state);
    }));
  });
  // A failed open is reported from the player's own thread.
  FFPlayer1->SetOnOpenFailed([self](TFFBasePlayer*) {
    PostToMainThread(Guarded([self] {
      if (self) self->FReconnect->TryFailed();
    }));
  });
  // A live stream's reconnect inside the engine: shown once its queued sound has run out,
  // and over when it plays on.
  FFPlayer1->SetOnReconnect([self](TFFBasePlayer*, int attempt) {
    RunOrPostToMainThread(Guarded([self, attempt] {
      if (self) self->FFPlayer1Reconnect(attempt);
    }));
  });
  ConnectStreamTitle();
}

void TForm1::ConnectHandlers() {
  connect(ComboBox1, &QComboBox::activated, this, Guarded([this] { ComboBox1Change(); }));
  connect(btStartConnect, &QPushButton::clicked, this, Guarded([this] { btStartConnectClick(); }));
  connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
  connect(tbPause, &QToolButton::clicked, this, Guarded([this] { tbPauseClick(); }));
  connect(tbStop, &QToolButton::clicked, this, Guarded([this] { tbStopClick(); }));
  connect(tbMute, &QToolButton::clicked, this, Guarded([this] { tbMuteClick(); }));
  connect(tbVolume, &QSlider::valueChanged, this, Guarded([this] { tbVolumeChange(); }));
  connect(tbVolume, &QSlider::valueChanged, &FSignals, &TPlayerSignals::VolumeChanged);
  connect(PopupMenu1->pmSetupThirdParty, &QAction::triggered, this,
          Guarded([this] { pmSetupThirdPartyClick(); }));
  connect(PopupMenu1->pmUseThirdParty, &QAction::triggered, this,
          Guarded([this] { pmUseThirdPartyClick(); }));
  connect(PopupMenu1->pmListReload, &QAction::triggered, this,
          Guarded([this] { pmListReloadClick(); }));
  connect(PopupMenu1->mReNewList, &QAction::triggered, this,
          Guarded([this] { mReNewListClick(); }));
  connect(PopupMenu1->pmExit, &QAction::triggered, this, Guarded([this] { mExitClick(); }));
  const auto onStationItem = [this](QAction* item, void (TForm1::*handler)()) {
    connect(item, &QAction::triggered, this, Guarded([this, handler] { (this->*handler)(); }));
  };
  onStationItem(PopupMenu1->pmNewStation, &TForm1::pmNewStationClick);
  onStationItem(PopupMenu1->pmEditStation, &TForm1::pmEditStationClick);
  onStationItem(PopupMenu1->pmRemoveStation, &TForm1::pmRemoveStationClick);
  onStationItem(PopupMenu1->pmImportPlaylist, &TForm1::pmImportPlaylistClick);
  onStationItem(PopupMenu1->pmExportStations, &TForm1::pmExportStationsClick);

  connect(PopupMenu1->pmMemorySite, &QMenu::aboutToShow, this,
          Guarded([this] { pmMemorySiteClick(); }));
  for (QAction* item : PopupMenu1->pmS)
    connect(item, &QAction::triggered, this, Guarded([this, item] { pmSClick(item); }));
  connect(PopupMenu1->pmSD, &QAction::triggered, this,
          Guarded([this] { pmSClick(PopupMenu1->pmSD); }));
  connect(PopupMenu1->mSetDefaultRadio, &QAction::triggered, this,
          Guarded([this] { mSetDefaultRadioClick(); }));
  connect(PopupMenu1->mCleanMemory, &QAction::triggered, this,
          Guarded([this] { mCleanMemoryClick(); }));
  connect(PopupMenu1->mMemorySiteHelp, &QAction::triggered, this,
          Guarded([this] { mMemorySiteHelpClick(); }));
  ApplicationEvents1 = new TApplicationEvents(this, [this](const QKeyEvent& Msg, bool& Handled) {
    Guarded([this, &Msg, &Handled] { ApplicationEvents1ShortCut(Msg, Handled); })();
  });

  // The tray's clicks may come after the window has gone.
  QPointer<TForm1> self(this);
  FPlatform.Tray.SetOnLeftClick(Guarded([self] {
    if (self) self->TrayIconLeftClick();
  }));
  FPlatform.Tray.SetOnRightClick([self](const QPoint& pos) {
    Guarded([self, pos] {
      if (self) self->TrayIconRightClick(pos);
    })();
  });
  connect(PopupMenu1->pmPopupMute, &QAction::triggered, this,
          Guarded([this] { pmPopupMuteClick(); }));
  connect(PopupMenu1->pmPopupStayOnTop, &QAction::triggered, this,
          Guarded([this] { pmPopupStayOnTopClick(); }));

  connect(PopupMenu1->mStartRun, &QAction::triggered, this, Guarded([this] { mStartRunClick(); }));
  connect(PopupMenu1->mStartRunDefault, &QAction::triggered, this,
          Guarded([this] { mStartRunDefaultClick(); }));
  connect(PopupMenu1->pmEditIniFile, &QAction::triggered, this,
          Guarded([this] { pmEditIniFileClick(); }));
  connect(PopupMenu1->pmNotify, &QAction::triggered, this, Guarded([this] { pmNotifyClick(); }));
  connect(PopupMenu1->pmSearchDirectory, &QAction::triggered, this,
          Guarded([this] { pmSearchDirectoryClick(); }));

  connect(PopupMenu1->pmCheckVersion, &QAction::triggered, this,
          Guarded([this] { pmCheckVersionClick(PopupMenu1->pmCheckVersion); }));
  connect(PopupMenu1->mAbout, &QAction::triggered, this, Guarded([this] { mAboutClick(); }));
}

void TForm1::CentreOnScreen() {
  const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!where) return;
  QRect frame = frameGeometry();
  frame.moveCenter(where->availableGeometry().center());
  move(frame.topLeft());
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  PopupMenu1->popup(event->globalPos());
  event->accept();
}

// ---------------------------------------------------------------------------------------
// Start-up and shutdown

void TForm1::FormCreate() {
  // The licence text of our media components, written once into the working directory, or
  // beside a per-user configuration file.
  if (!QFileInfo::exists(LicenceFile())) ExDLL();

  // Play state, and the ready flag for threads that start from here on.
  myPlayState().Update([](TPlayStateFields& state) {
    state.iPrevCore = 1;
    state.iState = -1;
    state.isEmbedd = 0;
  });
  gFormReady = true;

  // Icon of the window, the task bar and the tray.
  const QIcon icon = MainIcon();
  QApplication::setWindowIcon(icon);
  setWindowIcon(icon);

  // A wave output that reads silent (a mute left by the last run) or cannot be read is
  // raised to about a quarter.
  const std::optional<uint32_t> waveOut = FPlatform.WaveOut.GetVolume();
  if (!waveOut || *waveOut == kSilentWaveOut) {
    SavedWaveOutVolume = kRaisedWaveOut;
    FPlatform.WaveOut.SetVolume(kRaisedWaveOut);
  } else {
    SavedWaveOutVolume = *waveOut;
  }

  // Tray icon, its tip the application title of this moment.
  FTrayTip = ApplicationTitle();
  FPlatform.Tray.Add(icon, FTrayTip);

  // Product title and version in the caption and the tip, then the station list.
  SetFormCaption(QStringLiteral("0"));
  ListReload();

  CheckStartDefault();

  // Without a default station to play, the start-up pass loads the media libraries now.
  if (myPlayState().Snapshot().isStartRunDefault == 0) {
    myPlayState().Update([](TPlayStateFields& state) {
      state.sSite = QStringLiteral("Start");
      state.iPrevCore = 1;
      state.iNowCore = 1;
    });
    PlaySite();
  }

  RegisterMuteHotKey();
  // Silent but for a "*" after the caption when a newer version is out.
  pmCheckVersionClick(this);
}

QString TForm1::LicenceFile() const { return LicenceFileFor(FIniPath, XdgConfigHome()); }

void TForm1::ExDLL() {
  // Relative to the working directory as the system sees it: a directory that was removed
  // has no path, and an absolute path built from that would point elsewhere.
  QFile file(LicenceFile());
  const QByteArray text = MediaforgeLicenseText();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
      !file.flush()) {
    const QString shown = QDir::currentPath().isEmpty()
                              ? file.fileName()
                              : QDir::cleanPath(QDir::current().absoluteFilePath(file.fileName()));
    throw EAppError(QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(shown), file.errorString()));
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm1::FormClose() {
  if (FClosed) return;
  FClosed = true;
  FPlatform.HotKey.Unregister(idMute);
  Timer1->stop();
  FPlatform.Tray.Remove();
  QCoreApplication::processEvents();
  QCoreApplication::quit();
}

void TForm1::FormDestroy() {
  // The desktop sees the player go before it stops.
  FTitleNotifier.reset();
  FMpris.reset();
  // Station-service calls still on their way find no window from here on.
  SetActiveStationWindow(nullptr);
  const TPlayStateFields state = myPlayState().Snapshot();
  try {
    TIniFile ini(FIniPath);
    if (state.isSaveWH == 1) {
      ini.WriteString(QStringLiteral("Default"), QStringLiteral("W&H"),
                      QString::number(state.iPlayFormW) + ',' + QString::number(state.iPlayFormH));
    }
    // A start-up that ended before the volume was read must not store the bar's default.
    if (FVolumeLoaded) {
      ini.WriteString(QStringLiteral("Default"), QStringLiteral("hVolume"),
                      QString::number(tbVolume->value()));
    }
  } catch (const std::exception& error) {
    // A destructor must not throw: the values are lost, the user is told.
    FPlatform.Dialogs.ShowError(QString::fromUtf8(error.what()));
  }
  // Stops the playback and waits for the player's threads while the controls its reports
  // touch are still there.
  FFPlayer1.reset();
  if (Form1 == this) Form1 = nullptr;
}

// ---------------------------------------------------------------------------------------
// Station list and captions

void TForm1::ListReload() {
  TIniFile ini(FIniPath);
  QStringList titles = ini.ReadSection(QStringLiteral("Radio"));
  FListSections = QStringList(titles.size(), QStringLiteral("Radio"));
  for (const char* name : kListSections) {
    const QString section = QString::fromLatin1(name);
    const QStringList keys = ini.ReadSection(section);
    titles += keys;
    FListSections += QStringList(keys.size(), section);
  }
  ComboBox1->clear();
  ComboBox1->addItems(titles);
  // Qt would select the first item; a reload leaves nothing selected.
  ComboBox1->setCurrentIndex(-1);
  // A first start has no station at all: say how to get one.
  ComboBox1->setPlaceholderText(titles.isEmpty() ? kFirstStationHint : QString());
}

int TForm1::fGetValidStringLength(const QString& strSite) {
  int wide = 0;
  int narrow = 0;
  // Positions count from 1; a position beyond the text reads as code 0.
  for (qsizetype position = 1; position <= 30;) {
    const char16_t code = position <= strSite.size() ? strSite[position - 1].unicode() : 0;
    if (code >= 0xA1) {
      ++wide;
      position += 2;
    } else {
      ++narrow;
      position += 1;
    }
  }
  return 2 * wide + narrow;
}

void TForm1::SetFormCaption(const QString& strPlayName) {
  const QString& full = strPlayName;
  QString text = full;
  if (text.size() > 30) {
    qsizetype cut = fGetValidStringLength(text);
    // Never leave half of a surrogate pair at the end of a caption.
    if (cut < text.size() && text[cut - 1].isHighSurrogate()) --cut;
    text.truncate(cut);
  }

  const QString product = sAppTitle + sAppVersion;
  QString tip;
  if (text == QLatin1String("0")) {
    QGuiApplication::setApplicationDisplayName(product);
    setWindowTitle(product);
    tip = product;
  } else if (text == QLatin1String("1")) {
    tip = product + kCR + ComboBox1->currentText() + kCR + QStringLiteral("播放中");
  } else if (text == QLatin1String("2")) {
    tip = product + kCR + ComboBox1->currentText() + kCR + StatusText(0);
  } else {
    QGuiApplication::setApplicationDisplayName(full);
    // The window system's title shows the application title after the caption, but Qt puts
    // the two together only when a title is set.
    if (QWindow* window = windowHandle()) window->setTitle(window->title());
    tip = product + kCR + text;
  }
  FTrayTip = CutTrayTip(tip);
  FPlatform.Tray.Modify(FTrayTip);
}

void TForm1::ShowReconnecting(int attempt) {
  const QString text = ReconnectingText(attempt);
  SetStatusText(1, text);
  FTrayTip = CutTrayTip(sAppTitle + sAppVersion + kCR + ComboBox1->currentText() + kCR + text);
  FPlatform.Tray.Modify(FTrayTip);
}

QString TForm1::ApplicationTitle() const { return QGuiApplication::applicationDisplayName(); }

QString TForm1::StatusText(int panel) const { return FStatusPanels.at(panel)->text(); }

void TForm1::SetStatusText(int panel, const QString& text) {
  FStatusPanels.at(panel)->setText(text);
  emit FSignals.StatusTextChanged(panel, text);
}

void TForm1::ShowOK() {
  FPlatform.Dialogs.ShowBox(ApplicationTitle(), QStringLiteral("廣播站台資料更新完成!!"));
}

// ---------------------------------------------------------------------------------------
// Handlers

void TForm1::ComboBox1Change() { ComboBox1->setToolTip(ComboBox1->currentText()); }

void TForm1::pmListReloadClick() { ListReload(); }

void TForm1::mReNewListClick() {
  // The renewal ends on its own time; the window may be gone by then.
  QPointer<TForm1> self(this);
  TThreadReNewList::Start(FIniPath, [self] {
    if (!self) return;
    self->ListReload();
    self->ShowOK();
  });
}

void TForm1::mExitClick() { close(); }

void TForm1::pmSearchDirectoryClick() {
  if (!FDirectory) FDirectory = new TStationDirectoryWindow(*this);
  FDirectory->ShowForSearch();
}
