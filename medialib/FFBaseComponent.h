// The common base of the library's components: name, version and the two I/O timeouts.
#pragma once

#include <atomic>
#include <string>

class TFFBaseComponent {
 public:
  explicit TFFBaseComponent(std::string name = {});
  virtual ~TFFBaseComponent();
  TFFBaseComponent(const TFFBaseComponent&) = delete;
  TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;

  // The class name shown in log prefixes, "[ClassName.Name] ".
  virtual const char* ClassName() const { return "TFFBaseComponent"; }
  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }

  static const char* Version() { return "7.5"; }
  // Free text for whoever places the component, like Name; empty until written.
  const std::string& About() const { return FAbout; }
  void SetAbout(std::string value) { FAbout = std::move(value); }

  // Milliseconds; read by the I/O interrupt callbacks on other threads.
  int ReadTimeout() const { return FReadTimeout.load(std::memory_order_relaxed); }
  int WriteTimeout() const { return FWriteTimeout.load(std::memory_order_relaxed); }
  virtual void SetReadTimeout(int ms) { FReadTimeout.store(ms, std::memory_order_relaxed); }
  virtual void SetWriteTimeout(int ms) { FWriteTimeout.store(ms, std::memory_order_relaxed); }

 private:
  std::string FName;
  std::string FAbout;
  std::atomic<int> FReadTimeout{30000};
  std::atomic<int> FWriteTimeout{30000};
};
