#include "core/srcGLOBAL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(PlayState, ProductTexts) {
  EXPECT_EQ(sAppTitle, "Wavelark U");
  EXPECT_EQ(sAppVersion, "6.00");
}

// A listen command sets section, id and title together; a service thread reading meanwhile
// must see them belong together, and no update may be lost.
TEST(PlayState, UpdatesAreAtomicAcrossThreads) {
  TmyPlayState state;
  constexpr int kRounds = 2000;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};

  auto writer = [&](const QString& name) {
    for (int i = 0; i < kRounds; ++i)
      state.Update([&](TPlayStateFields& f) {
        const QString site = name + QString::number(i);
        f.sSite = site;
        f.sSiteID = site;
        f.sM3U8 = "http://127.0.0.1/" + site;
        ++f.iPlayFormW;
      });
  };
  std::thread reader([&] {
    while (!done.load()) {
      const TPlayStateFields f = state.Snapshot();
      if (f.sSite != f.sSiteID || (!f.sSite.isEmpty() && f.sM3U8 != "http://127.0.0.1/" + f.sSite))
        ++torn;
    }
  });
  std::thread a(writer, QStringLiteral("a")), b(writer, QStringLiteral("b"));
  a.join();
  b.join();
  done = true;
  reader.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(state.Snapshot().iPlayFormW, 2 * kRounds);
  EXPECT_EQ(state.Update([](TPlayStateFields& f) { return f.sSite.size(); }),
            state.Snapshot().sSite.size());
}

TEST(PlayState, OneInstanceForTheProcess) { EXPECT_EQ(&myPlayState(), &myPlayState()); }

}  // namespace
