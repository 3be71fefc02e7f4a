// wavelark-play: plays one address with the player component and the real libraries,
// printing one line per event on standard output and the logger's lines on standard error.
// SIGINT and SIGTERM stop the playback in order and end the program with status 0.
//
//   wavelark-play [--volume N] [--mute] [--seconds S] [--read-timeout MS] [--positions]
//                 [--pause-at S --resume-at S] [--log-level LEVEL] [--ff-option NAME=VALUE]...
//                 ADDRESS
//
// --log-level takes FFmpeg's names (quiet, error, warning, info, ...) or numbers; info by
// default. Each line printed wakes the logger's thread, as it does not in the program,
// which has no handler for the lines unless its log is on.
// --positions prints a line per second of playback. It sets a position handler, which the
// program itself does not: the player then wakes for every buffer the device takes.
#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "medialib/FFLog.h"
#include "medialib/PlainDispatcher.h"
#include "player/FFPlay.h"

namespace {

const char* StateName(TPlayState s) {
  static const char* const names[] = {"psPlay", "psPause", "psResume", "psStep", "psStop", "psEnd"};
  return names[s];
}

struct TOptions {
  int volume = 128;
  bool mute = false;
  bool positions = false;
  double seconds = 10;
  int readTimeout = 60000;
  std::string logLevel = "info";
  std::optional<double> pauseAt, resumeAt;
  // FFmpeg options for the input, as ffplay takes them (ca_file, tls_verify, ...).
  std::vector<std::pair<std::string, std::string>> ffOptions;
  std::string address;
  bool haveAddress = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: wavelark-play [--volume N] [--mute] [--seconds S] [--read-timeout MS] [--positions]\n"
               "                     [--pause-at S --resume-at S] [--log-level LEVEL]\n"
               "                     [--ff-option NAME=VALUE]... ADDRESS\n");
  return 2;
}

bool ParseArgs(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--mute") {
      o.mute = true;
    } else if (arg == "--positions") {
      o.positions = true;
    } else if (arg == "--volume" && (v = value())) {
      o.volume = std::atoi(v);
    } else if (arg == "--seconds" && (v = value())) {
      o.seconds = std::atof(v);
    } else if (arg == "--read-timeout" && (v = value())) {
      o.readTimeout = std::atoi(v);
    } else if (arg == "--pause-at" && (v = value())) {
      o.pauseAt = std::atof(v);
    } else if (arg == "--resume-at" && (v = value())) {
      o.resumeAt = std::atof(v);
    } else if (arg == "--log-level" && (v = value())) {
      o.logLevel = v;
    } else if (arg == "--ff-option" && (v = value())) {
      const std::string option = v;
      const auto eq = option.find('=');
      if (eq == std::string::npos || eq == 0) return false;
      o.ffOptions.emplace_back(option.substr(0, eq), option.substr(eq + 1));
    } else if (!arg.starts_with("--") && !o.haveAddress) {
      o.address = arg;
      o.haveAddress = true;
    } else {
      return false;
    }
  }
  return o.haveAddress && o.volume >= 0 && o.volume <= 128 && o.resumeAt.has_value() <= o.pauseAt.has_value();
}

// SIGINT and SIGTERM are blocked in every thread (threads inherit the mask, so it is set
// before the first one starts) and taken by one watcher thread, which hands them on as an
// ordinary call: a signal handler could do nothing of the kind safely.
sigset_t BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

// Calls onSignal on its own thread for each blocked signal taken, while it lives.
class TSignalWatcher {
 public:
  TSignalWatcher(const sigset_t& set, std::function<void(int)> onSignal) : FSet(set) {
    FThread = std::thread([this, onSignal = std::move(onSignal)] {
      for (;;) {
        int sig = 0;
        if (sigwait(&FSet, &sig) != 0 || FClosing) return;
        onSignal(sig);
      }
    });
  }
  ~TSignalWatcher() {
    FClosing = true;
    pthread_kill(FThread.native_handle(), SIGTERM);
    FThread.join();
  }
  TSignalWatcher(const TSignalWatcher&) = delete;
  TSignalWatcher& operator=(const TSignalWatcher&) = delete;

 private:
  const sigset_t FSet;
  std::atomic<bool> FClosing{false};
  std::thread FThread;
};

}  // namespace

int main(int argc, char** argv) {
  const sigset_t stopSignals = BlockStopSignals();
  TOptions options;
  if (!ParseArgs(argc, argv, options)) return Usage();

  TPlainDispatcher dispatcher;
  std::mutex outLock;
  auto print = [&](const std::string& line) {
    std::lock_guard lock(outLock);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  };

  TFFLogger& logger = GlobalLogger();
  logger.SetTriggerEventInMainThread(false);
  try {
    logger.OptLogLevel(options.logLevel);
  } catch (const std::invalid_argument&) {
    std::fprintf(stderr, "unknown log level: %s\n", options.logLevel.c_str());
    return 2;
  }
  logger.SetOnLog([&](const void*, uint64_t, TLogLevel level, const std::string& msg) {
    if (level > llInfo) return;
    std::lock_guard lock(outLock);
    std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), msg.c_str());
  });
  // The handler uses outLock: on every way out of main the queued lines are handed out and
  // the handler goes while outLock is still there, not when the logger shuts down at exit.
  struct TLogHandlerRelease {
    TFFLogger& logger;
    ~TLogHandlerRelease() {
      FlushLogger();
      logger.SetOnLog({});
    }
  } logHandlerRelease{logger};

  int exitCode = 0;
  {
    // Declared before the player, so they outlive its threads, whose handlers use them.
    std::mutex stateLock;
    std::condition_variable stateChanged;
    bool played = false, failed = false, stopped = false, signalled = false;
    auto note = [&](bool& flag) {
      {
        std::lock_guard lock(stateLock);
        flag = true;
      }
      stateChanged.notify_all();
    };
    int64_t lastSecond = -1;  // used on the notification thread only
    TFFPlayer player;
    player.SetDisableVideo(true);
    player.SetDisableDisplay(true);
    player.SetAudioVolume(options.volume);
    player.SetMute(options.mute);
    player.SetReadTimeout(options.readTimeout);
    // Events run on the player's notification thread; this thread only waits.
    player.SetTriggerEventInMainThread(false);
    if (!player.LoadAVLib("")) {
      std::fprintf(stderr, "cannot load the libraries: %s\n", player.LastErrMsg().c_str());
      return 3;
    }
    for (const auto& [name, value] : options.ffOptions) {
      if (!player.opt_default(name, value)) {
        std::fprintf(stderr, "unknown FFmpeg option: %s\n", name.c_str());
        return 2;
      }
    }

    player.SetOnState([&](TFFBasePlayer*, TPlayState s) {
      print(std::string("state ") + StateName(s));
      if (s == psPlay) note(played);
      if (s == psStop) note(stopped);
    });
    player.SetOnFileOpen([&](TFFBasePlayer*, int64_t duration, int, int, int&, int&) {
      print("fileopen duration=" + std::to_string(duration));
    });
    if (options.positions) {
      player.SetOnPosition([&](TFFBasePlayer*, int64_t pts) {
        // One line per second of playback is enough to follow it.
        if (pts / 1000000 == lastSecond) return;
        lastSecond = pts / 1000000;
        print("position " + std::to_string(pts));
      });
    }
    player.SetOnStreamTitle([&](TFFBasePlayer*, const std::string& title) { print("title " + title); });
    player.SetOnOpenFailed([&](TFFBasePlayer* p) {
      print("openfailed " + p->LastErrMsg());
      note(failed);
    });

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto at = [&](double seconds) {
      return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    const TSignalWatcher signalWatcher(stopSignals, [&](int sig) {
      print(std::string("signal SIG") + sigabbrev_np(sig));
      note(signalled);
    });
    // Waits until the time or until the playback failed or ended or a signal asked for the
    // end; false when one of these came.
    auto waitUntil = [&](Clock::time_point when) {
      std::unique_lock lock(stateLock);
      return !stateChanged.wait_until(lock, when, [&] { return failed || stopped || signalled; });
    };
    player.TryOpen(options.address);

    bool running = true;
    if (options.pauseAt && *options.pauseAt < options.seconds) {
      running = waitUntil(at(*options.pauseAt));
      if (running) player.Pause();
      if (running && options.resumeAt && *options.resumeAt < options.seconds) {
        running = waitUntil(at(*options.resumeAt));
        if (running) player.Resume();
      }
    }
    if (running) waitUntil(at(options.seconds));

    bool openFailed;
    {
      std::lock_guard lock(stateLock);
      openFailed = failed;
    }
    if (!openFailed) {
      const auto stopStart = Clock::now();
      player.Stop(true);
      const auto stopMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopStart).count();
      std::unique_lock lock(stateLock);
      // A stop during the open ends it as a failed one, without psStop.
      stateChanged.wait_for(lock, std::chrono::seconds(5), [&] { return stopped || failed; });
      lock.unlock();
      print("stopped ms=" + std::to_string(stopMs));
    }
    {
      // Stopped by a signal is an orderly end, whatever the playback had reached.
      std::lock_guard lock(stateLock);
      exitCode = signalled ? 0 : failed || !played ? 1 : 0;
    }
    player.SetOnState(nullptr);
  }
  logger.SetOnLog(nullptr);
  FlushLogger();
  return exitCode;
}
