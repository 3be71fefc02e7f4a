// The tray icon's clicks, minimising to the tray, the global mute hot key Ctrl+Alt+M, the
// wave-output mute of "靜音" and the stay-on-top switch.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "app/WavelarkApplication.h"
#include "app/srcMainForm.h"
#include "platform/Platform.h"

namespace {

// Stands in for the value of the global atom "Hotkey-Mute": the hot key's registration id.
constexpr int kHotKeyMuteAtom = 0xC000;

// The hourglass while the tray's popup menu is open, put back however the menu ends.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace

void TForm1::RegisterMuteHotKey() {
  idMute = kHotKeyMuteAtom;
  // The window may go before the platform does.
  QPointer<TForm1> self(this);
  // Another program holding the key leaves it without effect; the menu items still work.
  FPlatform.HotKey.Register(idMute, Qt::ControlModifier | Qt::AltModifier, Qt::Key_M,
                            Guarded([self] {
                              if (self) self->MuteHotKeyPressed();
                            }));
}

void TForm1::BringToFront() {
  if (!isVisible()) return;
  raise();
  activateWindow();
}

void TForm1::ShowFromElsewhere() {
  // As the tray's click does: a hidden or minimised window comes back at its normal size.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TForm1::TrayIconLeftClick() {
  if (isVisible()) {
    hide();
  } else {
    // A window hidden by minimising comes back at its normal size.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
  }
  BringToFront();
}

void TForm1::TrayIconRightClick(const QPoint& pos) {
  BringToFront();
  const TBusyCursor busy;
  PopupMenu1->exec(pos);
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Without a notification area nothing could show a hidden window again: it minimises.
  if (event->type() != QEvent::WindowStateChange || !isMinimized() || !FPlatform.Tray.IsAvailable())
    return;
  // Hidden once the state change is through, not from inside it.
  QTimer::singleShot(0, this, [this] {
    if (isMinimized()) hide();
  });
}

void TForm1::ToggleWaveOutMute() {
  QAction* mute = PopupMenu1->pmPopupMute;
  mute->setChecked(!mute->isChecked());
  if (mute->isChecked()) {
    // A volume that cannot be read keeps the one saved before.
    if (const std::optional<uint32_t> volume = FPlatform.WaveOut.GetVolume())
      SavedWaveOutVolume = *volume;
    FPlatform.WaveOut.SetVolume(0);
  } else {
    FPlatform.WaveOut.SetVolume(SavedWaveOutVolume);
  }
}

void TForm1::MuteHotKeyPressed() {
  ToggleWaveOutMute();
  tbMuteClick();
}

void TForm1::pmPopupMuteClick() { ToggleWaveOutMute(); }

void TForm1::pmPopupStayOnTopClick() {
  QAction* onTop = PopupMenu1->pmPopupStayOnTop;
  const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, !onTop->isChecked());
  if (QWindow* native = windowHandle()) {
    // Told to the window system directly: setWindowFlags would hide the window, and showing
    // it again would activate it.
    overrideWindowFlags(flags);
    native->setFlags(flags);
  } else {
    setWindowFlags(flags);
  }
  onTop->setChecked(!onTop->isChecked());
}
