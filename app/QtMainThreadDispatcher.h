// The media library's view of "the main thread", built on the Qt event loop.
#pragma once

#include <QObject>

#include "medialib/FFUtils.h"

class TQtMainThreadDispatcher final : public IMainThreadDispatcher {
 public:
  // The thread of `context` counts as the main thread; calls are queued onto it.
  explicit TQtMainThreadDispatcher(QObject* context);

  bool IsMainThread() const override;
  void RunSync(const std::function<void()>& fn) override;
  void ProcessPending() override;

 private:
  QObject* FContext;
};

// Installs a dispatcher for the application's thread for as long as the object lives.
class TMainThreadDispatcherInstaller {
 public:
  explicit TMainThreadDispatcherInstaller(QObject* context);
  ~TMainThreadDispatcherInstaller();
  TMainThreadDispatcherInstaller(const TMainThreadDispatcherInstaller&) = delete;
  TMainThreadDispatcherInstaller& operator=(const TMainThreadDispatcherInstaller&) = delete;

 private:
  TQtMainThreadDispatcher FDispatcher;
};
