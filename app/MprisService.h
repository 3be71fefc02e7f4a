// The player as the desktop's media controls see it (MPRIS 2): the bus name
// org.mpris.MediaPlayer2.wavelark, the object /org/mpris/MediaPlayer2. Every command goes
// through the window's player controls (PlayerControls.h), so it does what the same click
// would; every change of what the controls show is sent as PropertiesChanged. Without a
// session bus nothing is registered and nothing is said.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "app/PlayerControls.h"
#include "player/PlayerTypes.h"

class TMprisService : public QObject {
  Q_OBJECT

 public:
  explicit TMprisService(TPlayerControls& controls);
  ~TMprisService() override;
  TMprisService(const TMprisService&) = delete;
  TMprisService& operator=(const TMprisService&) = delete;

  // The bus name held, empty without a bus.
  const QString& ServiceName() const { return FServiceName; }

  void Raise();
  void Quit();
  // Plays an http(s) address as a station outside the list; any other text does nothing.
  void OpenUri(const QString& uri);

  void PlayPause();
  void Play();
  void Pause();
  void Stop();
  // The next or previous favourite slot, 1 to 9 then the default, that holds a station.
  void Next();
  void Previous();

  QString PlaybackStatus() const;
  QVariantMap Metadata() const;
  double Volume() const;
  void SetVolume(double volume);
  // Next and Previous have somewhere to go.
  bool CanWalk() const { return FCanWalk; }

 private:
  void Walk(int direction);
  bool AnyFavourite() const;
  void StationStarted(const QString& station);
  void PanelTextChanged(int panel, const QString& text);
  void PlayerStateChanged(TPlayState state);
  // Sends PropertiesChanged with every player property that differs from what was sent last.
  void Publish();
  QVariantMap PlayerProperties() const;

  TPlayerControls& FControls;
  QDBusConnection FBus;
  // The program's icon as the artwork, empty when it cannot be found.
  const QString FArtUrl;
  QString FServiceName;
  QString FStatus;
  QString FStation;
  // The programme, song or stream title in panel 0, empty while it shows the station.
  QString FTitle;
  // Counts the stations listened to: each one is a track of its own.
  quint64 FTrack = 0;
  // The walk's position of the slot Next or Previous played last, -1 once a station was
  // started another way.
  int FWalkPosition = -1;
  // Set while the walk plays a slot: the station it starts keeps the walk's position.
  bool FWalking = false;
  bool FCanWalk = false;
  QVariantMap FPublished;
};
