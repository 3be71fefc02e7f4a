// One QApplication for the tests that need the desktop (tray, clipboard, hot key), made
// before the first test and destroyed after the last. It runs on Qt's plain event dispatcher,
// which runs queued calls before it reads its wake-up descriptor: the thread sanitizer then
// sees a call handed over from another thread with no lock of ours between them as the race
// it is, instead of taking that read for the hand-over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtGlobal>

#include <memory>

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    qputenv("QT_NO_GLIB", "1");
    FApp = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApp.reset(); }

private:
  std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] ::testing::Environment* const gQtApp =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
