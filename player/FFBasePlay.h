// TFFBasePlayer: the player's face: its properties, the open sequence, pause and stop, the
// events. Behind it, one playback per open stream (Playback.h) does the work in its stages;
// the notifier (Notifier.h) hands the state changes to the handlers.
//
// Thread map:
// - the controlling thread (the main thread in the program): the public members, open,
//   stop, destruction; it alone touches FPlayThread and the joins of FFailThreads.
// - the play thread (PlayThread.h) and the notification thread (Notifier.h) reach the
//   player through the hosts they are made with.
// - the playback's threads reach the player only through the host made by
//   MakePlaybackHost; the fail-report threads through StartFailThread.
// - settings are atomics or guarded values, written by the controlling thread; a playback
//   copies them once as its open begins (PlaybackSettings.h). Handlers are guarded values,
//   set from the main thread.
// - FStateLock guards the two playback references; FOptionsLock the option holder;
//   FFailThreadsLock the list of fail-report threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "medialib/FFBaseComponent.h"
#include "medialib/FFDecode.h"
#include "medialib/FFLog.h"
#include "player/GuardedValue.h"
#include "medialib/WaitEvent.h"
#include "player/Notifier.h"
#include "player/PlayerRegistry.h"
#include "player/Playback.h"
#include "player/PlayThread.h"
#include "player/PlayerTypes.h"
#include "player/PositionTracker.h"

class TFFOptions;
class TFFDecoder;
class TFFBasePlayer;

using TPlayStateEvent = std::function<void(TFFBasePlayer* Sender, TPlayState APlayState)>;
using TFileOpenEvent =
    std::function<void(TFFBasePlayer* Sender, int64_t ADuration, int AFrameWidth,
                       int AFrameHeight, int& AScreenWidth, int& AScreenHeight)>;
using TNotifyEvent = std::function<void(TFFBasePlayer* Sender)>;
using TPositionEvent = std::function<void(TFFBasePlayer* Sender, int64_t APTS)>;
using TPosition2Event = std::function<void(TFFBasePlayer* Sender, int64_t APTS, int64_t ABytes)>;
using TBeforeFindStreamInfoEvent =
    std::function<void(TFFBasePlayer* Sender, AVFormatContext* AFormatContext)>;
using TAudioHookEvent = std::function<void(TFFBasePlayer* Sender, int64_t APTS, uint8_t* ASample,
                                           int ASize, int ASampleRate, int AChannels)>;
using TOpenStepEvent = std::function<void(TFFBasePlayer* Sender, TOpenStep AStep)>;
// ATitle: UTF-8, cleaned (StreamTitleText.h), never empty, different from the last one.
using TStreamTitleEvent = std::function<void(TFFBasePlayer* Sender, const std::string& ATitle)>;
// AAttempt: the try of a live stream's reconnect under way once its queued sound has run
// out (from 1), or 0 when the stream plays on.
using TReconnectEvent = std::function<void(TFFBasePlayer* Sender, int AAttempt)>;

class TFFBasePlayer : public TFFBaseComponent {
 public:
  explicit TFFBasePlayer(std::string name = {});
  ~TFFBasePlayer() override;
  const char* ClassName() const override { return "TFFBasePlayer"; }

  // ---- library entry points ----
  bool AVLibLoaded();
  bool LoadAVLib(const std::string& APath);
  void UnloadAVLib();
  bool InitSDL();
  bool SDLWasInit();
  void QuitSDL();
  bool opt_default(const std::string& opt, const std::string& arg);
  bool DefaultOptions(const std::string& AOptions);

  // ---- playback control ----
  void Stop(bool AWaitForStop);
  // Cuts an open still in progress short, as Stop does without a stream state: its blocking
  // input operation is interrupted and it ends as a failed open. A playback that has already
  // started is left alone.
  void AbortPendingOpen();
  void Pause();
  void Resume();
  void TogglePause();

  // ---- properties ----
  TAudioVolume AudioVolume() const { return FControls.volume; }
  void SetAudioVolume(int v) { FControls.volume = static_cast<TAudioVolume>(v < 0 ? 0 : v > 128 ? 128 : v); }
  bool Mute() const { return FControls.mute; }
  void SetMute(bool v) { FControls.mute = v; }
  bool DisableAudio() const { return FDisableAudio; }
  void SetDisableAudio(bool v) { FDisableAudio = v; }
  bool DisableVideo() const { return FDisableVideo; }
  void SetDisableVideo(bool v) { FDisableVideo = v; }
  bool DisableDisplay() const { return FDisableDisplay; }
  void SetDisableDisplay(bool v) { FDisableDisplay = v; }
  bool TriggerEventInMainThread() const { return FTriggerEventInMainThread; }
  void SetTriggerEventInMainThread(bool v) { FTriggerEventInMainThread = v; }
  // The driver SDL uses; writing stores the one wanted at the next InitSDL.
  std::string AudioDriver() const;
  void SetAudioDriver(const std::string& v) { FAudioDriver.Set(v); }
  // SDL's video is never started for the player, so this reads empty; the wanted driver is
  // still checked at the next InitSDL and left in SDL_VIDEODRIVER.
  std::string VideoDriver() const;
  void SetVideoDriver(const std::string& v) { FVideoDriver.Set(v); }
  std::vector<std::string> AudioDrivers() const;
  std::vector<std::string> AudioDevices() const;
  std::string AudioDevice() const { return FAudioDevice.Get(); }
  void SetAudioDevice(const std::string& v) { FAudioDevice.Set(v); }
  bool AudioHook() const { return FControls.hook; }
  void SetAudioHook(bool v) { FControls.hook = v; }
  int ScreenWidth() const { return FScreenWidth; }
  void SetScreenWidth(int v) { FScreenWidth = v; }
  int ScreenHeight() const { return FScreenHeight; }
  void SetScreenHeight(int v) { FScreenHeight = v; }

  // Kept for the component's public face, with no effect on this audio-only player: they
  // act on the display's aspect, the video clock's position, the input's pause on resume
  // and a time-stretch stage, none of which the audio road has: setting them changes nothing.
  double AspectRatio() const { return FAspectRatio; }
  void SetAspectRatio(double v) { FAspectRatio = v; }
  bool UseAudioPosition() const { return FUseAudioPosition; }
  void SetUseAudioPosition(bool v) { FUseAudioPosition = v; }
  bool CheckReadPause() const { return FCheckReadPause; }
  void SetCheckReadPause(bool v) { FCheckReadPause = v; }
  double AudioPitch() const { return FAudioPitch; }
  void SetAudioPitch(double v) { FAudioPitch = v; }
  double PlaybackSpeed() const { return FPlaybackSpeed; }
  void SetPlaybackSpeed(double v) { FPlaybackSpeed = v; }

  TPlayState PlayState() const { return FState; }
  bool Paused() const;
  std::string LastErrMsg() const { return FLastErrMsg.Get(); }
  std::string FileName() const { return FFileName.Get(); }
  TRepeatType RepeatType() const { return FRepeatType; }
  void SetRepeatType(TRepeatType v) { FRepeatType = v; }
  int64_t PlayTime() const { return FPlayTime; }
  void SetPlayTime(int64_t v) { FPlayTime = v; }
  int64_t StartTime() const { return FStartTime; }
  void SetStartTime(int64_t v) { FStartTime = v; }
  int64_t PositionInterval() const { return FPositionInterval; }
  void SetPositionInterval(int64_t v) { FPositionInterval = v; }
  bool CheckIOEOF() const { return FCheckIOEOF; }
  void SetCheckIOEOF(bool v) { FCheckIOEOF = v; }
  bool CheckIOERR() const { return FCheckIOERR; }
  void SetCheckIOERR(bool v) { FCheckIOERR = v; }
  bool NegativeOneAsEOF() const { return FNegativeOneAsEOF; }
  void SetNegativeOneAsEOF(bool v) { FNegativeOneAsEOF = v; }
  bool DisableAudioFilter() const { return FDisableAudioFilter; }
  void SetDisableAudioFilter(bool v) { FDisableAudioFilter = v; }
  std::string AudioFilters() const { return FAudioFilters.Get(); }
  void SetAudioFilters(const std::string& v) { FAudioFilters.Set(v); }
  int SDLAllowedChangesFlag() const { return FSDLAllowedChangesFlag; }
  void SetSDLAllowedChangesFlag(int v) { FSDLAllowedChangesFlag = v; }
  bool OpenInCallerThread() const { return FOpenInCallerThread; }
  void SetOpenInCallerThread(bool v) { FOpenInCallerThread = v; }
  Tav_sync_type SyncType() const { return FSyncType; }
  void SetSyncType(Tav_sync_type v) { FSyncType = v; }
  bool FindStreamInfo() const { return FFindStreamInfo; }
  void SetFindStreamInfo(bool v) { FFindStreamInfo = v; }
  int infinite_buffer() const { return Finfinite_buffer; }
  void set_infinite_buffer(int v) { Finfinite_buffer = v; }
  bool genpts() const { return Fgenpts; }
  void set_genpts(bool v) { Fgenpts = v; }
  bool fast() const { return Ffast; }
  void set_fast(bool v) { Ffast = v; }
  int lowres() const { return Flowres; }
  void set_lowres(int v) { Flowres = v; }
  int FilterThreads() const { return FFilterThreads; }
  void SetFilterThreads(int v) { FFilterThreads = v; }
  bool ResetFilterAfterSeeking() const { return FResetFilterAfterSeeking; }
  void SetResetFilterAfterSeeking(bool v) { FResetFilterAfterSeeking = v; }
  std::string AudioCodec() const { return FAudioCodecName.Get(); }
  void SetAudioCodec(const std::string& v) { FAudioCodecName.Set(v); }
  std::string AudioStreamSpecifier() const { return FAudioSpecifier.Get(); }
  void SetAudioStreamSpecifier(const std::string& v) { FAudioSpecifier.Set(v); }
  std::string ForceFormat() const { return FForceFormat.Get(); }
  void SetForceFormat(const std::string& v) { FForceFormat.Set(v); }
  int AudioStreamIndex() const;
  // Read from the clock at the call while a playback runs: the play thread refreshes
  // them only when positions are watched (PositionWatched).
  int64_t CurrentPTS();
  int64_t CurrentPos();
  TFFDecoder* Decoder() const { return FDecoder.get(); }

  // ---- events; set them from the main thread, they run as described for each ----
  void SetOnState(TPlayStateEvent h) { FOnState.Set(std::move(h)); }
  void SetOnFileOpen(TFileOpenEvent h) { FOnFileOpen.Set(std::move(h)); }
  void SetOnOpenFailed(TNotifyEvent h) { FOnOpenFailed.Set(std::move(h)); }
  void SetOnPosition(TPositionEvent h) { FOnPosition.Set(std::move(h)); }
  void SetOnPosition2(TPosition2Event h) { FOnPosition2.Set(std::move(h)); }
  void SetOnBeforeFindStreamInfo(TBeforeFindStreamInfoEvent h) { FOnBeforeFindStreamInfo.Set(std::move(h)); }
  void SetOnAudioHook(TAudioHookEvent h) { FOnAudioHook.Set(std::move(h)); }
  // The title the stream carries (ICY StreamTitle, timed ID3, metadata updates), each time
  // it changes; delivered as the state changes are, in their order.
  void SetOnStreamTitle(TStreamTitleEvent h) { FOnStreamTitle.Set(std::move(h)); }
  // A heard live stream lost its connection: the engine connects again under the demuxer
  // while the queued sound plays. Raised, in order with the state changes, only once that
  // sound has run out (with each try's number) and when the stream plays on again.
  void SetOnReconnect(TReconnectEvent h) { FOnReconnect.Set(std::move(h)); }
  // Whether a heard live stream reconnects by itself (true); read as an open begins.
  bool LiveReconnect() const { return FLiveReconnect; }
  void SetLiveReconnect(bool value) { FLiveReconnect = value; }
  // Test seam: raised on the opening thread as the open enters each step, so a test can
  // act at any step that a server cannot hold.
  void SetOnOpenStep(TOpenStepEvent h) { FOnOpenStep.Set(std::move(h)); }

 protected:
  // The open sequence shared by Open (synchronous) and TryOpen.
  bool DoOpen(const std::string& AFileName, uintptr_t AScreenHandle, bool APaused, bool ASynchronous);
  void WaitForPendingOpen();
  // Destruction steps that must run while the derived class is still whole.
  void ShutdownPlayer();
  virtual void DoFileOpen(int64_t ADuration, int AFrameWidth, int AFrameHeight);
  virtual void SetScreenHandle(uintptr_t AHandle) { FScreenHandle = AHandle; }
  virtual void ReleaseDisplay() {}
  void Deliver(const std::function<void()>& fn);
  std::atomic<uintptr_t> FScreenHandle{0};
  TGuarded<TFileOpenEvent> FOnFileOpen;

 private:
  // ---- life cycle ----
  void Fail(const std::string& msg, TLogLevel level = llError);
  void SetPlayState(TPlayState s);
  void DoRepeatAction();
  void ResetPlayInfo();
  void ToggleStreamPause(TStreamState& is);
  // Under FStateLock, while no playback is published.
  void AbortPendingOpenLocked();
  void WaitForStop();
  // False, with nothing started, when one of the player's threads cannot start.
  bool StartPlayback(TPlayback& playback);
  std::shared_ptr<TPlayback> CurrentPlayback() const;
  std::shared_ptr<TPlayback> OpeningPlayback() const;
  void RaiseOpenFailed();
  void EnterOpenStep(TOpenStep step);
  void ReportThreadFailure(const std::string& error, TLogLevel level);
  void JoinHelperThreads();
  static bool PlayerLibrariesReady();
  void InitOptions();
  // The seek of the loop and rewind repeat actions: back to StartTime, or to 0.
  void SeekToStart();

  // ---- the playback of an open ----
  TPlaybackSettings CopySettings();
  TPlaybackHost MakePlaybackHost();
  bool CreatePlayback(const std::string& AFileName, const AVInputFormat* AFormat, bool ASynchronous, bool APaused);
  static void Sleep10msPumping();
  // The end of a successful open, on the opening thread: the input described, then the
  // playback published unless a Stop came meanwhile, and started unless the open waits
  // for it (false: the open failed).
  bool PlaybackOpened(TPlayback& playback, AVFormatContext* ic);
  // The reader's last act: a failed open reported, the file handle given up.
  void ReaderExited(TPlayback& playback, int result, AVFormatContext* ic);
  // Closes the playback and drops the player's references to it.
  void FreePlayback(const std::shared_ptr<TPlayback>& playback);
  void StartFailThread(std::shared_ptr<TPlayback> playback, bool waitForStreamOpened);

  // ---- play thread, positions, deliveries ----
  TPlayThreadHost MakePlayThreadHost();
  void RequestQuit(const TPlayback* playback);
  void UpdatePosition();
  bool PositionHandlerSet() const;
  // Someone acts on each position: a position handler, or a PlayTime to stop at.
  bool PositionWatched() const;
  void DeliverState(TPlayState state);
  void DeliverPosition(int64_t position, int64_t bytes);
  void DeliverStreamTitle(const std::string& title);
  void DeliverReconnect(int attempt);

  // ---- fields ----
  TSinkControls FControls;
  std::atomic<bool> FDisableAudio{false};
  std::atomic<bool> FDisableVideo{false};
  std::atomic<bool> FDisableDisplay{false};
  std::atomic<bool> FTriggerEventInMainThread{true};
  TGuarded<std::string> FAudioDriver;
  TGuarded<std::string> FVideoDriver;
  TGuarded<std::string> FAudioDevice;
  std::atomic<int> FScreenWidth{0};
  std::atomic<int> FScreenHeight{0};
  std::atomic<double> FAspectRatio{0};
  std::atomic<TPlayState> FState{psStop};
  TGuarded<std::string> FLastErrMsg;
  TGuarded<std::string> FFileName;
  std::atomic<TRepeatType> FRepeatType{rtNone};
  std::atomic<int64_t> FPlayTime{kNoPts};
  std::atomic<int64_t> FStartTime{kNoPts};
  std::atomic<int64_t> FPositionInterval{30000};
  std::atomic<bool> FUseAudioPosition{false};
  std::atomic<bool> FCheckIOEOF{true};
  std::atomic<bool> FCheckIOERR{true};
  std::atomic<bool> FNegativeOneAsEOF{true};
  std::atomic<bool> FCheckReadPause{false};
  std::atomic<bool> FDisableAudioFilter{false};
  TGuarded<std::string> FAudioFilters;
  std::atomic<int> FSDLAllowedChangesFlag{SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE};
  std::atomic<bool> FOpenInCallerThread{false};
  std::atomic<Tav_sync_type> FSyncType{stAudio};
  std::atomic<bool> FFindStreamInfo{true};
  std::atomic<int> Finfinite_buffer{-1};
  std::atomic<double> FAudioPitch{1.0};
  std::atomic<double> FPlaybackSpeed{1.0};
  std::atomic<bool> Fgenpts{false};
  std::atomic<bool> Ffast{false};
  std::atomic<int> Flowres{0};
  std::atomic<int> FFilterThreads{0};
  std::atomic<bool> FResetFilterAfterSeeking{false};
  TGuarded<std::string> FAudioCodecName;
  TGuarded<std::string> FAudioSpecifier;
  TGuarded<std::string> FForceFormat;

  TGuarded<TPlayStateEvent> FOnState;
  TGuarded<TNotifyEvent> FOnOpenFailed;
  TGuarded<TPositionEvent> FOnPosition;
  TGuarded<TPosition2Event> FOnPosition2;
  TGuarded<TBeforeFindStreamInfoEvent> FOnBeforeFindStreamInfo;
  TGuarded<TAudioHookEvent> FOnAudioHook;
  TGuarded<TOpenStepEvent> FOnOpenStep;
  TGuarded<TStreamTitleEvent> FOnStreamTitle;
  TGuarded<TReconnectEvent> FOnReconnect;
  std::atomic<bool> FLiveReconnect{true};

  std::mutex FOptionsLock;  // the option holder is used from the caller's and the read thread
  std::unique_ptr<TFFOptions> FOptions;
  std::unique_ptr<TFFDecoder> FDecoder;

  mutable std::mutex FStateLock;  // guards the two playback references
  std::shared_ptr<TPlayback> FPlayback;  // published: playing
  std::shared_ptr<TPlayback> FOpening;   // being opened, and until its reader ends

  std::atomic<bool> FTryOpen{false};
  std::atomic<bool> FLoading{false};
  TWaitEvent FSeekEvent{true};
  TPositionTracker FPositions;

  // Our own threads; each is joined by the player before it is replaced or destroyed.
  // The notifier calls the handlers above, so it goes before them.
  TNotifier FNotifier{TNotifierHost{
      [this](TPlayState state) { DeliverState(state); },
      [this](int64_t position, int64_t bytes) { DeliverPosition(position, bytes); },
      [this](const std::string& title) { DeliverStreamTitle(title); },
      [this](int attempt) { DeliverReconnect(attempt); },
  }};
  // Held at its gate until the file-open notice is out, which comes before psPlay.
  TPlayThread FPlayThread{MakePlayThreadHost()};
  std::mutex FFailThreadsLock;
  std::vector<std::thread> FFailThreads;
  std::atomic<int> FFailThreadsRunning{0};
};
