/*
 * Runs a player around one playback at a time: library and SDL loading, option defaults, open,
 * pause, stop and shutdown, and the callbacks the playback's reader, decoder, sink and play thread
 * make into the player. An open creates a TPlayback, publishes it as FOpening under FStateLock and
 * starts its read thread; the read thread publishes it as FPlayback through PlaybackOpened, which
 * starts the event pump, the notifier and the play thread, while a failed open ends in
 * ReaderExited and a reporter thread. Stop and AbortPendingOpen take the same lock, so an abort
 * either reaches the opening playback or finds it published and quits it. FTryOpen marks an open
 * in progress, and WaitForPendingOpen and DoOpen wait on it. Notifications go through FNotifier or
 * Deliver, which runs a handler on the main thread when FTriggerEventInMainThread is set.
 */
#include "player/FFBasePlay.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "medialib/ErrorText.h"
#include "medialib/FFDecode.h"
#include "medialib/FFmpegNames.h"
#include "medialib/FFLoad.h"
#include "medialib/FFOptions.h"
#include "medialib/EventSync.h"
#include "medialib/MainThreadDispatcher.h"
#include "medialib/Terminating.h"
#include "medialib/SDL2Loader.h"
#include "player/SDLEventPump.h"
#include "player/AudioFilterGraph.h"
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
  // FActive is true only off the main thread; FSaved holds the switch as found, restored by the
  // destructor.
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
  // The registry's callback quits whatever playback is current.
  TPlayerRegistry::Instance().Add(this, [this] { RequestQuit(CurrentPlayback().get()); });
}

TFFBasePlayer::~TFFBasePlayer() {
  // TCustomPlayer's destructor has already stopped everything; this covers a player
  // destroyed through the base alone.
  ShutdownPlayer();
}

void TFFBasePlayer::ShutdownPlayer() {
  // Removal from the registry below makes any later call return here.
  if (!TPlayerRegistry::Instance().Contains(this)) return;
  // An open still connecting is cancelled rather than waited for: going away must not
  // hang for the whole pending-open wait.
  if (FTryOpen) {
    if (auto opening = OpeningPlayback()) opening->Abort();
  }
  WaitForPendingOpen();
  // Nothing is delivered while the player goes away.
  FOnPosition.Set(nullptr);
  FOnPosition2.Set(nullptr);
  FOnState.Set(nullptr);
  FOnAudioHook.Set(nullptr);
  FOnStreamTitle.Set(nullptr);
  FOnReconnect.Set(nullptr);
  Stop(true);
  // Stop has cancelled an open still in progress; its read thread must end before we do.
  WaitForPendingOpen();
  if (auto opening = OpeningPlayback()) FreePlayback(opening);
  ReleaseDisplay();
  // Remove reports whether this was the last registered player.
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
  FPlayThread.Join();
  // Repeats until a swap finds the list empty, since threads can be added while the previous batch
  // is joined.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(FFailThreadsLock);
      threads.swap(FFailThreads);
    }
    if (threads.empty()) break;
    // On the main thread, messages are pumped until every reporter has ended, because a reporter
    // may be delivering to the main thread and could not finish while it blocks in a join.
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
  // Options are initialised on each call that finds the libraries loaded.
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
  // Only a non-empty error text is recorded; a plain false is returned silently.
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
  // The option parser's error text becomes the player's last error message.
  if (result != 0) FLastErrMsg.Set(LastOptionError());
  return result == 0;
}

bool TFFBasePlayer::DefaultOptions(const std::string& AOptions) {
  if (AOptions.empty()) return true;
  GlobalLogger().Log(this, llInfo, "ParseOptions: " + AOptions);
  // Each pair goes to opt_default; an invalid entry is logged and the walk goes on.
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

std::shared_ptr<TPlayback> TFFBasePlayer::CurrentPlayback() const {
  // The shared pointer is copied under the lock, so the caller keeps the playback alive even if it
  // is unpublished meanwhile.
  std::lock_guard lock(FStateLock);
  return FPlayback;
}

std::shared_ptr<TPlayback> TFFBasePlayer::OpeningPlayback() const {
  std::lock_guard lock(FStateLock);
  return FOpening;
}

bool TFFBasePlayer::Paused() const {
  auto playback = CurrentPlayback();
  return playback && playback->State().paused;
}

int TFFBasePlayer::AudioStreamIndex() const {
  auto playback = CurrentPlayback();
  return playback ? playback->State().audio_stream.load() : -1;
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
  // Without a state handler only psStop is queued, as a stop marker.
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
      // Rewind pauses first, then seeks to the start.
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
  // While FLoading is set, the settings chosen for the coming open survive the Stop that DoOpen
  // runs.
  FPositions.Reset(true);
  if (!FLoading) {
    FAudioSpecifier.Set({});
    FForceFormat.Set({});
    FStartTime = kNoPts;
    FPlayTime = kNoPts;
    FRepeatType = rtNone;
    FAudioCodecName.Set({});
    if (PlayerLibrariesReady()) InitOptions();
  }
  // Set so that ToggleStreamPause finds no pending seek to wait for.
  FSeekEvent.Set();
}

// ---- pause and resume ----

void TFFBasePlayer::ToggleStreamPause(TStreamState& is) {
  // Waits up to 250 ms for a pending seek to be served, then goes on regardless.
  if (!FSeekEvent.Wait(std::chrono::milliseconds(250))) FSeekEvent.Set();
  if (!CurrentPlayback()) return;
  is.paused = !is.paused;
  // The read loop pauses or resumes the input itself; it may be resting on a full queue.
  is.continue_read_thread.Set();
  // Re-anchors the external clock at its current value before its pause flag changes: pausing
  // freezes the running value, and resuming restarts from the held value at the present time
  // instead of jumping by the paused time.
  is.extclk.Set(is.extclk.Get(), is.extclk.Serial());
  const bool paused = is.paused;
  is.audclk.SetPaused(paused);
  is.extclk.SetPaused(paused);
}

void TFFBasePlayer::Pause() {
  auto playback = CurrentPlayback();
  if (!playback || playback->State().paused) return;
  ToggleStreamPause(playback->State());
  SetPlayState(psPause);
}

void TFFBasePlayer::Resume() {
  auto playback = CurrentPlayback();
  if (!playback || !playback->State().paused) return;
  ToggleStreamPause(playback->State());
  SetPlayState(psResume);
}

void TFFBasePlayer::TogglePause() {
  auto playback = CurrentPlayback();
  if (!playback) return;
  ToggleStreamPause(playback->State());
  SetPlayState(playback->State().paused ? psPause : psResume);
}

// ---- stop ----

void TFFBasePlayer::AbortPendingOpenLocked() {
  if (FOpening) FOpening->Abort();
}

void TFFBasePlayer::AbortPendingOpen() {
  // Under the lock PlaybackOpened publishes under: an open either sees this abort or is
  // already published, and then plays on.
  std::lock_guard lock(FStateLock);
  // Only an open that nothing has published yet is aborted.
  if (!FPlayback) AbortPendingOpenLocked();
}

void TFFBasePlayer::Stop(bool AWaitForStop) {
  std::shared_ptr<TPlayback> playback;
  {
    // Under the lock PlaybackOpened publishes under: an open either sees this abort or is
    // already published, and then quits like any playback.
    std::lock_guard lock(FStateLock);
    playback = FPlayback;
    if (!playback) AbortPendingOpenLocked();
  }
  if (playback) {
    // A paused playback is resumed before it is asked to quit.
    if (playback->State().paused) ToggleStreamPause(playback->State());
    RequestQuit(playback.get());
  }
  if (AWaitForStop) {
    TEventSyncOffAwayFromMain syncOff;
    WaitForStop();
  }
}

void TFFBasePlayer::WaitForStop() {
  int counter = 1;
  while (!Terminating()) {
    if (FPlayThread.Stopped().Wait(std::chrono::milliseconds(10))) break;
    if (IsMainThread()) ProcessPendingMessages();
    auto playback = CurrentPlayback();
    if (!playback) break;
    // The play thread holds its data: waiting goes on while a playback is still published.
    if (!FPlayThread.TryLockData(std::chrono::milliseconds(10))) {
      if (CurrentPlayback()) continue;
      break;
    }
    ++counter;
    // counter is 2 on the first locked round: up to round 10 the quit is asked again, from 11 to
    // 20 only while the playback is not reading; a playback still reading at round 11, or any at
    // round 21, is closed from this thread.
    if ((counter <= 10 || !playback->State().Reading) && counter <= 20) {
      RequestQuit(playback.get());
      FPlayThread.UnlockData();
      continue;
    }
    // The play thread does not get to it: close the playback from here.
    FreePlayback(playback);
    ReleaseDisplay();
    ResetPlayInfo();
    FPlayThread.UnlockData();
    break;
  }
  // Once the process is terminating, the playback is freed here without waiting for the play
  // thread.
  if (Terminating()) {
    if (auto playback = CurrentPlayback()) FreePlayback(playback);
  }
  while (!Terminating()) {
    if (FPlayThread.Stopped().Wait(std::chrono::milliseconds(100))) return;
    if (IsMainThread()) ProcessPendingMessages();
  }
}

// ---- open ----

void TFFBasePlayer::WaitForPendingOpen() {
  TEventSyncOffAwayFromMain syncOff;
  // At most 1000 rounds of 10 ms, about 10 s.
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
  // Audio off together with video or display off would leave nothing to play.
  if (FDisableAudio && (FDisableVideo || FDisableDisplay)) {
    Fail("Cannot disable audio and video/display at the same time.");
    RaiseOpenFailed();
    return false;
  }
  {
    // FLoading stays set through Stop, so ResetPlayInfo keeps the new open's settings;
    // TClearLoading clears it even if Stop throws.
    FLoading = true;
    struct TClearLoading {
      std::atomic<bool>& flag;
      ~TClearLoading() { flag = false; }
    } clearLoading{FLoading};
    Stop(true);
  }
  FNotifier.Stop();
  FNotifier.Clear();
  FPositions.Reset(false);
  // The previous playback's notifications are all queued by now (its notification thread
  // has ended): deliver them before the new one starts, without sleeping on the way.
  if (IsMainThread()) ProcessPendingMessages();
  FPlayThread.Clear();
  // No display means no video either.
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

  // From here each failing path below clears FTryOpen itself; a successful open leaves it to
  // StartPlayback or the failure report.
  FTryOpen = true;
  SetScreenHandle(AScreenHandle);
  try {
    if (!CreatePlayback(AFileName, format, ASynchronous, APaused)) {
      if (auto playback = OpeningPlayback()) FreePlayback(playback);
      if (auto playback = CurrentPlayback()) FreePlayback(playback);
      ReleaseDisplay();
      ResetPlayInfo();
      FTryOpen = false;
      return false;
    }
    FFileName.Set(AFileName);
    if (ASynchronous) {
      auto playback = CurrentPlayback();
      if (!playback || !StartPlayback(*playback)) {
        if (playback) FreePlayback(playback);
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

// Does nothing here; StartPlayback calls it with the file's duration, 0 for an image.
void TFFBasePlayer::DoFileOpen(int64_t, int, int) {}

bool TFFBasePlayer::StartPlayback(TPlayback& playback) {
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
  if (!FPlayThread.Start(error)) {
    // The notifier already started is stopped again, so a failed start leaves no thread behind.
    FNotifier.Stop(false);
    ReportThreadFailure(error, llError);
    return false;
  }

  {
    // Opened also when a handler throws: the play thread must not wait for ever.
    struct TOpenGate {
      TPlayThread& thread;
      ~TOpenGate() { thread.OpenGate(); }
    } openGate{FPlayThread};
    const TStreamState& is = playback.State();
    DoFileOpen(is.IsImage2 ? 0 : is.FileDuration, -1, -1);
  }
  // FTryOpen is cleared only once the play thread loops.
  FPlayThread.WaitUntilLooping();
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

void TFFBasePlayer::DeliverReconnect(int attempt) {
  if (auto onReconnect = FOnReconnect.Get()) Deliver([&] { onReconnect(this, attempt); });
}

void TFFBasePlayer::ReportThreadFailure(const std::string& error, TLogLevel level) {
  GlobalLogger().LogFmt(this, level, "SDL_CreateThread(): %s", error.c_str());
}

// ---- the playback of an open ----

namespace {
// The fields holding the address: 1024 UTF-16 units, 1024 bytes converted, zero included.
constexpr size_t kFileNameUnits = 1024;

size_t Utf16Units(const std::string& utf8) {
  size_t units = 0;
  for (unsigned char c : utf8) {
    // Every byte that is not a continuation byte starts a code point; a lead byte of 0xF0 or above
    // adds one more, so "a", "€" and an emoji count 1, 1 and 2.
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;  // outside the basic plane: a surrogate pair
  }
  return units;
}
}  // namespace

TPlaybackSettings TFFBasePlayer::CopySettings() {
  TPlaybackSettings s;
  s.genpts = Fgenpts;
  s.findStreamInfo = FFindStreamInfo;
  s.startTime = FStartTime;
  s.audioSpecifier = FAudioSpecifier.Get();
  s.disableAudio = FDisableAudio;
  s.disableVideo = FDisableVideo;
  s.disableDisplay = FDisableDisplay;
  s.infiniteBuffer = Finfinite_buffer;
  s.checkIOEOF = FCheckIOEOF;
  s.checkIOERR = FCheckIOERR;
  s.negativeOneAsEOF = FNegativeOneAsEOF;
  s.openInCallerThread = FOpenInCallerThread;
  s.liveReconnect = FLiveReconnect;
  s.syncType = FSyncType;
  s.audioCodec = FAudioCodecName.Get();
  s.lowres = Flowres;
  s.fast = Ffast;
  s.disableAudioFilter = FDisableAudioFilter;
  s.audioFilters = FAudioFilters.Get();
  s.filterThreads = FFilterThreads;
  s.resetFilterAfterSeeking = FResetFilterAfterSeeking;
  s.audioDevice = FAudioDevice.Get();
  s.allowedChanges = FSDLAllowedChangesFlag;
  // The option dictionaries are copied under the lock, so the playback keeps its own after the
  // player's change.
  std::lock_guard lock(FOptionsLock);
  fn::av_dict_copy(s.formatOpts.Addr(), FOptions->format_opts(), 0);
  fn::av_dict_copy(s.codecOpts.Addr(), FOptions->codec_opts(), 0);
  s.swrOpts = JoinResamplerOptions(FOptions->swr_opts());
  return s;
}

TPlaybackHost TFFBasePlayer::MakePlaybackHost() {
  TPlaybackHost host;
  TStreamReaderHost& reader = host.reader;
  reader.openStep = [this](TOpenStep step) { EnterOpenStep(step); };
  reader.fail = [this](const std::string& message, TLogLevel level) { Fail(message, level); };
  reader.beforeFindStreamInfo = [this](AVFormatContext* ic) {
    if (auto handler = FOnBeforeFindStreamInfo.Get()) Deliver([&] { handler(this, ic); });
  };
  reader.inputEnded = [this] {
    SetPlayState(psEnd);
    // rtEnd is skipped because its action would only set psEnd again.
    if (FRepeatType != rtEnd) DoRepeatAction();
  };
  reader.inputBack = [this] { SetPlayState(psPlay); };
  reader.seekServed = [this](bool ok) {
    // A seek served after the end returns the state to psPlay; FSeekEvent releases a waiting
    // ToggleStreamPause.
    if (ok && FState == psEnd) SetPlayState(psPlay);
    FSeekEvent.Set();
  };
  reader.streamTitle = [this](std::string title) {
    // Nobody listening: the ring keeps its room for the state changes.
    if (FOnStreamTitle.Assigned()) FNotifier.PushStreamTitle(std::move(title));
  };
  reader.reconnecting = [this](int attempt) {
    if (FOnReconnect.Assigned()) FNotifier.PushReconnect(attempt);
  };
  reader.reconnected = [this] {
    // A reconnect that succeeded is reported as attempt 0.
    if (FOnReconnect.Assigned()) FNotifier.PushReconnect(0);
  };
  host.opened = [this](TPlayback& playback, AVFormatContext* ic) { return PlaybackOpened(playback, ic); };
  host.exited = [this](TPlayback& playback, int result, AVFormatContext* ic) {
    ReaderExited(playback, result, ic);
  };
  host.decoder.openStep = reader.openStep;
  host.decoder.threadFailed = [this](const std::string& error) { ReportThreadFailure(error, llError); };
  host.decoder.endMarker = [this] { UpdatePosition(); };
  host.sink.openStep = reader.openStep;
  host.sink.deviceChosen = [this](const std::string& device) { FAudioDevice.Set(device); };
  host.sink.audioHook = [this](int64_t pts, uint8_t* samples, int size, int rate, int channels) {
    if (auto hook = FOnAudioHook.Get()) hook(this, pts, samples, size, rate, channels);
  };
  // The position has moved: the play thread reports it to whoever watches it. Nobody
  // watching, it sleeps; CurrentPTS reads the clock itself.
  host.sink.positionMoved = [this] {
    if (PositionWatched()) FPlayThread.Wake();
  };
  host.sink.playedOut = [this] { FPlayThread.Wake(); };
  return host;
}

bool TFFBasePlayer::CreatePlayback(const std::string& AFileName, const AVInputFormat* AFormat, bool ASynchronous,
                                   bool APaused) {
  // Any previous playback is closed before the new one is built.
  if (auto old = CurrentPlayback()) FreePlayback(old);

  const std::optional<std::string> converted = NameToFFmpeg(AFileName);
  // 1024 or more units, in either form, leave no room for the terminating zero, so the playback
  // gets an empty converted name and the open fails below.
  const bool nameTooLong =
      Utf16Units(AFileName) >= kFileNameUnits || !converted || converted->size() >= kFileNameUnits;
  std::shared_ptr<TPlayback> playback;
  try {
    playback = std::make_shared<TPlayback>(AFileName, nameTooLong ? std::string() : *converted, CopySettings(),
                                           ASynchronous, APaused, FControls, *this, MakePlaybackHost());
  } catch (const std::bad_alloc&) {
    Fail("av_mallocz() failed.");
    RaiseOpenFailed();
    return false;
  }
  {
    std::lock_guard lock(FStateLock);
    // Published before any check, so Stop can abort it and every failure below goes through
    // FreePlayback.
    FOpening = playback;
  }
  if (nameTooLong) {
    Fail(ErrorText("", AVERROR(ENAMETOOLONG)));
    FreePlayback(playback);
    RaiseOpenFailed();
    return false;
  }
  if (playback->Init() < 0) {
    Fail("av_frame_alloc() failed.");
    FreePlayback(playback);
    RaiseOpenFailed();
    return false;
  }

  const bool openHere = playback->Settings().openInCallerThread;
  if (openHere) {
    const int result = playback->OpenInCallerThread(AFormat);
    if (result < 0) {
      // Only a synchronous open frees it here.
      if (ASynchronous) FreePlayback(playback);
      return false;
    }
  }

  std::string threadError;
  if (!playback->StartReading(AFormat, openHere, threadError)) {
    ReportThreadFailure(threadError, llFatal);
    FreePlayback(playback);
    RaiseOpenFailed();
    return false;
  }
  if (!ASynchronous) return true;

  // The read thread publishes the playback itself (PlaybackOpened).
  TStreamState& is = playback->State();
  while (is.FileOpened == 0) Sleep10msPumping();
  if (is.FileOpened > 0) return true;
  while (is.FileOpened == -1) Sleep10msPumping();
  FreePlayback(playback);
  return false;
}

void TFFBasePlayer::Sleep10msPumping() {
  if (IsMainThread()) ProcessPendingMessages();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool TFFBasePlayer::PlaybackOpened(TPlayback& playback, AVFormatContext* ic) {
  try {
    FDecoder->SetFileHandle(ic);
  } catch (const ELibraryNotLoaded& e) {
    GlobalLogger().Log(this, llError, e.what());
  }
  TStreamState& is = playback.State();
  {
    std::lock_guard lock(FStateLock);
    // Stop aborts under this lock while nothing is published.
    if (is.abort_request || FOpening.get() != &playback) return false;
    is.FileOpened = 1;
    FPlayback = FOpening;
  }
  // With wait_for_stream_opened set the player's threads are not started here.
  if (is.wait_for_stream_opened || StartPlayback(playback)) return true;
  std::lock_guard lock(FStateLock);
  // A failed start unpublishes the playback and marks the open failed.
  if (FPlayback.get() == &playback) FPlayback.reset();
  is.FileOpened = -1;
  return false;
}

void TFFBasePlayer::ReaderExited(TPlayback& playback, int result, AVFormatContext* ic) {
  TStreamState& is = playback.State();
  // A playback never published ends as a failed open.
  if (is.FileOpened != 1) is.FileOpened = -1;
  {
    std::lock_guard lock(FStateLock);
    if (FOpening.get() == &playback) FOpening.reset();
  }
  // The decoder's file handle is cleared only if it still points at this playback's input.
  if (ic && FDecoder->FileHandle() == ic) {
    try {
      FDecoder->SetFileHandle(nullptr);
    } catch (const ELibraryNotLoaded& e) {
      GlobalLogger().Log(this, llError, e.what());
    }
  }
  if (result != 0) {
    RequestQuit(&playback);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Moving to -2 reports the failure once and releases CreatePlayback's wait.
  if (is.FileOpened == -1) {
    is.FileOpened = -2;
    StartFailThread(playback.shared_from_this(), is.wait_for_stream_opened);
  }
}

void TFFBasePlayer::StartFailThread(std::shared_ptr<TPlayback> playback, bool waitForStreamOpened) {
  // Frees the playback unless told not to, drops this reference, then raises the failure and
  // clears FTryOpen through Deliver.
  const auto report = [this](std::shared_ptr<TPlayback> failed, bool free) {
    if (free) FreePlayback(failed);
    failed.reset();
    Deliver([this] {
      RaiseOpenFailed();
      FTryOpen = false;
    });
  };
  std::string error;
  {
    std::lock_guard lock(FFailThreadsLock);
    std::thread reporter;
    // Counted before the start, so JoinHelperThreads pumps messages for it; taken back if the
    // start fails.
    ++FFailThreadsRunning;
    if (StartThread(
            reporter, "TFailThread",
            [this, report, playback, waitForStreamOpened] {
              report(playback, !waitForStreamOpened);
              --FFailThreadsRunning;
            },
            error)) {
      FFailThreads.push_back(std::move(reporter));
      return;
    }
    --FFailThreadsRunning;
  }
  ReportThreadFailure(error, llError);
  // Reported from this thread instead. The read thread cannot wait for its own end: the
  // player joins it later, with the reporter threads. A closer already at work joins it.
  bool free = !waitForStreamOpened;
  if (free) {
    // The playback is freed here only if its close lock is free at once; a closer already holding
    // it frees it instead.
    std::unique_lock closing(playback->CloseLock(), std::try_to_lock);
    free = closing.owns_lock();
    if (free) {
      if (std::thread own = playback->TakeReaderThread(); own.joinable()) {
        std::lock_guard lock(FFailThreadsLock);
        FFailThreads.push_back(std::move(own));
      }
    }
  }
  report(std::move(playback), free);
}

void TFFBasePlayer::FreePlayback(const std::shared_ptr<TPlayback>& playback) {
  if (!playback) return;
  // Closed outside FStateLock, then unpublished from whichever slot holds it.
  playback->Close();
  std::lock_guard lock(FStateLock);
  if (FPlayback == playback) FPlayback.reset();
  if (FOpening == playback) FOpening.reset();
}

void TFFBasePlayer::SeekToStart() {
  auto playback = CurrentPlayback();
  if (!playback) return;
  TStreamState& is = playback->State();
  const int64_t start = FStartTime;
  // Seeks to FStartTime when set, else backward to 0.
  is.seek_pos = start != kNoPts ? start : 0;
  is.seek_flags = start != kNoPts ? 0 : AVSEEK_FLAG_BACKWARD;
  // Reset so ToggleStreamPause waits until seekServed sets it again.
  FSeekEvent.Reset();
  is.seek_req = true;
  is.continue_read_thread.Set();
}

// ---- the play thread and the positions ----

TPlayThreadHost TFFBasePlayer::MakePlayThreadHost() {
  TPlayThreadHost host;
  host.currentPlayback = [this] { return CurrentPlayback(); };
  host.setState = [this](TPlayState state) { SetPlayState(state); };
  host.updatePosition = [this] { UpdatePosition(); };
  host.closePlayback = [this](const std::shared_ptr<TPlayback>& playback) {
    FreePlayback(playback);
    ReleaseDisplay();
    ResetPlayInfo();
  };
  host.failed = [this](const std::string& error) {
    GlobalLogger().Log(this, llFatal, "PlayThread Exception: " + error);
    if (auto playback = CurrentPlayback()) FreePlayback(playback);
    ReleaseDisplay();
    ResetPlayInfo();
  };
  return host;
}

void TFFBasePlayer::RequestQuit(const TPlayback* playback) { FPlayThread.RequestQuit(playback); }

bool TFFBasePlayer::PositionHandlerSet() const { return FOnPosition.Assigned() || FOnPosition2.Assigned(); }

// Watched when a play time is set or a position handler is assigned.
bool TFFBasePlayer::PositionWatched() const { return FPlayTime != kNoPts || PositionHandlerSet(); }

int64_t TFFBasePlayer::CurrentPTS() {
  // Images keep the last stored position.
  if (auto playback = CurrentPlayback(); playback && !playback->State().IsImage2)
    FPositions.Refresh(playback->State());
  return FPositions.CurrentPTS();
}

int64_t TFFBasePlayer::CurrentPos() {
  // Refreshes the positions through CurrentPTS first.
  CurrentPTS();
  return FPositions.CurrentPos();
}

void TFFBasePlayer::UpdatePosition() {
  auto playback = CurrentPlayback();
  if (!playback || playback->State().IsImage2) return;
  const bool report = PositionHandlerSet();
  const bool playTimeReached =
      FPositions.Update(playback->State(), FPositionInterval, FStartTime, FPlayTime, [&](int64_t position, int64_t bytes) {
        if (report) FNotifier.PushPosition(position, bytes);
      });
  // Reaching the play time triggers the repeat action.
  if (playTimeReached) DoRepeatAction();
}
