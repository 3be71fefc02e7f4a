// The platform for tests: every service a fake the test can inspect and answer.
#pragma once

#include "platform/FakeAutorun.h"
#include "platform/FakeClipboard.h"
#include "platform/FakeDialogs.h"
#include "platform/FakeHotKey.h"
#include "platform/FakeShell.h"
#include "platform/FakeTrayIcon.h"
#include "platform/FakeWaveOut.h"
#include "platform/MemoryRegistry.h"
#include "platform/Platform.h"

// The fakes sit in a base listed before TPlatform, so they are built before TPlatform's
// constructor is handed them.
struct TFakePlatformParts {
  TMemoryRegistry FakeRegistry;
  TFakeAutorun FakeAutorun;
  TFakeWaveOut FakeWaveOut;
  TFakeTrayIcon FakeTray;
  TFakeHotKey FakeHotKey;
  TFakeShell FakeShell;
  TFakeClipboard FakeClipboard;
  TFakeDialogs FakeDialogs;
};

class TFakePlatform : public TFakePlatformParts, public TPlatform {
public:
  TFakePlatform()
      : TPlatform{FakeRegistry, FakeAutorun, FakeWaveOut, FakeTray,
                  FakeHotKey,   FakeShell,   FakeClipboard, FakeDialogs} {}
  // Copying is removed because the TPlatform base is constructed from this object's own fakes.
  TFakePlatform(const TFakePlatform&) = delete;
  TFakePlatform& operator=(const TFakePlatform&) = delete;
};
