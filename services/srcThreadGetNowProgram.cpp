#include "services/srcThreadGetNowProgram.h"

#include <thread>

#include "core/srcGLOBAL.h"
#include "services/HttpRequest.h"
#include "services/RequestProfiles.h"
#include "services/SitePatterns.h"
#include "services/StationWindow.h"

namespace {

constexpr int kShowNowProgram = 3;

}  // namespace

void TThreadGetNowProgram::Start() {
  std::thread([] { Lookup(); }).detach();
}

bool TThreadGetNowProgram::Lookup() {
  const QString siteId = myPlayState().Snapshot().sSiteID;
  const THttpResult reply = HttpGet(ProgramRequest(siteId));
  if (!reply.ok) return false;
  const std::optional<QStringList> match = ProgramPattern().FirstMatch(reply.text);
  // A reply that names nothing leaves the panel as it is: the stream's title, or the station.
  if (!match || match->value(1).isEmpty()) return true;
  PostToStationWindow([siteId, name = match->value(1)](TStationWindow& window) {
    // The answer belongs to the station it was asked for; another one may be playing by now.
    const bool current = myPlayState().Update([&](TPlayStateFields& state) {
      if (state.sSiteID != siteId) return false;
      state.sNowProgram = name;
      return true;
    });
    if (current) window.doSomeThing(kShowNowProgram);
  });
  return true;
}
