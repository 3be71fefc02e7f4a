// A window for the station-service threads that records what they do to it.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

#include "platform/LicenseText.h"
#include "player/FFPlay.h"
#include "services/StationWindow.h"

class TFakeStationWindow final : public TStationWindow {
 public:
  // Registering in the constructor makes this fake the window that code reaching for
  // ActiveStationWindow finds, so a test only has to construct one.
  TFakeStationWindow() { SetActiveStationWindow(this); }
  ~TFakeStationWindow() override {
    // The registration is cleared only while it is still this object's, so a window registered
    // later is not unset when this one goes.
    if (ActiveStationWindow() == this) SetActiveStationWindow(nullptr);
  }
  TFakeStationWindow(const TFakeStationWindow&) = delete;
  TFakeStationWindow& operator=(const TFakeStationWindow&) = delete;

  void SetStatusText(int panel, const QString& text) override {
    Panels[panel] = text;
    // Each recording override appends one entry to Calls, so a test can compare the whole ordered
    // sequence, e.g. "panel0=text" then "caption=2".
    Calls << QStringLiteral("panel%1=%2").arg(panel).arg(text);
  }
  QString StationTitle() const override { return Station; }
  void SetFormCaption(const QString& code) override { Calls << "caption=" + code; }
  void doSomeThing(int index) override { Calls << QStringLiteral("doSomeThing(%1)").arg(index); }
  void SetClipboardText(const QString& text) override {
    Clipboard = text;
    Calls << "clipboard=" + text;
  }
  QString LicenceFile() const override { return QStringLiteral("./") + kLicenseFileName; }
  void ExDLL() override {
    // A test sets LicenceWritable to false to make ExDLL throw instead of recording.
    if (!LicenceWritable) throw std::runtime_error("Cannot create file");
    Calls << "ExDLL";
  }
  TFFPlayer& Player() override { return FPlayer; }
  void ClickListen() override { Calls << "listen"; }

  // Indexed by the panel number given to SetStatusText; the array holds panels 0 and 1.
  QString Panels[2];
  QString Station;
  QString Clipboard;
  bool LicenceWritable = true;
  QStringList Calls;

 private:
  TFFPlayer FPlayer;
};
