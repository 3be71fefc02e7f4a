/*
 * Tray icon for tests: it keeps the icon and tip in fields and counts Add and Modify calls.
 * ClickLeft and ClickRight raise the base's click callbacks.
 */
#pragma once

#include "platform/TrayIcon.h"

class TFakeTrayIcon final : public TTrayIcon {
public:
  bool IsAvailable() const override { return Available; }
  void Add(const QIcon& icon, const QString& tip) override {
    Icon = icon;
    FTip = CutTrayTip(tip);
    FAdded = true;
    ++AddCount;
  }
  // A Modify before Add, or after Remove, changes nothing and is not counted.
  void Modify(const QString& tip) override {
    if (FAdded) {
      FTip = CutTrayTip(tip);
      ++ModifyCount;
    }
  }
  void Remove() override {
    FAdded = false;
    FTip.clear();
  }
  bool IsAdded() const override { return FAdded; }
  QString Tip() const override { return FTip; }

  // What the user does with the mouse.
  void ClickLeft() const { FireLeftClick(); }
  void ClickRight(const QPoint& pos) const { FireRightClick(pos); }

  bool Available = true;
  QIcon Icon;
  int AddCount = 0;
  int ModifyCount = 0;

private:
  QString FTip;
  bool FAdded = false;
};
