// The open connections of the plain streams, so that they can be closed on demand while the
// source plays on, as a radio server's admin can kick its listeners.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class PlainListeners {
 public:
  class Ticket;

  // Registers one connection of stream; it stays registered while the ticket lives.
  std::shared_ptr<Ticket> Join(const std::string& stream);
  // Tells every open connection of stream to close and waits (a few seconds at most) until
  // each has seen it; returns how many were told.
  int Drop(const std::string& stream);
  // True once the connection is to close (dropped, or the stand-in stops); it then counts
  // as ended for Drop.
  bool ShouldEnd(Ticket& ticket);
  // Waits for the duration or until the connection is to close; then ShouldEnd.
  bool WaitUnlessEnding(Ticket& ticket, std::chrono::milliseconds duration);
  // Wakes every waiting connection for shutdown.
  void Close();

 private:
  struct Entry {
    std::string stream;
    bool dropped = false;
    bool ended = false;
  };
  void Leave(long id);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<long, Entry> entries_;
  long nextId_ = 0;
  bool closing_ = false;
};

class PlainListeners::Ticket {
 public:
  Ticket(PlainListeners& owner, long id) : owner_(owner), id_(id) {}
  ~Ticket() { owner_.Leave(id_); }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

 private:
  friend class PlainListeners;
  PlainListeners& owner_;
  const long id_;
};
