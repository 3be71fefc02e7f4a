// The tray icon through QSystemTrayIcon. Construct after the QApplication.
#pragma once

#include "platform/TrayIcon.h"

#include <QObject>
#include <QSystemTrayIcon>

// QObject comes first among the bases, as moc requires; the object is the receiver for the icon's
// activated signal.
class TQtTrayIcon final : public QObject, public TTrayIcon {
  Q_OBJECT
public:
  TQtTrayIcon();

  bool IsAvailable() const override;
  void Add(const QIcon& icon, const QString& tip) override;
  void Modify(const QString& tip) override;
  void Remove() override;
  bool IsAdded() const override { return FAdded; }
  QString Tip() const override;

private:
  void Activated(QSystemTrayIcon::ActivationReason reason);

  QSystemTrayIcon FIcon;
  // Set by Add and cleared by Remove; Modify and Tip consult it instead of the icon's visibility.
  bool FAdded = false;
};
