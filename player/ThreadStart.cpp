#include "player/ThreadStart.h"

#include <pthread.h>

#include <cerrno>
#include <latch>
#include <memory>
#include <mutex>
#include <system_error>

namespace {
std::mutex gRefusalLock;
std::function<bool(const std::string&)> gRefusal;  // guarded by gRefusalLock

bool Refused(const char* name) {
  std::lock_guard lock(gRefusalLock);
  return gRefusal && gRefusal(name);
}
}  // namespace

bool StartThread(std::thread& t, const char* name, std::function<void()> body, std::string& AError) {
  try {
    if (Refused(name)) throw std::system_error(EAGAIN, std::generic_category());
    auto stored = std::make_shared<std::latch>(1);
    t = std::thread([body = std::move(body), stored] {
      // The handle is in t, and the thread named, before the body runs, so the body (or
      // whoever it hands on to) may look at t.
      stored->wait();
      body();
    });
    // Named here rather than by the thread itself: the name is there once we return.
    pthread_setname_np(t.native_handle(), name);
    stored->count_down();
  } catch (const std::system_error& e) {
    AError = e.what();
    return false;
  }
  return true;
}

void SetThreadRefusal(std::function<bool(const std::string& name)> refuse) {
  std::lock_guard lock(gRefusalLock);
  gRefusal = std::move(refuse);
}
