// The version-check endpoint of the window tests: one loopback server for the whole test
// program, reached by every window's silent start-up check (WindowTest points
// WAVELARK_VERSIONCHECK at it and has it answer "6.00"). A test may change the answer.
#pragma once

#include <QString>

class TVersionEndpoint {
 public:
  static TVersionEndpoint& Instance();

  // From now on GET /WavelarkU answers `status` with `body`; the count of requests starts
  // again from 0 and held requests are let go.
  virtual void Answer(int status, const QString& body) = 0;
  // While held, requests wait for the release (at most 20 s) before they are answered.
  virtual void Hold(bool hold) = 0;
  virtual int Requests() const = 0;
  virtual QString BaseAddress() const = 0;

 protected:
  ~TVersionEndpoint() = default;
};
