// The five requests the program makes of the outside web services, each with its address,
// headers, redirect rule, reply decoding and time limits.
#pragma once

#include <QString>

#include "services/HttpProfile.h"

// Base addresses (scheme, host and port) from the environment, or the stand-in's defaults.
QString PortalBaseAddress();
QString SongPageBaseAddress();
QString VersionCheckBaseAddress();

// Time limits. Every request runs on a thread of its own. The stream and version requests
// are answers the user waits for (a listen, a check asked for), so they give up sooner than
// the lookups that run behind the play.
constexpr long ConnectTimeoutMs = 5000;
constexpr long AwaitedRequestTimeoutMs = 10000;
constexpr long BackgroundRequestTimeoutMs = 30000;

THttpProfile ChannelListRequest();
// siteId is appended after "id=" as it stands, except that a blank, "#", a control
// character or a byte outside ASCII is percent-encoded.
THttpProfile StreamRequest(const QString& siteId);
THttpProfile ProgramRequest(const QString& siteId);
THttpProfile SongTitleRequest();
THttpProfile VersionRequest();
