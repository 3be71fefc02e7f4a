#include "player/FFBasePlay.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "medialib/FFDecode.h"
#include "medialib/FFLoad.h"
#include "medialib/FFOptions.h"
#include "medialib/EventSync.h"
#include "medialib/MainThreadDispatcher.h"
#include "medialib/Terminating.h"
#include "medialib/SDL2Loader.h"
#include "player/SDLEventPump.h"
#include "player/ThreadJoin.h"
#include "player/ThreadStart.h"

namespace {
void Sleep10ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// For a wait off the main thread, which runs no deliveries: turns the event
// synchronisation switch off and restores it, also on unwinding, so the events raised
// meanwhile run on the engine's threads instead of waiting for a main thread that may be
// waiting for us. On the main thread the wait runs the deliveries itself and the switch
// stays as it is.
class TEventSyncOffAwayFromMain {
 public:
  TEventSyncOffAwayFromMain() : FActive(!IsMainThread()), FSaved(EventSyncEnabled()) {
    if (FActive) SetEventSyncEnabled(false);
  }
  ~TEventSyncOffAwayFromMain() {
    if (FActive) SetEventSyncEnabled(FSaved);
  }
  TEventSyncOffAwayFromMain(const TEventSyncOffAwayFromMain&) = delete;
  TEventSyncOffAwayFromMain& operator=(const TEventSyncOffAwayFromMain&) = delete;

 private:
  const bool FActive;
  const bool FSaved;
};
}  // namespace

TFFBasePlayer::TFFBasePlayer(std::string name)
    : TFFBaseComponent(std::move(name)),
      FOptions(std::make_unique<TFFOptions>()),
      FDecoder(std::make_unique<TFFDecoder>()) {
  ResetPlayInfo();
  TPlayerRegistry::Instance().Add(this);
}

TFFBasePlayer::~TFFBasePlayer() {
  // TCustomPlayer's destructor has already stopped everything; this covers a player
  // destroyed through the base alone.
  ShutdownPlayer();
}

void TFFBasePlayer::ShutdownPlayer() {
  if (!TPlayerRegistry::Instance().Contains(this)) return;
  // An open still connecting is cancelled rather than waited for: going away must not
  // hang for the whole pending-open wait.
  if (FTryOpen) {
    FLastRead = 0;
    if (auto opening = OpeningState()) {
      opening->abort_request = true;
      opening->continue_read_thread.Set();
    }
  }
  WaitForPendingOpen();
  // Nothing is delivered while the player goes away.
  FOnPosition.Set(nullptr);
  FOnPosition2.Set(nullptr);
  FOnState.Set(nullptr);
  FOnAudioHook.Set(nullptr);
  FOnStreamTitle.Set(nullptr);
  Stop(true);
  // Stop has cancelled an open still in progress; its read thread must end before we do.
  WaitForPendingOpen();
  if (auto opening = OpeningState()) FreeStreamState(opening);
  ReleaseDisplay();
  const bool lastPlayer = TPlayerRegistry::Instance().Remove(this);
  // The pump serves registered players only; with none left it ends before SDL may go.
  if (lastPlayer) StopSDLEventPump();
  if (SDLLoaderExists()) SDLLoader().Quit(this);
  FNotifier.Clear();
  FNotifier.Stop();
  JoinHelperThreads();
}

void TFFBasePlayer::JoinHelperThreads() {
  static const std::atomic<bool> kFinished{true};
  // The play thread has set FStopEvent as its last act; the join only collects it.
  if (FPlayThread.joinable()) FPlayThread.join();
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(FFailThreadsLock);
      threads.swap(FFailThreads);
    }
    if (threads.empty()) break;
    if (IsMainThread()) {
      while (FFailThreadsRunning.load() > 0) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    for (std::thread& t : threads) JoinPumping(t, kFinished);
  }
}

// ---- library entry points ----

bool TFFBasePlayer::AVLibLoaded() {
  const bool loaded = PlayerAVLibLoaded();
  if (loaded) InitOptions();
  return loaded;
}

bool TFFBasePlayer::LoadAVLib(const std::string& APath) {
  if (AVLibLoaded()) return true;
  std::string err;
  if (!PlayerLoadAVLib(this, APath, err)) {
    Fail(err);
    return false;
  }
  InitOptions();
  return true;
}

void TFFBasePlayer::UnloadAVLib() { PlayerUnloadAVLib(); }

bool TFFBasePlayer::InitSDL() {
  std::string err;
  if (!PlayerInitSDL(this, FAudioDriver.Get(), FVideoDriver.Get(), err)) {
    Fail(err);
    return false;
  }
  return true;
}

bool TFFBasePlayer::SDLWasInit() {
  std::string err;
  const bool ok = PlayerSDLWasInit(this, err);
  if (!ok && !err.empty()) Fail(err);
  return ok;
}

void TFFBasePlayer::QuitSDL() { PlayerQuitSDL(); }

std::string TFFBasePlayer::AudioDriver() const {
  return SDLLoaderExists() ? SDLLoader().CurrentAudioDriver() : std::string();
}
std::string TFFBasePlayer::VideoDriver() const {
  return SDLLoaderExists() ? SDLLoader().CurrentVideoDriver() : std::string();
}
std::vector<std::string> TFFBasePlayer::AudioDrivers() const { return SDLLoader().AudioDrivers(); }
std::vector<std::string> TFFBasePlayer::AudioDevices() const { return SDLLoader().AudioDevices(); }

bool TFFBasePlayer::opt_default(const std::string& opt, const std::string& arg) {
  if (!PlayerLibrariesReady()) {
    Fail("FFmpeg libraries not loaded.");
    return false;
  }
  int result;
  {
    std::lock_guard lock(FOptionsLock);
    result = FOptions->opt_default(opt, arg);
  }
  if (result != 0) FLastErrMsg.Set(LastOptionError());
  return result == 0;
}

bool TFFBasePlayer::DefaultOptions(const std::string& AOptions) {
  if (AOptions.empty()) return true;
  GlobalLogger().Log(this, llInfo, "ParseOptions: " + AOptions);
  return WalkDefaultOptions(
      SplitArguments(AOptions),
      [this](const std::string& opt, const std::string& arg) { return opt_default(opt, arg); },
      [this](const std::string&) {
        GlobalLogger().Log(this, llError, "Invalid option found while parsing options, ignore");
      });
}

void TFFBasePlayer::InitOptions() {
  std::lock_guard lock(FOptionsLock);
  FOptions->init_opts();
}

bool TFFBasePlayer::PlayerLibrariesReady() { return FFLoader().Loaded(PlayerFFmpegLibraries); }

// ---- small helpers ----

void TFFBasePlayer::Fail(const std::string& msg, TLogLevel level) {
  FLastErrMsg.Set(msg);
  GlobalLogger().Log(this, level, msg);
}

void TFFBasePlayer::Deliver(const std::function<void()>& fn) {
  if (FTriggerEventInMainThread)
    RunInMainThread(fn);
  else
    fn();
}

std::shared_ptr<TVideoState> TFFBasePlayer::CurrentState() const {
  std::lock_guard lock(FStateLock);
  return FVideoState;
}

std::shared_ptr<TVideoState> TFFBasePlayer::OpeningState() const {
  std::lock_guard lock(FStateLock);
  return FVideoStateCB;
}

bool TFFBasePlayer::Paused() const {
  auto is = CurrentState();
  return is && is->paused;
}

int TFFBasePlayer::AudioStreamIndex() const {
  auto is = CurrentState();
  return is ? is->audio_stream.load() : -1;
}

void TFFBasePlayer::RaiseOpenFailed() {
  if (auto handler = FOnOpenFailed.Get()) handler(this);
}

void TFFBasePlayer::EnterOpenStep(TOpenStep step) {
  if (auto handler = FOnOpenStep.Get()) handler(this, step);
}

// ---- state notifications ----

void TFFBasePlayer::SetPlayState(TPlayState s) {
  FState = s;
  if (FOnState.Get())
    FNotifier.PushState(s);
  else if (s == psStop)
    FNotifier.PushStopMarker();
}

void TFFBasePlayer::DoRepeatAction() {
  switch (FRepeatType.load()) {
    case rtNone:
      break;
    case rtStop:
      Stop(false);
      break;
    case rtLoop:
      SeekToStart();
      break;
    case rtPause:
      Pause();
      break;
    case rtRewind:
      Pause();
      SeekToStart();
      break;
    case rtEnd:
      SetPlayState(psEnd);
      break;
  }
}

void TFFBasePlayer::ResetPlayInfo() {
  FState = psStop;
  {
    std::lock_guard lock(FPositionLock);
    FLastPosition = kNoPts;
    FLastBytePos = -1;
  }
  FCurrentPTS = -1;
  FCurrentPos = -1;
  if (!FLoading) {
    FAudioSpecifier.Set({});
    FForceFormat.Set({});
    FStartTime = kNoPts;
    FPlayTime = kNoPts;
    FRepeatType = rtNone;
    FAudioCodecName.Set({});
    if (PlayerLibrariesReady()) InitOptions();
  }
  FSeekEvent.Set();
}

// ---- pause and resume ----

void TFFBasePlayer::ToggleStreamPause(TVideoState& is) {
  if (!FSeekEvent.Wait(std::chrono::milliseconds(250))) FSeekEvent.Set();
  if (!CurrentState()) return;
  is.paused = !is.paused;
  // The read loop pauses or resumes the input itself; it may be resting on a full queue.
  is.continue_read_thread.Set();
  is.extclk.Set(is.extclk.Get(), is.extclk.Serial());
  const bool paused = is.paused;
  is.audclk.SetPaused(paused);
  is.extclk.SetPaused(paused);
}

void TFFBasePlayer::Pause() {
  auto is = CurrentState();
  if (!is || is->paused) return;
  ToggleStreamPause(*is);
  SetPlayState(psPause);
}

void TFFBasePlayer::Resume() {
  auto is = CurrentState();
  if (!is || !is->paused) return;
  ToggleStreamPause(*is);
  SetPlayState(psResume);
}

void TFFBasePlayer::TogglePause() {
  auto is = CurrentState();
  if (!is) return;
  ToggleStreamPause(*is);
  SetPlayState(is->paused ? psPause : psResume);
}

// ---- stop ----

void TFFBasePlayer::AbortPendingOpenLocked() {
  FLastRead = 0;
  if (FVideoStateCB) {
    FVideoStateCB->abort_request = true;
    FVideoStateCB->continue_read_thread.Set();
  }
}

void TFFBasePlayer::AbortPendingOpen() {
  // Under the lock CompleteOpen publishes under: an open either sees this abort or is
  // already published, and then plays on.
  std::lock_guard lock(FStateLock);
  if (!FVideoState) AbortPendingOpenLocked();
}

void TFFBasePlayer::Stop(bool AWaitForStop) {
  std::shared_ptr<TVideoState> is;
  {
    // Under the lock CompleteOpen publishes under: an open either sees this abort or is
    // already published, and then quits like any playback.
    std::lock_guard lock(FStateLock);
    is = FVideoState;
    if (!is) AbortPendingOpenLocked();
  }
  if (is) {
    if (is->paused) ToggleStreamPause(*is);
    RequestQuit(is.get());
  }
  if (AWaitForStop) {
    TEventSyncOffAwayFromMain syncOff;
    WaitForStop();
  }
}

bool TFFBasePlayer::TryLockData(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!FDataLock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void TFFBasePlayer::WaitForStop() {
  int counter = 1;
  while (!Terminating()) {
    if (FStopEvent.Wait(std::chrono::milliseconds(10))) break;
    if (IsMainThread()) ProcessPendingMessages();
    auto is = CurrentState();
    if (!is) break;
    if (!TryLockData(std::chrono::milliseconds(10))) {
      if (CurrentState()) continue;
      break;
    }
    ++counter;
    if ((counter <= 10 || !is->Reading) && counter <= 20) {
      RequestQuit(is.get());
      FDataLock.unlock();
      continue;
    }
    // The play thread does not get to it: close the stream state from here.
    FreeStreamState(is);
    ReleaseDisplay();
    ResetPlayInfo();
    FDataLock.unlock();
    break;
  }
  if (Terminating()) {
    if (auto is = CurrentState()) FreeStreamState(is);
  }
  while (!Terminating()) {
    if (FStopEvent.Wait(std::chrono::milliseconds(100))) return;
    if (IsMainThread()) ProcessPendingMessages();
  }
}

// ---- open ----

void TFFBasePlayer::WaitForPendingOpen() {
  TEventSyncOffAwayFromMain syncOff;
  for (int i = 0; i < 1000 && !Terminating() && FTryOpen; ++i) {
    if (IsMainThread()) ProcessPendingMessages();
    Sleep10ms();
  }
}

bool TFFBasePlayer::DoOpen(const std::string& AFileName, uintptr_t AScreenHandle, bool APaused,
                           bool ASynchronous) {
  WaitForPendingOpen();
  if (FTryOpen) {
    Fail("Current trying open is not completed.");
    return false;
  }
  if (!PlayerLibrariesReady()) {
    Fail("FFmpeg libraries not loaded.");
    return false;
  }
  if (!FFLoader().Loaded(SDL2)) {
    Fail("SDL2 not loaded.");
    return false;
  }
  if (!InitSDL()) {
    RaiseOpenFailed();
    FTryOpen = false;
    return false;
  }
  if (FDisableAudio && (FDisableVideo || FDisableDisplay)) {
    Fail("Cannot disable audio and video/display at the same time.");
    RaiseOpenFailed();
    return false;
  }
  {
    FLoading = true;
    struct TClearLoading {
      std::atomic<bool>& flag;
      ~TClearLoading() { flag = false; }
    } clearLoading{FLoading};
    Stop(true);
  }
  FNotifier.Stop();
  FNotifier.Clear();
  {
    std::lock_guard lock(FPositionLock);
    FLastPosition = kNoPts;
    FLastBytePos = -1;
  }
  // The previous playback's notifications are all queued by now (its notification thread
  // has ended): deliver them before the new one starts, without sleeping on the way.
  if (IsMainThread()) ProcessPendingMessages();
  FEventQueue.Clear();
  if (FDisableDisplay) FDisableVideo = true;
  InitFlushPacket();

  const AVInputFormat* format = nullptr;
  const std::string forced = FForceFormat.Get();
  if (!forced.empty()) {
    format = fn::av_find_input_format(forced.c_str());
    if (!format) {
      Fail("Unknown input format: " + forced);
      RaiseOpenFailed();
      return false;
    }
  }

  FTryOpen = true;
  SetScreenHandle(AScreenHandle);
  try {
    if (!CreateStreamState(AFileName, format, ASynchronous, APaused)) {
      if (auto is = OpeningState()) FreeStreamState(is);
      if (auto is = CurrentState()) FreeStreamState(is);
      ReleaseDisplay();
      ResetPlayInfo();
      FTryOpen = false;
      return false;
    }
    FFileName.Set(AFileName);
    if (ASynchronous) {
      auto is = CurrentState();
      if (!is || !StartPlayback(*is)) {
        if (is) FreeStreamState(is);
        ReleaseDisplay();
        ResetPlayInfo();
        RaiseOpenFailed();
        FTryOpen = false;
        return false;
      }
    }
  } catch (...) {
    FTryOpen = false;
    throw;
  }
  return true;
}

void TFFBasePlayer::DoFileOpen(int64_t, int, int) {}

bool TFFBasePlayer::StartPlayback(TVideoState& is) {
  InitOptions();
  // Every thread is started before anything is raised, so a thread that cannot start
  // leaves a failed open and nothing else.
  std::string error;
  if (!EnsureSDLEventPump(error)) {
    ReportThreadFailure(error, llError);
    return false;
  }
  if (!FNotifier.Start(error)) {
    ReportThreadFailure(error, llError);
    return false;
  }
  if (FPlayThread.joinable()) FPlayThread.join();
  FLooping = false;
  FPlayGate.Reset();
  FStopEvent.Reset();
  if (!StartThread(FPlayThread, "TPlayThread", [this] { PlayThreadBody(); }, error)) {
    FStopEvent.Set();
    FNotifier.Stop(false);
    ReportThreadFailure(error, llError);
    return false;
  }

  {
    // Opened also when a handler throws: the play thread must not wait for ever.
    struct TOpenGate {
      TWaitEvent& gate;
      ~TOpenGate() { gate.Set(); }
    } openGate{FPlayGate};
    DoFileOpen(is.IsImage2 ? 0 : is.FileDuration, -1, -1);
  }
  FLooping.wait(false);
  FTryOpen = false;
  return true;
}

void TFFBasePlayer::DeliverState(TPlayState state) {
  if (auto onState = FOnState.Get()) Deliver([&] { onState(this, state); });
}

void TFFBasePlayer::DeliverPosition(int64_t position, int64_t bytes) {
  auto onPosition = FOnPosition.Get();
  auto onPosition2 = FOnPosition2.Get();
  if (onPosition || onPosition2)
    Deliver([&] {
      if (onPosition) onPosition(this, position);
      if (onPosition2) onPosition2(this, position, bytes);
    });
}

void TFFBasePlayer::DeliverStreamTitle(const std::string& title) {
  if (auto onTitle = FOnStreamTitle.Get()) Deliver([&] { onTitle(this, title); });
}

void TFFBasePlayer::ReportThreadFailure(const std::string& error, TLogLevel level) {
  GlobalLogger().LogFmt(this, level, "SDL_CreateThread(): %s", error.c_str());
}
