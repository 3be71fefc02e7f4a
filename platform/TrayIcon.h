// The notification-area icon: one icon with a tip, a left-click and a right-click callback.
// Main thread only.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>

#include <functional>

// The tip holds at most 127 UTF-16 code units; a surrogate pair is never split.
inline constexpr int kTrayTipMaxLength = 127;
QString CutTrayTip(const QString& tip);

class TTrayIcon {
public:
  virtual ~TTrayIcon() = default;

  // Whether the desktop has a notification area at all. Without one the icon cannot be
  // clicked, so the window must not hide itself to it.
  virtual bool IsAvailable() const = 0;
  virtual void Add(const QIcon& icon, const QString& tip) = 0;
  // Replaces the tip of an added icon; nothing when the icon is not added.
  virtual void Modify(const QString& tip) = 0;
  virtual void Remove() = 0;
  virtual bool IsAdded() const = 0;
  // The tip as cut, of the added icon.
  virtual QString Tip() const = 0;

  void SetOnLeftClick(std::function<void()> handler) { FOnLeftClick = std::move(handler); }
  // Receives the mouse position in screen coordinates.
  void SetOnRightClick(std::function<void(const QPoint&)> handler) {
    FOnRightClick = std::move(handler);
  }

protected:
  void FireLeftClick() const {
    if (FOnLeftClick)
      FOnLeftClick();
  }
  void FireRightClick(const QPoint& pos) const {
    if (FOnRightClick)
      FOnRightClick(pos);
  }

private:
  std::function<void()> FOnLeftClick;
  std::function<void(const QPoint&)> FOnRightClick;
};
