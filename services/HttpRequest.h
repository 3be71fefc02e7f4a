// The one routine behind every request of the program: a GET over HTTP/1.1 with a client of
// its own, following the given profile, returning the decoded body or why it failed.
#pragma once

#include <QString>

#include "services/HttpProfile.h"

struct THttpResult {
  bool ok = false;
  QString text;   // the decoded body, when ok
  QString error;  // what went wrong, otherwise
};

// Blocks until the whole reply has been read or the request failed; every failure (name
// resolution, connection, TLS, a non-2xx final status, a redirect not followed, a broken or
// oversized reply, a time limit) comes back as an error text. Safe on any thread.
THttpResult HttpGet(const THttpProfile& profile);
