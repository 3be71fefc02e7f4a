// The window as the desktop services (the media controls, the title notifications) see it:
// the commands a user has on the window and what it announces, never its widgets, so that a
// button's glyph or a handler's order cannot change what a media key does. The window
// implements it; every member runs on the main thread.
#pragma once

#include <QObject>
#include <QString>

#include "player/PlayerTypes.h"

// What the window announces.
class TPlayerSignals : public QObject {
  Q_OBJECT

 signals:
  // The listen command started a station; sent before the command returns.
  void StationStarted(const QString& title);
  void StatusTextChanged(int panel, const QString& text);
  void PlayerStateChanged(TPlayState state);
  // A favourite slot or the default station was stored or cleared.
  void FavouritesChanged();
  void VolumeChanged(int volume);
};

class TPlayerControls {
 public:
  virtual TPlayerSignals& Signals() = 0;

  // The listen command: the station picked in the list, or the default one when none is.
  virtual void Listen() = 0;
  // Pause holds what plays (and ends a wait to reconnect); Resume goes on with what is paused.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;

  // The volume as the window's bar holds it, 0 to VolumeMaximum().
  virtual int Volume() const = 0;
  virtual int VolumeMaximum() const = 0;
  virtual void SetVolume(int volume) = 0;

  // The station title a favourite slot holds (0 the default, 1 to 9), empty when none.
  virtual QString FavouriteTitle(int slot) const = 0;
  // Selects a slot's station and listens to it, as Alt and the slot's key do.
  virtual void PlayFavourite(int slot) = 0;

  // Plays an http(s) address as a station outside the list.
  virtual void OpenAddress(const QString& address) = 0;

  // Brings the window back at its normal size, in front, as the tray's click does.
  virtual void ShowWindow() = 0;
  // The exit command.
  virtual void CloseWindow() = 0;
  // The window is shown, not minimised, and the active one.
  virtual bool WindowInSight() const = 0;

 protected:
  ~TPlayerControls() = default;
};
