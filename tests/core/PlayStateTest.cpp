#include "core/srcGLOBAL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

// A service thread may read the record while the process exits; an exit handler registered
// before the record's first use runs after every static destructor, as late as such a
// thread can come. A record destroyed at exit is read here after it is freed (the address
// sanitizer build reports it).
TEST(PlayStateDeathTest, OutlivesTheExitOfTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          myPlayState().Update([](TPlayStateFields& f) { f.sNowProgram = QStringLiteral("later"); });
          const TPlayStateFields f = myPlayState().Snapshot();
          std::_Exit(f.sSite == QStringLiteral("電台一號") && f.sNowProgram == QStringLiteral("later")
                         ? 0
                         : 3);
        });
        myPlayState().Update([](TPlayStateFields& f) { f.sSite = QStringLiteral("電台一號") + QString(64, u'x'); });
        myPlayState().Update([](TPlayStateFields& f) { f.sSite.chop(64); });
        std::exit(5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
