// One open stream's life: the settings it was opened with, what its stages share, and the
// stages themselves (reader, decoder, sink), each reaching the player through its host.
//
// Thread map:
// - the opening thread: the constructor and OpenInCallerThread/Start.
// - the stages' threads: see StreamReader.h, AudioDecoder.h and AudioSink.h; the audio
//   road is opened from the reader's open (OpenAudio), before the playback is published.
// - any thread: Abort, State(); Close runs once, under FCloseLock, whichever closer comes
//   first (the play thread on a quit, a stop that gave up waiting, a failed open).
//
// The members are declared in the order that tears them down, last first: the read thread
// ends and the input closes, then the device stops calling back, then the decoder's thread
// ends, and only then go the queues and clocks they all used.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "player/AudioDecoder.h"
#include "player/AudioSink.h"
#include "player/PlaybackSettings.h"
#include "player/StreamReader.h"
#include "player/StreamState.h"

class TPlayback;

// What a playback asks of the player: the stages' hosts, less what the playback answers
// itself (the reader's openAudio), and the two calls that concern the playback as a whole.
struct TPlaybackHost {
  TStreamReaderHost reader;
  TAudioDecoderHost decoder;
  TAudioSinkHost sink;
  // The read thread (or the caller's): the input and its audio road are open.
  std::function<bool(TPlayback& playback, AVFormatContext* ic)> opened;
  // The reader's last act: 0 after its loop, or the failed open's error.
  std::function<void(TPlayback& playback, int result, AVFormatContext* ic)> exited;
};

class TPlayback : public std::enable_shared_from_this<TPlayback> {
 public:
  TPlayback(std::string fileName, std::string ffmpegName, TPlaybackSettings settings, bool waitForStreamOpened,
            bool paused, const TSinkControls& controls, const TFFBaseComponent& owner, TPlaybackHost host);
  ~TPlayback() { Close(); }
  TPlayback(const TPlayback&) = delete;
  TPlayback& operator=(const TPlayback&) = delete;

  // 0, or -12 when the frame queue cannot be made (the playback is then unusable).
  int Init();
  // Opens the input on this thread (OpenInCallerThread); a failure is reported as the read
  // thread reports one.
  int OpenInCallerThread(const AVInputFormat* format);
  // Starts the read thread; false with the system's text in error.
  bool StartReading(const AVInputFormat* format, bool inputOpened, std::string& error);

  TStreamState& State() { return FState; }
  const TPlaybackSettings& Settings() const { return FSettings; }
  // Any thread: the open or the reading gives up at once.
  void Abort() { FReader.Cancel(); }
  // Tears everything down in the order of the members; once.
  void Close();
  // Held by a closer; the fail report tries it to learn whether a close is under way.
  std::mutex& CloseLock() { return FCloseLock; }
  // The read thread, when the caller is it (StreamReader.h).
  std::thread TakeReaderThread() { return FReader.TakeOwnThread(); }

 private:
  int OpenAudio(AVFormatContext* ic, int index);
  TStreamReaderHost ReaderHost(TPlaybackHost& host);

  std::mutex FCloseLock;
  bool FClosed = false;
  const TPlaybackSettings FSettings;
  TStreamState FState;
  TAudioDecoder FDecoder;
  TAudioSink FSink;
  TStreamReader FReader;
};
