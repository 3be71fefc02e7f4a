// A value written by one thread and read by others (texts, handlers): every access copies
// under a lock, so a reader never sees half a write.
#pragma once

#include <mutex>
#include <utility>

template <typename T>
class TGuarded {
 public:
  TGuarded() = default;
  explicit TGuarded(T value) : FValue(std::move(value)) {}
  T Get() const {
    std::lock_guard lock(FLock);
    return FValue;
  }
  // For handlers: whether one is set, without copying it.
  bool Assigned() const {
    std::lock_guard lock(FLock);
    return static_cast<bool>(FValue);
  }
  void Set(T value) {
    std::lock_guard lock(FLock);
    FValue = std::move(value);
  }

 private:
  mutable std::mutex FLock;
  T FValue{};
};
