// The two D-Bus interfaces of the media controls, thin: each method and property is the
// service's own. The properties the controls do not offer (seeking, other rates, a track
// list) hold the values that say so.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "app/MprisService.h"

// Exposes org.mpris.MediaPlayer2: each Q_PROPERTY becomes a read-only D-Bus property and each
// public slot a method, forwarding to the service.
class TMprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ CanQuit)
  Q_PROPERTY(bool CanRaise READ CanRaise)
  Q_PROPERTY(bool HasTrackList READ HasTrackList)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

 public:
  explicit TMprisRootAdaptor(TMprisService& service);

  // Fixed answers: Quit and Raise are always accepted, and no track list interface is offered.
  bool CanQuit() const { return true; }
  bool CanRaise() const { return true; }
  bool HasTrackList() const { return false; }
  QString Identity() const;
  QString DesktopEntry() const;
  // What OpenUri plays: stream addresses, of the formats the engine decodes.
  QStringList SupportedUriSchemes() const { return {QStringLiteral("http"), QStringLiteral("https")}; }
  QStringList SupportedMimeTypes() const;

 public slots:
  void Raise() { FService.Raise(); }
  void Quit() { FService.Quit(); }

 private:
  TMprisService& FService;
};

// Exposes org.mpris.MediaPlayer2.Player. Several properties share one getter: the three rates all
// read Rate, both step flags read CanWalk, and CanPlay and CanPause read CanControl.
class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ CanWalk)
  Q_PROPERTY(bool CanGoPrevious READ CanWalk)
  Q_PROPERTY(bool CanPlay READ CanControl)
  Q_PROPERTY(bool CanPause READ CanControl)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ CanControl)

 public:
  explicit TMprisPlayerAdaptor(TMprisService& service);

  QString PlaybackStatus() const { return FService.PlaybackStatus(); }
  double Rate() const { return 1.0; }
  QVariantMap Metadata() const { return FService.Metadata(); }
  // Volume is the only writable property: a client's Set reaches SetVolume, where the service
  // ignores NaN and clamps the value to 0 through 1.
  double Volume() const { return FService.Volume(); }
  void SetVolume(double volume) { FService.SetVolume(volume); }
  // Position is always 0 and CanSeek is false, in keeping with Seek and SetPosition below doing
  // nothing.
  qlonglong Position() const { return 0; }
  bool CanWalk() const { return FService.CanWalk(); }
  bool CanSeek() const { return false; }
  bool CanControl() const { return true; }

 public slots:
  // Whether Play, Pause or PlayPause acts is decided by the service from the last status it saw,
  // not here.
  void PlayPause() { FService.PlayPause(); }
  void Play() { FService.Play(); }
  void Pause() { FService.Pause(); }
  void Stop() { FService.Stop(); }
  void Next() { FService.Next(); }
  void Previous() { FService.Previous(); }
  // A live stream has no position to move to.
  void Seek(qlonglong) {}
  void SetPosition(const QDBusObjectPath&, qlonglong) {}
  // Any text is passed on; the service drops whatever is not a stream address.
  void OpenUri(const QString& uri) { FService.OpenUri(uri); }

 signals:
  void Seeked(qlonglong position);

 private:
  // A reference is enough: the service is this adaptor's parent and so outlives it.
  TMprisService& FService;
};
