// The five requests the program makes of the outside web services, each with its address,
// headers, redirect rule, reply decoding and time limits.
#pragma once

#include <QString>

#include "services/HttpProfile.h"

// Base addresses (scheme, host and port) from the environment, or the stand-in's defaults.
QString PortalBaseAddress();
QString SongPageBaseAddress();
QString VersionCheckBaseAddress();

// Time limits. The stream and version requests run on the main thread and hold the window
// while they run, so their overall limit is the shorter one.
constexpr long ConnectTimeoutMs = 5000;
constexpr long MainThreadRequestTimeoutMs = 10000;
constexpr long WorkerRequestTimeoutMs = 30000;

THttpProfile ChannelListRequest();
// siteId is appended after "id=" as it stands, except that a blank, "#", a control
// character or a byte outside ASCII is percent-encoded.
THttpProfile StreamRequest(const QString& siteId);
THttpProfile ProgramRequest(const QString& siteId);
THttpProfile SongTitleRequest();
THttpProfile VersionRequest();
