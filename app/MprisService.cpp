#include "app/MprisService.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/DesktopIdentity.h"
#include "app/ImageList.h"
#include "app/MprisAdaptors.h"
#include "app/SessionBus.h"
#include "app/srcMainForm.h"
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

}  // namespace

TMprisService::TMprisService(TForm1& form)
    : FForm(form), FBus(SessionBusIfAny()), FStatus(kStopped) {
  new TMprisRootAdaptor(*this);
  new TMprisPlayerAdaptor(*this);

  connect(&form, &TForm1::StationStarted, this, &TMprisService::StationStarted);
  connect(&form, &TForm1::StatusTextChanged, this, &TMprisService::PanelTextChanged);
  connect(&form, &TForm1::PlayerStateChanged, this, &TMprisService::PlayerStateChanged);
  connect(&form, &TForm1::FavouritesChanged, this, [this] {
    FCanWalk = AnyFavourite();
    Publish();
  });
  connect(form.tbVolume, &QSlider::valueChanged, this, &TMprisService::Publish);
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

void TMprisService::Raise() { FForm.ShowFromElsewhere(); }

void TMprisService::OpenUri(const QString& uri) {
  // An address of another scheme is not ours to open: the call does nothing, as the
  // interface allows, rather than put a box in front of the user.
  if (IsStreamAddress(uri)) FForm.PlayUnlistedAddress(uri, uri);
}

void TMprisService::Quit() { FForm.close(); }

void TMprisService::PlayPause() {
  if (FStatus == kPlaying)
    Pause();
  else
    Play();
}

// The pause button acts on what its glyph shows, which can differ from what the player does
// (a pause clicked while a station was still connecting): the glyph is set to match first.
void TMprisService::Play() {
  if (FStatus == kPlaying) return;
  if (FStatus == kPaused) {
    FForm.tbPause->SetImageIndex(glPlay);
    FForm.tbPause->click();
  } else {
    FForm.btStartConnect->click();
  }
}

void TMprisService::Pause() {
  if (FStatus != kPlaying) return;
  FForm.tbPause->SetImageIndex(glPause);
  FForm.tbPause->click();
}

void TMprisService::Stop() { FForm.tbStop->click(); }

void TMprisService::Next() { Walk(1); }

void TMprisService::Previous() { Walk(-1); }

void TMprisService::Walk(int direction) {
  std::array<QString, kWalk.size()> titles;
  std::transform(kWalk.begin(), kWalk.end(), titles.begin(),
                 [this](int slot) { return FForm.FavouriteTitle(slot); });
  // The configuration file may have been edited by hand since.
  FCanWalk = std::any_of(titles.begin(), titles.end(), [](const QString& t) { return !t.isEmpty(); });
  // Where the station playing stands in the walk: the slot walked to last while it still
  // holds that station (a station in two slots), else the first slot holding it.
  int position = FWalkPosition;
  if (position < 0 || titles[position] != FStation) {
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
    FForm.PlayFavourite(kWalk[candidate]);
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
      {QStringLiteral("xesam:title"), FStation},
  };
  if (!FTitle.isEmpty()) metadata.insert(QStringLiteral("xesam:artist"), QStringList{FTitle});
  return metadata;
}

double TMprisService::Volume() const {
  return static_cast<double>(FForm.tbVolume->value()) / FForm.tbVolume->maximum();
}

void TMprisService::SetVolume(double volume) {
  // Below zero is silence; above the bar's end is its end.
  if (std::isnan(volume)) return;
  const double share = std::clamp(volume, 0.0, 1.0);
  FForm.tbVolume->setValue(static_cast<int>(std::lround(share * FForm.tbVolume->maximum())));
}

bool TMprisService::AnyFavourite() const {
  return std::any_of(kWalk.begin(), kWalk.end(),
                     [this](int slot) { return !FForm.FavouriteTitle(slot).isEmpty(); });
}

void TMprisService::StationStarted(const QString& station) {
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
