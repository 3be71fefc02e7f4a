#include "services/srcThreadPlaySite.h"

#include <QFileInfo>

#include <pthread.h>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "core/srcGLOBAL.h"
#include "player/FFPlay.h"
#include "services/HttpRequest.h"
#include "services/RequestProfiles.h"
#include "services/SitePatterns.h"
#include "services/StationWindow.h"

namespace {

// Counts the starts and the user's stops; written and compared on the main thread.
std::atomic<uint64_t> gLatestStart{0};

const QString kStartUpPass = QStringLiteral("Start");
// The media libraries are looked for in the working directory first.
const char* const kLibraryFolder = "./";
constexpr int kPlayerReadTimeoutMs = 60000;

// What the first trip to the main thread leaves for the rest of a start.
struct TBegunStart {
  int8_t Core = 0;                            // the station's kind as the start began
  std::optional<THttpProfile> StreamRequest;  // a portal channel to resolve, if any
};

// Main thread. The fetching text, the licence, and for a portal channel to resolve the
// emptied play address and clipboard; nothing when the licence could not be written, which
// ends the start with the fetching text in place.
std::optional<TBegunStart> BeginStart(TStationWindow& window, TSiteStart kind) {
  const bool quiet = kind != TSiteStart::Listen;
  if (!quiet) window.SetStatusText(1, QString::fromUtf16(kStatusFetching));
  if (!QFileInfo::exists(window.LicenceFile())) {
    try {
      window.ExDLL();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  const TPlayStateFields station = myPlayState().Snapshot();
  TBegunStart begun{station.iNowCore, std::nullopt};
  // A plain reconnect plays the address resolved before.
  if (begun.Core == 1 && kind != TSiteStart::Reconnect) {
    myPlayState().Update([](TPlayStateFields& state) { state.sM3U8.clear(); });
    if (!quiet) window.SetClipboardText(QString());
    if (station.sSite != kStartUpPass) begun.StreamRequest = StreamRequest(station.sSiteID);
  }
  return begun;
}

// Main thread. The address to play, by the station's kind: the portal's, or the station's
// own; a portal reply without one leaves the play address empty.
void TakePlayAddress(TStationWindow& window, int8_t core, const TStreamReply& reply, bool quiet) {
  switch (core) {
    case 1:
      if (reply.Address) {
        myPlayState().Update([&](TPlayStateFields& state) { state.sM3U8 = *reply.Address; });
        if (!quiet) window.SetClipboardText(*reply.Address);
      }
      break;
    case 2:
      myPlayState().Update([](TPlayStateFields& state) { state.sM3U8 = state.sSiteID; });
      break;
    case 3: {
      const QString address = myPlayState().Update([](TPlayStateFields& state) {
        state.sM3U8 = state.sSiteID;
        return state.sM3U8;
      });
      if (!quiet) window.SetClipboardText(address);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void TThreadPlaySite::Start(TSiteStart kind) {
  std::unique_ptr<TThreadPlaySite> run(new TThreadPlaySite(++gLatestStart, kind));
  std::thread([run = std::move(run)] {
    // Named for debuggers and for /proc/<pid>/task/*/comm: the thread frees itself, and
    // its name is how one tells that no start is under way any more.
    pthread_setname_np(pthread_self(), kPlaySiteThreadName);
    run->Execute();
  }).detach();
}

template <class Fn>
bool TThreadPlaySite::Step(Fn&& fn) const {
  bool ran = false;
  RunOnStationWindow([&](TStationWindow& window) {
    if (FGeneration != gLatestStart) return;
    fn(window);
    ran = true;
  });
  return ran;
}

void TThreadPlaySite::SupersedeAll() { ++gLatestStart; }

void TThreadPlaySite::Execute() {
  const bool quiet = FKind != TSiteStart::Listen;
  std::optional<TBegunStart> begun;
  Step([&](TStationWindow& window) { begun = BeginStart(window, FKind); });
  if (!begun) return;

  TStreamReply reply;
  if (begun->StreamRequest) {
    reply = RequestStreamAddress(*begun->StreamRequest);
    // A failed request ends the start: the play address and the clipboard stay empty.
    if (!reply.Answered) return;
  }

  Step([&](TStationWindow& window) {
    // Taken over by the main thread, which lets go of the texts it comes to share with the
    // play state and the clipboard: nothing of them is released on this thread afterwards.
    const TStreamReply taken = std::move(reply);
    TakePlayAddress(window, begun->Core, taken, quiet);
    StartSitePlay(window, quiet);
  });
}

TStreamReply RequestStreamAddress(const THttpProfile& request) {
  const THttpResult reply = HttpGet(request);
  if (!reply.ok) return {};
  const std::optional<QStringList> match = StreamPattern().FirstMatch(reply.text);
  if (!match) return {true, std::nullopt};
  return {true, match->value(1)};
}

void StartSitePlay(TStationWindow& window, bool quiet) {
  const TPlayStateFields state = myPlayState().Snapshot();
  if (state.iNowCore >= 1 && state.iNowCore <= 3 && state.isEmbedd == 1) {
    TFFPlayer& player = window.Player();
    player.SetDisableAudio(false);
    player.SetDisableVideo(true);
    player.SetReadTimeout(kPlayerReadTimeoutMs);
    if (!player.AVLibLoaded()) {
      player.LoadAVLib(kLibraryFolder);
      player.InitSDL();
    }
    player.SetAudioDevice({});
    // The station picked last is the one that plays: an earlier pick still connecting is cut
    // short rather than waited for (TryOpen would wait up to 10 s and then give up).
    player.AbortPendingOpen();
    player.TryOpen(state.sM3U8.toStdString(), 1, false);
  }
  if (state.iNowCore == 1 && !quiet) window.SetStatusText(1, QString::fromUtf16(kStatusReady));
}
