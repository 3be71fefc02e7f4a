#include "WindowTestSupport.h"

#include "services/MainThreadCall.h"

namespace {

int gArgc = 1;
char gArg0[] = "test_app";
char* gArgv[] = {gArg0, nullptr};

// Made on first use, destroyed when the tests are done.
class TAppEnvironment : public ::testing::Environment {
 public:
  // As the program does at exit: calls still queued for the main thread are dropped, and
  // taking the door's lock orders every post before the application object goes.
  void TearDown() override {
    CloseMainThreadCalls();
    App.reset();
  }
  std::unique_ptr<TWavelarkApplication> App;
};

TAppEnvironment* const gEnvironment =
    static_cast<TAppEnvironment*>(::testing::AddGlobalTestEnvironment(new TAppEnvironment));

}  // namespace

TWavelarkApplication& TestApp() {
  if (!gEnvironment->App) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every window prepares the player: its sound goes to a file, no device is needed.
    qputenv("SDL_AUDIODRIVER", "disk");
    gEnvironment->App = std::make_unique<TWavelarkApplication>(gArgc, gArgv);
    TWavelarkApplication::setQuitOnLastWindowClosed(false);
    IgnoreQtPoolThreads();
  }
  return *gEnvironment->App;
}
