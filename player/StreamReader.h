// The stream reader stage: the input, the "read_thread" that opens it and feeds the packet
// queue, the interrupt callback that bounds every blocking input call, and the handling of
// ends, failures, seeks and pauses.
//
// Thread map:
// - the opening thread: the constructor, OpenInCallerThread and Start; it fixes the input
//   before any read.
// - the read thread, from Start to its end: OpenInput (unless the caller opened it), the
//   read loop; it owns FInput, FLive, FLastPaused, FEof and the log-once flags. The format context
//   is its alone once the loop runs (a read may reallocate its streams).
// - FFmpeg's interrupt callback, on whichever thread blocks in FFmpeg for this input: reads
//   FLastRead and the abort flag only.
// - the closer (TPlayback::Close): Close, which joins the thread and closes the input.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "medialib/FFBaseComponent.h"
#include "medialib/FFLog.h"
#include "player/Decoder.h"
#include "player/FFHandles.h"
#include "player/InputOpenHook.h"
#include "player/LiveInput.h"
#include "player/PlaybackSettings.h"
#include "player/StreamState.h"

// What the reader asks of the player (all on the read thread, or the caller's for an open
// in its thread).
struct TStreamReaderHost {
  std::function<void(TOpenStep)> openStep;
  std::function<void(const std::string& message, TLogLevel level)> fail;  // the player's last error
  std::function<void(AVFormatContext* ic)> beforeFindStreamInfo;
  // Opens the decoder and the device for stream index of ic: 0, or an FFmpeg error.
  std::function<int(AVFormatContext* ic, int index)> openAudio;
  // The input is open and its audio road too: publish and start the playback. False when
  // a stop came first or the playback cannot start.
  std::function<bool(AVFormatContext* ic)> opened;
  std::function<void()> inputEnded;   // all of it has been heard
  std::function<void()> inputBack;    // data again after an end
  std::function<void(bool ok)> seekServed;
  std::function<void(std::string title)> streamTitle;
  // A heard live stream lost its connection and the queued sound has run out: try n of the
  // reconnect is under way. Then, once the stream plays on, reconnected.
  std::function<void(int attempt)> reconnecting;
  std::function<void()> reconnected;
  // The reader's last act: result 0 after a read loop, or the failed open's error.
  std::function<void(int result, AVFormatContext* ic)> exited;
};

class TStreamReader {
 public:
  TStreamReader(TStreamState& state, const TDecoder& decoder, const TPlaybackSettings& settings,
                const TFFBaseComponent& owner, TStreamReaderHost host)
      : FState(state), FDecoder(decoder), FSettings(settings), FOwner(owner), FHost(std::move(host)) {}
  ~TStreamReader() { Close(); }
  TStreamReader(const TStreamReader&) = delete;
  TStreamReader& operator=(const TStreamReader&) = delete;

  // The open on the caller's thread (OpenInCallerThread): 0 or the error, which the caller
  // reports through Exit as the read thread would.
  int OpenHere(const AVInputFormat* format);
  void Exit(int result);
  // Starts the read thread, which keeps keepAlive until its end; it opens the input with
  // format unless OpenHere did. False with the system's text in error.
  bool Start(const AVInputFormat* format, bool inputOpened, std::shared_ptr<void> keepAlive, std::string& error);
  // Any thread: blocking input calls give up, the loop ends.
  void Cancel();
  // Joins the thread (running the main thread's deliveries meanwhile) and closes the input.
  void Close();
  // The thread, when the caller is it: the player joins it later.
  std::thread TakeOwnThread();

 private:
  int OpenInput(const AVInputFormat* format);
  void ReadLoop();
  void ServeSeek();
  bool HasEnoughPackets(AVStream* st, int streamIndex, TPacketQueue& q) const;
  bool QueueFull() const;
  int OpenLiveInput(AVFormatContext* ic, AVDictionary** options, const AVInputFormat*& format);
  TLiveInputHost LiveInputHost();
  static int InterruptCallback(void* ctx);
  int Interrupt();

  TStreamState& FState;
  const TDecoder& FDecoder;
  const TPlaybackSettings& FSettings;
  const TFFBaseComponent& FOwner;
  const TStreamReaderHost FHost;

  std::optional<TInputOpenHook> FOpenHook;  // before the input, which it must outlive
  std::unique_ptr<TLiveInput> FLive;        // the input reads through it: it goes after
  TInputPtr FInput;
  std::atomic<AVFormatContext*> FInputView{nullptr};
  AVStream* FAudioStream = nullptr;  // the stream the audio road plays
  int FInfiniteBuffer = -1;
  bool FRealtime = false;
  bool FEof = false;
  bool FLastPaused = false;
  bool FIOEOFLogged = false;
  bool FIOERRLogged = false;
  std::atomic<int64_t> FLastRead{kNoReadPending};
  std::atomic<bool> FDone{false};  // the read thread's last act
  // Last: joined first, before the input it reads goes.
  std::thread FThread;
};
