// Calls that come due inside a running call wait for it, and only the newest of them runs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "services/OneAtATime.h"

namespace {

TEST(OneAtATime, ACallMadeInsideARunningOneRunsAfterItAndOnlyTheNewest) {
  TOneAtATime runner;
  std::string order;
  runner.Run([&] {
    order += "a(";
    runner.Run([&] { order += "b"; });
    runner.Run([&] {
      order += "c(";
      runner.Run([&] { order += "d"; });
      order += ")";
    });
    order += ")";
  });
  EXPECT_EQ(order, "a()c()d");

  runner.Run([&] { order += "e"; });
  EXPECT_EQ(order, "a()c()de") << "the runner is free again";
}

TEST(OneAtATime, ACallThatThrowsDropsWhatWasKeptAndFreesTheRunner) {
  TOneAtATime runner;
  std::string order;
  EXPECT_THROW(runner.Run([&] {
    runner.Run([&] { order += "kept"; });
    throw std::runtime_error("failed");
  }),
               std::runtime_error);
  runner.Run([&] { order += "next"; });
  EXPECT_EQ(order, "next");
}

}  // namespace
