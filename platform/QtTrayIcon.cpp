/*
 * Adapts QSystemTrayIcon to the tray interface: it tracks whether the icon is shown, cuts every
 * tip to the length limit, and turns Qt's activation reasons into the left- and right-click
 * callbacks.
 */
#include "platform/QtTrayIcon.h"

#include <QCursor>

TQtTrayIcon::TQtTrayIcon() {
  connect(&FIcon, &QSystemTrayIcon::activated, this, &TQtTrayIcon::Activated);
}

bool TQtTrayIcon::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TQtTrayIcon::Add(const QIcon& icon, const QString& tip) {
  FIcon.setIcon(icon);
  FIcon.setToolTip(CutTrayTip(tip));
  FIcon.show();
  FAdded = true;
}

void TQtTrayIcon::Modify(const QString& tip) {
  if (FAdded)
    FIcon.setToolTip(CutTrayTip(tip));
}

void TQtTrayIcon::Remove() {
  FIcon.hide();
  FAdded = false;
}

QString TQtTrayIcon::Tip() const { return FAdded ? FIcon.toolTip() : QString(); }

// Other reasons, such as a double or middle click, are ignored.
void TQtTrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
  if (reason == QSystemTrayIcon::Trigger)
    FireLeftClick();
  else if (reason == QSystemTrayIcon::Context)
    FireRightClick(QCursor::pos());
}
