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
  // No name in the reply keeps the last one found, whichever station it came from.
  if (const std::optional<QStringList> match = ProgramPattern().FirstMatch(reply.text)) {
    const QString name = match->value(1);
    myPlayState().Update([&](TPlayStateFields& state) { state.sNowProgram = name; });
  }
  PostToStationWindow([](TStationWindow& window) { window.doSomeThing(kShowNowProgram); });
  return true;
}
