// A test that needs a tool the system may lack (a real Icecast server, an X server, xdotool,
// a file system that keeps new files out of a folder) is skipped where the tool is missing,
// and fails instead where WAVELARK_REQUIRE_TOOLS is set (CI): there a missing tool would
// otherwise leave its test passing unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace wltest {

inline bool ToolsRequired() {
  const char* required = std::getenv("WAVELARK_REQUIRE_TOOLS");
  return required && *required;
}

}  // namespace wltest

// Ends the test: a failure where the tools are required, a skip elsewhere.
#define WL_SKIP_UNLESS_REQUIRED(why)                                                  \
  do {                                                                                \
    if (::wltest::ToolsRequired()) FAIL() << (why) << " (WAVELARK_REQUIRE_TOOLS is set)"; \
    GTEST_SKIP() << (why);                                                            \
  } while (false)
