/*
 * Keeps a registry of open plain-stream connections under one mutex and condition variable. Each
 * connection joins with a Ticket whose destruction erases its entry. Drop flags a stream's entries
 * and waits until each has called ShouldEnd, which marks it ended, or has left. Close wakes every
 * waiter, and every change notifies changed_.
 */
#include "tools/wavelark-standin/PlainListeners.h"

#include <vector>

namespace {

// A connection stuck in a write to a client that does not read cannot look sooner.
constexpr auto DropWait = std::chrono::seconds(3);

}  // namespace

std::shared_ptr<PlainListeners::Ticket> PlainListeners::Join(const std::string& stream) {
  std::lock_guard lock(mutex_);
  const long id = nextId_++;
  entries_.emplace(id, Entry{stream});
  return std::make_shared<Ticket>(*this, id);
}

void PlainListeners::Leave(long id) {
  {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
  }
  changed_.notify_all();
}

int PlainListeners::Drop(const std::string& stream) {
  std::unique_lock lock(mutex_);
  std::vector<long> told;
  for (auto& [id, entry] : entries_) {
    // Entries already dropped are skipped, so a second Drop counts only new connections.
    if (entry.stream != stream || entry.dropped) continue;
    entry.dropped = true;
    told.push_back(id);
  }
  changed_.notify_all();
  // Returns after DropWait even if some connection never looked.
  changed_.wait_for(lock, DropWait, [&] {
    for (const long id : told) {
      const auto it = entries_.find(id);
      if (it != entries_.end() && !it->second.ended) return false;
    }
    return true;
  });
  return static_cast<int>(told.size());
}

bool PlainListeners::WaitUnlessEnding(Ticket& ticket, std::chrono::milliseconds duration) {
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration,
                      [&] { return closing_ || entries_.at(ticket.id_).dropped; });
  }
  return ShouldEnd(ticket);
}

bool PlainListeners::ShouldEnd(Ticket& ticket) {
  bool ends = false;
  {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_.at(ticket.id_);
    ends = closing_ || entry.dropped;
    if (entry.dropped && !entry.ended) entry.ended = true;
  }
  if (ends) changed_.notify_all();
  return ends;
}

void PlainListeners::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
}
