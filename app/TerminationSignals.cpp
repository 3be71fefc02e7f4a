/*
 * The constructor opens a non-blocking socket pair, publishes its write end, watches the read end
 * with a notifier and then installs the handler for each signal, keeping the actions it replaces.
 * The destructor undoes these steps in reverse order.
 */
#include "app/TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace {

// The write end for the handler: a plain int it can read without locks.
std::atomic<int> gSignalSocket{-1};

extern "C" void WriteSignalByte(int) {
  // A write inside a handler may change errno under the code that the signal interrupted.
  const int savedErrno = errno;
  const char byte = 1;
  // A full socket already holds a byte that will wake the main thread.
  [[maybe_unused]] const ssize_t written = ::write(gSignalSocket.load(), &byte, 1);
  errno = savedErrno;
}

}  // namespace

TTerminationSignals::TTerminationSignals(std::function<void()> onSignal)
    : FOnSignal(std::move(onSignal)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, FSockets.data()) != 0)
    throw std::runtime_error("Cannot create the signal socket pair");
  // Published before any handler is installed, so an early signal finds a valid descriptor.
  gSignalSocket = FSockets[1];
  FNotifier = std::make_unique<QSocketNotifier>(FSockets[0], QSocketNotifier::Read);
  connect(FNotifier.get(), &QSocketNotifier::activated, this, &TTerminationSignals::Drain);

  struct sigaction action {};
  action.sa_handler = WriteSignalByte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &FPrevious[i]);
}

TTerminationSignals::~TTerminationSignals() {
  // Handlers go back before the sockets close; a later write to -1 only fails.
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &FPrevious[i], nullptr);
  FNotifier.reset();
  gSignalSocket = -1;
  ::close(FSockets[0]);
  ::close(FSockets[1]);
}

void TTerminationSignals::Drain() {
  char bytes[16];
  ssize_t count = 0;
  // Reads until the non-blocking socket is empty, then calls back once per byte, so two signals
  // give two calls.
  while ((count = ::read(FSockets[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i) FOnSignal();
  }
}
