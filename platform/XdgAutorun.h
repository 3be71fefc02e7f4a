// Autorun on Linux: the XDG autostart entry <config>/autostart/WavelarkU.desktop whose Exec
// is the executable's full path. "No rights" is an autostart folder that cannot be written.
#pragma once

#include "platform/Autorun.h"

class TXdgAutorun final : public TAutorun {
public:
  // configHome: usually XdgConfigHome().
  explicit TXdgAutorun(QString configHome);

  QString EntryPath() const;

  QString ReadEntry() const override;
  bool WriteEntry(const QString& exePath) override;
  bool DeleteEntry() override;

private:
  QString FConfigHome;
};

// The Exec value for one program path without arguments, quoted and escaped as desktop
// entries require, and back. Exposed for tests.
QString DesktopExecFromPath(const QString& exePath);
QString PathFromDesktopExec(const QString& exec);
