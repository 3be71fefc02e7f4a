#include "app/MprisService.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QScopedValueRollback>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/DesktopIdentity.h"
#include "app/MprisAdaptors.h"
#include "app/ProgramIcon.h"
#include "platform/SessionBus.h"
#include "app/WavelarkApplication.h"
#include "core/StreamAddress.h"

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kStopped = QStringLiteral("Stopped");

// The favourite slots in the order Next walks them: 1 to 9, then the default (slot 0).
constexpr std::array<int, 10> kWalk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
constexpr int kWalkLength = static_cast<int>(kWalk.size());

// A command from the bus runs as the same click would: an error it raises is shown in the
// error box at this edge rather than unwinding through Qt D-Bus.
template <class Fn>
void Command(Fn command) {
  Guarded(std::move(command))();
}

}  // namespace

TMprisService::TMprisService(TPlayerControls& controls)
    : FControls(controls), FBus(SessionBusIfAny()), FArtUrl(ProgramIconUrl()), FStatus(kStopped) {
  new TMprisRootAdaptor(*this);
  new TMprisPlayerAdaptor(*this);

  const TPlayerSignals* announced = &controls.Signals();
  connect(announced, &TPlayerSignals::StationStarted, this, &TMprisService::StationStarted);
  connect(announced, &TPlayerSignals::StatusTextChanged, this, &TMprisService::PanelTextChanged);
  connect(announced, &TPlayerSignals::PlayerStateChanged, this, &TMprisService::PlayerStateChanged);
  connect(announced, &TPlayerSignals::FavouritesChanged, this, [this] {
    FCanWalk = AnyFavourite();
    Publish();
  });
  connect(announced, &TPlayerSignals::VolumeChanged, this, &TMprisService::Publish);
  FCanWalk = AnyFavourite();
  FPublished = PlayerProperties();

  if (!FBus.isConnected() || !FBus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
    return;
  // A second copy of the program takes a name of its own, as MPRIS allows (a suffix after the name).
  const QString name = QStringLiteral("org.mpris.MediaPlayer2.") + kDesktopName;
  for (const QString& candidate :
       {name, name + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
    if (FBus.registerService(candidate)) {
      FServiceName = candidate;
      return;
    }
  }
  FBus.unregisterObject(kObjectPath);
}

TMprisService::~TMprisService() {
  if (FServiceName.isEmpty()) return;
  FBus.unregisterService(FServiceName);
  FBus.unregisterObject(kObjectPath);
}

void TMprisService::Raise() { FControls.ShowWindow(); }

void TMprisService::OpenUri(const QString& uri) {
  // An address of another scheme is not ours to open: the call does nothing, as the
  // interface allows, rather than put a box in front of the user.
  if (IsStreamAddress(uri)) FControls.OpenAddress(uri);
}

void TMprisService::Quit() { Command([this] { FControls.CloseWindow(); }); }

void TMprisService::PlayPause() {
  if (FStatus == kPlaying)
    Pause();
  else
    Play();
}

void TMprisService::Play() {
  if (FStatus == kPlaying) return;
  if (FStatus == kPaused)
    Command([this] { FControls.Resume(); });
  else
    Command([this] { FControls.Listen(); });
}

void TMprisService::Pause() {
  if (FStatus != kPlaying) return;
  Command([this] { FControls.Pause(); });
}

void TMprisService::Stop() { Command([this] { FControls.Stop(); }); }

void TMprisService::Next() { Walk(1); }

void TMprisService::Previous() { Walk(-1); }

void TMprisService::Walk(int direction) {
  std::array<QString, kWalk.size()> titles;
  std::transform(kWalk.begin(), kWalk.end(), titles.begin(),
                 [this](int slot) { return FControls.FavouriteTitle(slot); });
  // The configuration file may have been edited by hand since.
  FCanWalk = std::any_of(titles.begin(), titles.end(), [](const QString& t) { return !t.isEmpty(); });
  // The walk goes on from the slot it played last, whatever that slot started (a title gone
  // from the list recalls the default station); after a station picked elsewhere, from the
  // first slot holding that station.
  int position = FWalkPosition;
  if (position < 0) {
    const auto found = std::find(titles.begin(), titles.end(), FStation);
    position = FStation.isEmpty() || found == titles.end()
                   ? -1
                   : static_cast<int>(found - titles.begin());
  }
  // From nowhere, Next starts at the first slot and Previous at the last.
  const int from = position >= 0 ? position : (direction > 0 ? -1 : kWalkLength);
  for (int step = 1; step <= kWalkLength; ++step) {
    const int candidate = ((from + direction * step) % kWalkLength + kWalkLength) % kWalkLength;
    if (candidate == position) break;
    if (titles[candidate].isEmpty()) continue;
    FWalkPosition = candidate;
    const QScopedValueRollback walking(FWalking, true);
    Command([this, slot = kWalk[candidate]] { FControls.PlayFavourite(slot); });
    return;
  }
  Publish();
}

QString TMprisService::PlaybackStatus() const { return FStatus; }

QVariantMap TMprisService::Metadata() const {
  if (FStation.isEmpty())
    return {{QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
  QVariantMap metadata{
      {QStringLiteral("mpris:trackid"),
       QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/wavelark/station/%1").arg(FTrack)))},
      // What is on air is the title, as shells and scrobblers show a song; the station is its
      // artist and album. Until a programme or song is known, panel 0 shows the station.
      {QStringLiteral("xesam:title"), FTitle.isEmpty() ? FStation : FTitle},
      {QStringLiteral("xesam:artist"), QStringList{FStation}},
      {QStringLiteral("xesam:album"), FStation},
  };
  if (!FArtUrl.isEmpty()) metadata.insert(QStringLiteral("mpris:artUrl"), FArtUrl);
  return metadata;
}

double TMprisService::Volume() const {
  return static_cast<double>(FControls.Volume()) / FControls.VolumeMaximum();
}

void TMprisService::SetVolume(double volume) {
  // Below zero is silence; above the bar's end is its end.
  if (std::isnan(volume)) return;
  const double share = std::clamp(volume, 0.0, 1.0);
  const int barValue = static_cast<int>(std::lround(share * FControls.VolumeMaximum()));
  Command([this, barValue] { FControls.SetVolume(barValue); });
}

bool TMprisService::AnyFavourite() const {
  return std::any_of(kWalk.begin(), kWalk.end(),
                     [this](int slot) { return !FControls.FavouriteTitle(slot).isEmpty(); });
}

void TMprisService::StationStarted(const QString& station) {
  if (!FWalking) FWalkPosition = -1;
  FStation = station;
  FTitle.clear();
  ++FTrack;
  Publish();
}

void TMprisService::PanelTextChanged(int panel, const QString& text) {
  if (panel != 0) return;
  FTitle = text == FStation ? QString() : text;
  Publish();
}

void TMprisService::PlayerStateChanged(TPlayState state) {
  switch (state) {
    case psPlay:
    case psResume:
      FStatus = kPlaying;
      break;
    case psPause:
      FStatus = kPaused;
      break;
    case psStop:
    case psEnd:
      FStatus = kStopped;
      break;
    case psStep:
      break;
  }
  Publish();
}

QVariantMap TMprisService::PlayerProperties() const {
  return {{QStringLiteral("PlaybackStatus"), FStatus},
          {QStringLiteral("Metadata"), Metadata()},
          {QStringLiteral("Volume"), Volume()},
          {QStringLiteral("CanGoNext"), FCanWalk},
          {QStringLiteral("CanGoPrevious"), FCanWalk}};
}

void TMprisService::Publish() {
  const QVariantMap now = PlayerProperties();
  QVariantMap changed;
  for (auto property = now.begin(); property != now.end(); ++property) {
    if (FPublished.value(property.key()) != property.value())
      changed.insert(property.key(), property.value());
  }
  FPublished = now;
  if (changed.isEmpty() || FServiceName.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(
      kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
  signal << kPlayerInterface << changed << QStringList();
  FBus.send(signal);
}
