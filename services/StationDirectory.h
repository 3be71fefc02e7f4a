// The station directory: a Radio Browser server searched by name off the main thread, and
// the click a played station is counted with. WAVELARK_DIRECTORY names the server (scheme,
// host and port); without it a public server is found as the API asks, by looking up its
// round-robin name and picking one of the servers behind it at random.
#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "services/DirectoryReply.h"
#include "services/HttpProfile.h"

struct TDirectoryQuery {
  QString Name;
  QString Country;   // empty: any
  QString Language;  // empty: any
  QString Tag;       // empty: any
};

struct TDirectoryAnswer {
  bool Ok = false;
  QList<TDirectoryStation> Stations;
  QString Error;  // why the search failed, when it did
};

// How long a search may take in all: 10 s (WAVELARK_DIRECTORY_TIMEOUT_MS shortens it for tests).
long DirectoryTimeoutMs();

// The two requests, against a server's base address.
THttpProfile DirectorySearchRequest(const QString& base, const TDirectoryQuery& query);
THttpProfile DirectoryClickRequest(const QString& base, const QString& uuid);

// Main thread. Searches on a thread of its own; `onAnswer` runs on the main thread once the
// answer is there (not at all when the program is leaving).
void SearchDirectory(const TDirectoryQuery& query, std::function<void(TDirectoryAnswer)> onAnswer);
// Main thread. Counts a click on a station, on a thread of its own; the answer is not waited for.
void CountDirectoryClick(const QString& uuid);
