// What the window tests keep from the thread sanitizer, and why. Qt is built neither with the
// sanitizer nor with frame pointers: it hands memory between threads under futex locks of its
// own, which the sanitizer cannot see, and a report on that memory names no function of Qt
// that a suppression could match (the unwinder loses Qt's frames). So no library is switched
// off: the two places where Qt's own work crosses threads are kept out of the sanitizer's
// sight, and what our code does stays in it.
#include "WindowTestSupport.h"

#include <QSemaphore>
#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <pthread.h>

#include <cstdint>

extern "C" {
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);

// - ld.so hands out thread-local storage under a lock of its own: a thread ending while
//   another grows its TLS table after a library was opened (FFmpeg, SDL) reads as a race.
// - cpp-httplib, behind the loopback servers, checks its function-local statics (its request
//   patterns) inline, unseen, so one server's threads reading what another's made look racy;
//   its frames carry no names, so the memory calls made inside it are left out. Our handlers,
//   which it calls, are not.
const char* __tsan_default_suppressions() {
  return "race:_dl_deallocate_tls\n"
         "called_from_lib:libcpp-httplib.so\n";
}
}

// A queued call's hand-over into Qt's event list, made on our worker threads: what Qt does in
// there is ignored. The call's functor was built before, in our own code; a direct call,
// which would run our code in here, stays in sight.
bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret) {
  using TInvoke = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
  static const auto qtInvoke = reinterpret_cast<TInvoke>(dlsym(
      RTLD_NEXT, "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv"));
  if (type != Qt::QueuedConnection) return qtInvoke(object, slot, type, ret);
  __tsan_ignore_thread_begin();
  const bool queued = qtInvoke(object, slot, type, ret);
  __tsan_ignore_thread_end();
  return queued;
}

namespace {

// A pooled worker stops ignoring only as its thread ends, after GLib has let go of what the
// thread held (its per-thread destructors run in the first rounds) and before the sanitizer's
// own last round, which refuses a thread that ends ignoring: the value counts the rounds left.
pthread_key_t gIgnoringUntilTheEnd;

void StopIgnoringLate(void* roundsLeft) {
  const auto left = reinterpret_cast<uintptr_t>(roundsLeft);
  if (left > 1) {
    pthread_setspecific(gIgnoringUntilTheEnd, reinterpret_cast<void*>(left - 1));
    return;
  }
  AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
  __tsan_ignore_thread_end();
}

void IgnoreUntilTheEnd() {
  static const bool keyMade = pthread_key_create(&gIgnoringUntilTheEnd, StopIgnoringLate) == 0;
  if (!keyMade) return;
  __tsan_ignore_thread_begin();
  AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
  pthread_setspecific(gIgnoringUntilTheEnd, reinterpret_cast<void*>(uintptr_t{3}));
}

}  // namespace
#endif

// Qt's pooled workers, over which the raster engine spreads its fills, run nothing of ours:
// each is made to ignore what it does, once, before anything paints. The pool keeps them.
void IgnoreQtPoolThreads() {
#if defined(__SANITIZE_THREAD__)
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  const int workers = pool->maxThreadCount();
  // Every worker holds one task until all have started, so each marks a thread of its own.
  static QSemaphore started;
  static QSemaphore go;
  static QSemaphore done;
  for (int i = 0; i < workers; ++i) {
    pool->start([] {
      IgnoreUntilTheEnd();
      started.release();
      go.acquire();
      done.release();
    });
  }
  started.acquire(workers);
  go.release(workers);
  done.acquire(workers);
#endif
}
