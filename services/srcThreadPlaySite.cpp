#include "services/srcThreadPlaySite.h"

#include <QFileInfo>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "core/srcGLOBAL.h"
#include "platform/LicenseText.h"
#include "player/FFPlay.h"
#include "services/HttpRequest.h"
#include "services/OneAtATime.h"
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

// The player runs the main thread's queued calls while it opens, so the last step of a
// later start can come due inside the open of an earlier one; it waits until that open
// has returned. Main thread only.
TOneAtATime gPlayStarts;

}  // namespace

void TThreadPlaySite::Start(TSiteStart kind) {
  std::unique_ptr<TThreadPlaySite> run(new TThreadPlaySite(++gLatestStart, kind));
  std::thread([run = std::move(run)] { run->Execute(); }).detach();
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
  // Taken on the first trip, for the rest of the start.
  int8_t core = 0;
  std::optional<THttpProfile> streamRequest;
  bool begun = false;
  Step([&](TStationWindow& window) {
    if (!quiet) window.SetStatusText(1, QString::fromUtf16(kStatusFetching));
    // Our media components' licence goes beside them; a folder that cannot take it ends the
    // start here, as the status shows.
    if (!QFileInfo::exists(QStringLiteral("./") + kLicenseFileName)) {
      try {
        window.ExDLL();
      } catch (const std::exception&) {
        return;
      }
    }
    const TPlayStateFields station = myPlayState().Snapshot();
    core = station.iNowCore;
    // A plain reconnect plays the address resolved before.
    if (core == 1 && FKind != TSiteStart::Reconnect) {
      myPlayState().Update([](TPlayStateFields& state) { state.sM3U8.clear(); });
      if (!quiet) window.SetClipboardText(QString());
      if (station.sSite != kStartUpPass) streamRequest = StreamRequest(station.sSiteID);
    }
    begun = true;
  });
  if (!begun) return;

  TStreamReply reply;
  if (streamRequest) {
    reply = RequestStreamAddress(*streamRequest);
    // A failed request ends the start: the play address and the clipboard stay empty.
    if (!reply.Answered) return;
  }

  Step([&](TStationWindow& window) {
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
    gPlayStarts.Run([generation = FGeneration, quiet, &window] {
      if (generation == gLatestStart) StartSitePlay(window, quiet);
    });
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
