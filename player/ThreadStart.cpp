#include "player/ThreadStart.h"

#include <pthread.h>

#include <cerrno>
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
    t = std::thread([name, body = std::move(body)] {
      pthread_setname_np(pthread_self(), name);
      body();
    });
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
