#include "services/srcThreadReNewList.h"

#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "services/ChannelListFile.h"
#include "services/HttpRequest.h"
#include "services/MainThreadCall.h"
#include "services/RequestProfiles.h"

TThreadReNewList::TThreadReNewList(QString iniPath, std::function<void()> onRenewed)
    : FIniPath(std::move(iniPath)), FOnRenewed(std::move(onRenewed)) {}

void TThreadReNewList::Start(const QString& iniPath, std::function<void()> onRenewed) {
  std::unique_ptr<TThreadReNewList> renewal(new TThreadReNewList(iniPath, std::move(onRenewed)));
  std::thread([renewal = std::move(renewal)] { renewal->Execute(); }).detach();
}

bool TThreadReNewList::Renew(const QString& iniPath) {
  // The request comes first and the file is touched only once a reply is in, so a failed
  // request leaves the old "Radio" section where it was.
  const THttpResult reply = HttpGet(ChannelListRequest());
  if (!reply.ok) return false;
  RenewChannelListFile(iniPath, ParseChannelList(reply.text));
  return true;
}

void TThreadReNewList::Execute() {
  bool renewed = false;
  try {
    renewed = Renew(FIniPath);
  } catch (const std::exception&) {
    // A file that cannot be read or written ends the renewal like a failed request: silently.
  }
  if (!FOnRenewed) return;
  // Queued, not waited for: the window may be closing, and the main thread may itself be
  // waiting for the file's lock. Handed over even after a failure, so that what the window
  // captured is released on its own thread.
  PostToMainThread([renewed, onRenewed = std::move(FOnRenewed)] {
    if (renewed) onRenewed();
  });
}
