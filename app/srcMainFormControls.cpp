// The window's side of PlayerControls.h: the commands of the desktop services, each the
// handler the same click or key runs.
#include "app/srcMainForm.h"

void TForm1::Listen() { btStartConnectClick(); }

void TForm1::Stop() { tbStopClick(); }

int TForm1::Volume() const { return tbVolume->value(); }

int TForm1::VolumeMaximum() const { return tbVolume->maximum(); }

// The bar's own change handler passes the volume on to the player.
void TForm1::SetVolume(int volume) { tbVolume->setValue(volume); }

void TForm1::ShowWindow() {
  // As the tray's click does: a hidden or minimised window comes back at its normal size.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TForm1::CloseWindow() { close(); }

void TForm1::OpenAddress(const QString& address) { PlayUnlistedAddress(address, address); }

bool TForm1::WindowInSight() const { return isVisible() && !isMinimized() && isActiveWindow(); }
