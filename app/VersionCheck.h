// What the version check needs besides the window: the released version taken from the
// version request's reply, its comparison with the running version, the download page, and
// the request itself, on a thread of its own.
#pragma once

#include <QString>
#include <functional>

enum class TVersionOutcome {
  voNewerThanReleased,
  voUpToDate,
  voReleaseAvailable,
};

// The first comma-text field of the reply. Throws EAppError "List index out of bounds (0)"
// when the reply has no field at all.
QString ReleasedVersion(const QString& reply);

// Compares the dot-separated parts in turn: two parts of ASCII digits as numbers, any other
// pair as text, code unit by code unit with letter case significant; a missing part counts
// as "0". With "6.00" running, "6.10", "7.00" and "10.00" are newer, "6.0" and "6" the same,
// "5.90" older; a reply that is no version (an error page) still gets an outcome.
TVersionOutcome CompareVersions(const QString& current, const QString& released);

// WAVELARK_DOWNLOADPAGE, or the stand-in's download page.
QString DownloadPageAddress();

// Makes the version request on a thread of its own and hands the reply, or the failure's
// text, to `done` on the main thread. A program that is leaving drops `done` unrun.
void RequestVersionReplyInBackground(
    std::function<void(const QString& reply, const QString& error)> done);
