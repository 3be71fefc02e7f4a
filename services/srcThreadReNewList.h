// The channel-list renewal: fetches the radio portal's channel list on a thread of its own
// and replaces the "Radio" section of the configuration file with it.
#pragma once

#include <QString>

#include <functional>

class TThreadReNewList {
 public:
  // Starts at once on a new thread that frees itself when it ends and is never waited for.
  // After the file was rewritten, onRenewed runs on the main thread (the thread of the
  // QCoreApplication), queued; it is also released there. A failed request, or a file that
  // cannot be read or written, ends the renewal silently: the file stays exactly as it was
  // and onRenewed does not run. The thread touches nothing but the file and onRenewed.
  static void Start(const QString& iniPath, std::function<void()> onRenewed);

  // The renewal on the calling thread; true when the file was rewritten, false when the
  // request failed. Throws EIniFileError when the file cannot be read or written.
  static bool Renew(const QString& iniPath);

 private:
  TThreadReNewList(QString iniPath, std::function<void()> onRenewed);
  void Execute();

  const QString FIniPath;
  std::function<void()> FOnRenewed;
};
