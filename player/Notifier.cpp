#include "player/Notifier.h"

#include "medialib/Terminating.h"
#include "player/ThreadJoin.h"
#include "player/ThreadStart.h"

bool TNotifier::Start(std::string& error) {
  FTerminate = false;
  FReportStop = true;
  FDone = false;
  if (StartThread(FThread, "TFFEventThread", [this] { Run(); }, error)) return true;
  FDone = true;
  return false;
}

void TNotifier::Stop(bool reportStop) {
  FReportStop = reportStop;
  FTerminate = true;
  FRing.Wake();
  JoinPumping(FThread, FDone);
}

void TNotifier::Clear() {
  FRing.Clear();
  std::lock_guard lock(FTitleLock);
  FTitles.clear();
}

void TNotifier::PushStreamTitle(std::string title) {
  {
    std::lock_guard lock(FTitleLock);
    if (FTitles.size() == kMaxTitles) FTitles.pop_front();
    FTitles.push_back(std::move(title));
  }
  PushPlayEvent(FRing, {pekStreamTitle, 0, 0});
}

void TNotifier::DeliverStreamTitles() {
  // All that wait: the ring may have dropped the event of one of them.
  std::deque<std::string> titles;
  {
    std::lock_guard lock(FTitleLock);
    titles.swap(FTitles);
  }
  for (const std::string& title : titles) FHost.deliverStreamTitle(title);
}

void TNotifier::Run() {
  const TTerminationWake wakeOnTerminating([this] { FRing.Wake(); });
  bool stopDelivered = false;
  bool leave = false;
  while (!leave && !Terminating() && !FTerminate) {
    TPlayEventEntry entry;  // of kind pekNone when the ring is empty
    FRing.Pop(entry);
    switch (entry.kind) {
      case pekPosition:
        FHost.deliverPosition(entry.value, entry.bytes);
        break;
      case pekState: {
        const auto state = static_cast<TPlayState>(entry.value);
        FHost.deliverState(state);
        if (state == psStop) {
          stopDelivered = true;
          leave = true;
        }
        break;
      }
      case pekStopMarker:
        leave = true;
        break;
      case pekStreamTitle:
        DeliverStreamTitles();
        break;
      case pekReconnect:
        FHost.deliverReconnect(static_cast<int>(entry.value));
        break;
      default:
        break;
    }
    if (leave) break;
    // Stop and the terminating flag wake the ring; the take above may have taken their wake
    // with it, so they are looked at once more before the wait.
    if (Terminating() || FTerminate) break;
    FRing.Ready().Wait();
  }
  if (!Terminating() && !stopDelivered && FReportStop) FHost.deliverState(psStop);
  FDone = true;
}
