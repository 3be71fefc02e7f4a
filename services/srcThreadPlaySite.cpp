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

// Counts the starts; written and compared on the main thread.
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

void TThreadPlaySite::Execute() {
  const bool quiet = FKind != TSiteStart::Listen;
  if (!Step([quiet](TStationWindow& window) {
        if (!quiet) window.SetStatusText(1, QString::fromUtf16(kStatusFetching));
      }))
    return;

  // Our media components' licence goes beside them; a folder that cannot take it ends the
  // start here, as the status shows.
  if (!QFileInfo::exists(QStringLiteral("./") + kLicenseFileName)) {
    bool written = false;
    Step([&](TStationWindow& window) {
      try {
        window.ExDLL();
        written = true;
      } catch (const std::exception&) {
      }
    });
    if (!written) return;
  }

  switch (myPlayState().Snapshot().iNowCore) {
    case 1: {
      if (FKind == TSiteStart::Reconnect) break;  // the address resolved before
      bool resolved = false;
      if (!Step([&](TStationWindow& window) { resolved = GetSiteM3U8(window, !quiet); }) || !resolved)
        return;
      break;
    }
    case 2:
      myPlayState().Update([](TPlayStateFields& state) { state.sM3U8 = state.sSiteID; });
      break;
    case 3: {
      const QString address = myPlayState().Update([](TPlayStateFields& state) {
        state.sM3U8 = state.sSiteID;
        return state.sM3U8;
      });
      if (!Step([&](TStationWindow& window) {
            if (!quiet) window.SetClipboardText(address);
          }))
        return;
      break;
    }
    default:
      break;
  }

  Step([generation = FGeneration, quiet](TStationWindow& window) {
    gPlayStarts.Run([generation, quiet, &window] {
      if (generation == gLatestStart) StartSitePlay(window, quiet);
    });
  });
}

bool GetSiteM3U8(TStationWindow& window, bool toClipboard) {
  myPlayState().Update([](TPlayStateFields& state) { state.sM3U8.clear(); });
  if (toClipboard) window.SetClipboardText(QString());

  const TPlayStateFields station = myPlayState().Snapshot();
  if (station.sSite == kStartUpPass) return true;

  const THttpResult reply = HttpGet(StreamRequest(station.sSiteID));
  if (!reply.ok) return false;
  const std::optional<QStringList> match = StreamPattern().FirstMatch(reply.text);
  if (match) {
    const QString address = match->value(1);
    myPlayState().Update([&](TPlayStateFields& state) { state.sM3U8 = address; });
    if (toClipboard) window.SetClipboardText(address);
  }
  return true;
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
