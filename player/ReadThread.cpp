// The stream state's life: creation, the read thread that opens the input and feeds the
// packet queues, the interrupt callback that bounds every blocking input call, and close.
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <thread>

#include "medialib/FFDecode.h"
#include "medialib/FFLoad.h"
#include "medialib/FFOptions.h"
#include "medialib/ErrorText.h"
#include "medialib/FFmpegNames.h"
#include "medialib/MainThreadDispatcher.h"
#include "medialib/Terminating.h"
#include "player/FFBasePlay.h"
#include "player/LiveFormatChoice.h"
#include "player/ReadRetry.h"
#include "player/StreamTitleWatch.h"
#include "player/ThreadJoin.h"
#include "player/ThreadStart.h"
#include "player/VariantChoice.h"

namespace {
constexpr int kMaxQueueSize = 15 * 1024 * 1024;
// The fields holding the address: 1024 UTF-16 units, 1024 bytes converted, zero included.
constexpr size_t kFileNameUnits = 1024;

size_t Utf16Units(const std::string& utf8) {
  size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;  // outside the basic plane: a surrogate pair
  }
  return units;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

void ClearIOFlags(AVFormatContext* ic) {
  if (ic->pb) {
    ic->pb->eof_reached = 0;
    ic->pb->error = 0;
  }
}
}  // namespace

// ---- creation ----

bool TFFBasePlayer::CreateStreamState(const std::string& AFileName, const AVInputFormat* AFormat,
                                      bool ASynchronous, bool APaused) {
  if (auto old = CurrentState()) FreeStreamState(old);

  std::shared_ptr<TVideoState> is;
  try {
    is = std::make_shared<TVideoState>();
  } catch (const std::bad_alloc&) {
    Fail("av_mallocz() failed.");
    RaiseOpenFailed();
    return false;
  }
  is->Owner = this;
  {
    std::lock_guard lock(FStateLock);
    FVideoStateCB = is;
  }
  if (APaused) {
    is->paused = true;
  }

  const std::optional<std::string> converted = NameToFFmpeg(AFileName);
  if (Utf16Units(AFileName) >= kFileNameUnits || !converted || converted->size() >= kFileNameUnits) {
    Fail(ErrorText("", AVERROR(ENAMETOOLONG)));
    FreeStreamState(is);
    RaiseOpenFailed();
    return false;
  }
  is->filename = AFileName;
  is->afilename = *converted;
  is->iformat = AFormat;

  if (is->sampq.Init(&is->audioq, 9, true) < 0) {
    Fail("av_frame_alloc() failed.");
    FreeStreamState(is);
    RaiseOpenFailed();
    return false;
  }
  is->audclk.Init(is->audioq.SerialRef());
  is->extclk.Init(nullptr);
  is->audio_clock_serial = -1;
  is->av_sync_type = FSyncType;
  is->wait_for_stream_opened = ASynchronous;
  is->open_in_caller_thread = FOpenInCallerThread;

  if (is->open_in_caller_thread) {
    const int result = OpenInput(*is);
    if (result < 0) {
      // Reported the same way as a failure on the read thread.
      ReadThreadExit(is, result);
      if (ASynchronous) FreeStreamState(is);
      return false;
    }
  }

  std::string threadError;
  if (!StartThread(is->read_tid, "read_thread", [this, is] { ReadThreadBody(is); }, threadError)) {
    ReportThreadFailure(threadError, llFatal);
    FreeStreamState(is);
    RaiseOpenFailed();
    return false;
  }
  if (!ASynchronous) return true;

  // The read thread publishes the stream state itself (CompleteOpen).
  while (is->FileOpened == 0) Sleep10msPumping();
  if (is->FileOpened > 0) return true;
  while (is->FileOpened == -1) Sleep10msPumping();
  FreeStreamState(is);
  return false;
}

void TFFBasePlayer::Sleep10msPumping() {
  if (IsMainThread()) ProcessPendingMessages();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// ---- the read thread ----

void TFFBasePlayer::ReadThreadBody(std::shared_ptr<TVideoState> is) {
  int result = 0;
  if (!is->open_in_caller_thread) result = OpenInput(*is);
  if (result >= 0) {
    ReadLoop(*is);
    FLastRead = kNoReadPending;
    result = 0;
  }
  ReadThreadExit(is, result);
  // SDL keeps per-thread data (its error text) for threads it did not create.
  fn::SDL_TLSCleanup();
  is->read_done = true;
}

void TFFBasePlayer::ReadThreadExit(const std::shared_ptr<TVideoState>& is, int result) {
  if (is->FileOpened != 1) is->FileOpened = -1;
  FLastRead = kNoReadPending;
  if (AVFormatContext* ic = is->ic) ic->interrupt_callback = AVIOInterruptCB{nullptr, nullptr};
  {
    std::lock_guard lock(FStateLock);
    if (FVideoStateCB == is) FVideoStateCB.reset();
  }
  if (is->ic && FDecoder->FileHandle() == is->ic) {
    try {
      FDecoder->SetFileHandle(nullptr);
    } catch (const ELibraryNotLoaded& e) {
      GlobalLogger().Log(this, llError, e.what());
    }
  }
  if (result != 0) {
    RequestQuit(is.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (is->FileOpened == -1) {
    is->FileOpened = -2;
    StartFailThread(is, is->wait_for_stream_opened);
  }
}

void TFFBasePlayer::StartFailThread(std::shared_ptr<TVideoState> is, bool waitForStreamOpened) {
  const auto report = [this](std::shared_ptr<TVideoState> state, bool free) {
    if (free) FreeStreamState(state);
    state.reset();
    Deliver([this] {
      RaiseOpenFailed();
      FTryOpen = false;
    });
  };
  std::string error;
  {
    std::lock_guard lock(FFailThreadsLock);
    std::thread reporter;
    ++FFailThreadsRunning;
    if (StartThread(
            reporter, "TFailThread",
            [this, report, is, waitForStreamOpened] {
              report(is, !waitForStreamOpened);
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
    std::unique_lock closing(is->close_lock, std::try_to_lock);
    free = closing.owns_lock();
    if (free && is->read_tid.get_id() == std::this_thread::get_id()) {
      std::lock_guard lock(FFailThreadsLock);
      FFailThreads.push_back(std::move(is->read_tid));
    }
  }
  report(std::move(is), free);
}

void TFFBasePlayer::ReportStreamTitle(std::string title) {
  // Nobody listening: the ring keeps its room for the state changes.
  if (!FOnStreamTitle.Assigned()) return;
  FNotifier.PushStreamTitle(std::move(title));
}

// ---- opening the input ----

int TFFBasePlayer::OpenInput(TVideoState& is) {
  is.eof = false;
  AVFormatContext* raw = fn::avformat_alloc_context();
  if (!raw) {
    GlobalLogger().Log(this, llFatal, "Could not allocate context.");
    return AVERROR(ENOMEM);
  }
  raw->interrupt_callback = AVIOInterruptCB{InterruptCallback, this};

  TDictHolder formatOpts;
  {
    std::lock_guard lock(FOptionsLock);
    fn::av_dict_copy(formatOpts.Addr(), FOptions->format_opts(), 0);
  }
  bool scanAllPmtsSet = false;
  if (!fn::av_dict_get(formatOpts.Get(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE)) {
    fn::av_dict_set(formatOpts.Addr(), "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    scanAllPmtsSet = true;
  }
  // Ask for the stream's titles (FFmpeg does by default; a station's title must not hang on
  // that default). The http protocol takes the option; other inputs have no use for it.
  const bool askIcy = (StartsWith(is.afilename, "http:") || StartsWith(is.afilename, "https:")) &&
                      !fn::av_dict_get(formatOpts.Get(), "icy", nullptr, AV_DICT_MATCH_CASE);
  if (askIcy) fn::av_dict_set(formatOpts.Addr(), "icy", "1", 0);

  FLastRead = fn::av_gettime_relative();
  std::optional<TLiveFormatChoice> formatChoice;
  if (!is.iformat) formatChoice.emplace(raw);
  SetOpenInProgress(true);
  int err = fn::avformat_open_input(&raw, is.afilename.c_str(), is.iformat, formatOpts.Addr());
  SetOpenInProgress(false);
  if (err < 0) {
    // avformat_open_input has freed the context.
    Fail(ErrorText(is.filename, err));
    return err;
  }
  if (formatChoice) formatChoice->Release(raw);
  TInputPtr input(raw);
  if (is.abort_request) return -1;

  if (scanAllPmtsSet) fn::av_dict_set(formatOpts.Addr(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
  if (askIcy) fn::av_dict_set(formatOpts.Addr(), "icy", nullptr, AV_DICT_MATCH_CASE);
  for (const AVDictionaryEntry* t = nullptr;
       (t = fn::av_dict_get(formatOpts.Get(), "", t, AV_DICT_IGNORE_SUFFIX));)
    GlobalLogger().LogFmt(this, llError, "Option %s not found, ignored.", t->key);

  AVFormatContext* ic = input.get();
  is.ic_owner = std::move(input);
  is.ic = ic;
  if (Fgenpts) ic->flags |= AVFMT_FLAG_GENPTS;
  fn::av_format_inject_global_side_data(ic);

  if (FFindStreamInfo) {
    EnterOpenStep(osProbe);
    FLastRead = fn::av_gettime_relative();
    TStreamOptions streamOpts;
    {
      std::lock_guard lock(FOptionsLock);
      StreamInfoOptions(ic, FOptions->codec_opts(), streamOpts);
    }
    if (auto handler = FOnBeforeFindStreamInfo.Get())
      Deliver([&] { handler(this, ic); });
    FLastRead = fn::av_gettime_relative();
    err = fn::avformat_find_stream_info(ic, streamOpts.data());
    if (err < 0) {
      Fail(is.filename + ": could not find codec parameters");
      return err;
    }
    if (is.abort_request) return -1;
  }
  ClearIOFlags(ic);

  const char* formatName = ic->iformat ? ic->iformat->name : "";
  is.IsImage2 = std::strcmp(formatName, "image2") == 0;
  is.IsDevice = std::strcmp(formatName, "vfwcap") == 0 || std::strcmp(formatName, "vfwcapture") == 0 ||
                std::strcmp(formatName, "dshow") == 0;
  if (ic->start_time != AV_NOPTS_VALUE) is.StartTime = ic->start_time;
  is.FileDuration = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;

  const int64_t startTime = FStartTime;
  if (startTime != kNoPts) {
    int64_t timestamp = startTime;
    if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
    FLastRead = fn::av_gettime_relative();
    if (fn::avformat_seek_file(ic, -1, INT64_MIN, timestamp, INT64_MAX, 0) < 0)
      GlobalLogger().LogFmt(this, llWarning, "%s: could not seek to position %0.3f", is.filename.c_str(),
                            static_cast<double>(timestamp) / AV_TIME_BASE);
  }
  is.realtime = IsRealtime(ic);
  fn::av_dump_format(ic, 0, is.afilename.c_str(), 0);

  EnterOpenStep(osSelectStreams);
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
  int wantedAudio = -1;
  const std::string audioSpecifier = FAudioSpecifier.Get();
  if (!audioSpecifier.empty()) {
    for (unsigned i = 0; i < ic->nb_streams && wantedAudio < 0; ++i) {
      AVStream* st = ic->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
          fn::avformat_match_stream_specifier(ic, st, audioSpecifier.c_str()) > 0)
        wantedAudio = static_cast<int>(i);
    }
    if (wantedAudio < 0) {
      GlobalLogger().LogFmt(this, llError, "Stream specifier %s does not match any %s stream",
                            audioSpecifier.c_str(), fn::av_get_media_type_string(AVMEDIA_TYPE_AUDIO));
      wantedAudio = INT_MAX;
    }
  }
  // A master playlist: the variant of the highest bandwidth, unless a stream was asked for.
  if (wantedAudio < 0) wantedAudio = BestVariantAudioStream(ic);
  int videoIndex = -1;
  if (!FDisableVideo) videoIndex = fn::av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audioIndex = -1;
  if (!FDisableAudio)
    audioIndex = fn::av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, wantedAudio, videoIndex, nullptr, 0);

  if (audioIndex >= 0) OpenStreamComponent(is, audioIndex);

  if (is.audio_stream >= 0) {
    if (Finfinite_buffer < 0 && is.realtime) Finfinite_buffer = 1;
    if (!CompleteOpen(is)) return -1;
    if (!is.wait_for_stream_opened && !StartPlayback(is)) {
      WithdrawOpen(is);
      return -1;
    }
    return 0;
  }

  const bool noAudio = FDisableAudio, noVideo = FDisableVideo, noDisplay = FDisableDisplay;
  if (noAudio && (noVideo || noDisplay))
    Fail("There is not any stream to play while audio and video/display disabled at the same time.", llFatal);
  else if (noAudio)
    Fail("There is no video stream to play while audio disabled.", llFatal);
  else if (noDisplay)
    Fail("There is no audio stream to play while display disabled.", llFatal);
  else if (noVideo)
    Fail("There is no audio stream to play while video disabled.", llFatal);
  else
    Fail("Failed to open file \"" + is.filename + "\" or configure filtergraph", llFatal);
  return -1;
}

bool TFFBasePlayer::CompleteOpen(TVideoState& is) {
  // Described here, before the read loop starts: from then on the format context is the
  // read thread's alone (a read may reallocate its streams).
  try {
    FDecoder->SetFileHandle(is.ic);
  } catch (const ELibraryNotLoaded& e) {
    GlobalLogger().Log(this, llError, e.what());
  }
  std::lock_guard lock(FStateLock);
  // Stop sets abort_request under this lock while nothing is published.
  if (is.abort_request || FVideoStateCB.get() != &is) return false;
  is.FileOpened = 1;
  FVideoState = FVideoStateCB;
  return true;
}

void TFFBasePlayer::WithdrawOpen(TVideoState& is) {
  std::lock_guard lock(FStateLock);
  if (FVideoState.get() == &is) FVideoState.reset();
  is.FileOpened = -1;
}

bool TFFBasePlayer::IsRealtime(const AVFormatContext* s) {
  const char* name = s->iformat ? s->iformat->name : "";
  if (!std::strcmp(name, "rtp") || !std::strcmp(name, "rtsp") || !std::strcmp(name, "sdp")) return true;
  return s->pb && s->url && (!std::strncmp(s->url, "rtp:", 4) || !std::strncmp(s->url, "udp:", 4));
}

// ---- the read loop ----

bool TFFBasePlayer::HasEnoughPackets(AVStream* st, int streamIndex, TPacketQueue& q) const {
  return streamIndex < 0 || q.Aborted() || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
         q.HasEnough(st->time_base);
}

void TFFBasePlayer::ReadLoop(TVideoState& is) {
  AVFormatContext* ic = is.ic;
  TPacketPtr pkt(fn::av_packet_alloc());
  if (!pkt) {
    GlobalLogger().Log(this, llFatal, "Could not allocate packet.");
    return;
  }
  const auto waitForDecoders = [&is](std::chrono::milliseconds timeout) {
    if (!is.abort_request) is.continue_read_thread.TakeFor(timeout);
  };
  const auto waitForRoom = [&is] {
    if (!is.abort_request) is.continue_read_thread.Take();
  };
  const char* formatName = ic->iformat ? ic->iformat->name : "";
  const bool notReadWhilePaused =
      !std::strcmp(formatName, "rtsp") || (ic->pb && StartsWith(is.afilename, "mmsh:"));
  TStreamTitleWatch titles(ic);
  EnterOpenStep(osReadLoop);
  TReadRetry retry;

  while (!is.abort_request) {
    if (is.paused != is.last_paused) {
      is.last_paused = is.paused;
      if (is.last_paused)
        fn::av_read_pause(ic);
      else
        fn::av_read_play(ic);
    }
    if (is.paused && notReadWhilePaused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (is.seek_req) {
      ServeSeek(is);
      retry.Succeeded();
    }

    AVStream* audioSt = is.audio_st;
    if (Finfinite_buffer < 1 &&
        (is.audioq.Size() > kMaxQueueSize || HasEnoughPackets(audioSt, is.audio_stream, is.audioq))) {
      // Full: the decoder wakes us once its queue falls below enough, and a stop, a seek
      // or a pause at once, so there is nothing to poll for.
      waitForRoom();
      continue;
    }

    if (!is.paused && !is.IsDevice && !is.EndEventDone &&
        (is.audio_stream < 0 ||
         (is.auddec.finished == is.audioq.Serial() && is.sampq.Remaining() == 0))) {
      is.EndEventDone = true;
      SetPlayState(psEnd);
      if (FRepeatType != rtEnd) DoRepeatAction();
    }

    // After an end or a failure the input waits its turn. A stop, a seek or a pause wakes
    // the loop at once; while the sound of an ended input still plays, so does every 10 ms,
    // so that the end is reported when it is heard.
    if (const std::chrono::milliseconds wait = retry.Remaining(TReadRetry::TClock::now()); wait.count() > 0) {
      const bool draining = is.eof && !is.EndEventDone;
      waitForDecoders(draining ? std::min(wait, std::chrono::milliseconds(10)) : wait);
      continue;
    }

    is.Reading = true;
    FLastRead = fn::av_gettime_relative();
    const int ret = fn::av_read_frame(ic, pkt.get());
    is.Reading = false;
    if (is.abort_request) {
      fn::av_packet_unref(pkt.get());
      break;
    }

    if (ret < 0) {
      bool endOfStream = false;
      bool tryAgainSoon = false;
      if (ret == AVERROR_EOF || ret == AVERROR(EPIPE)) {
        endOfStream = true;
      } else if (ret == AVERROR(EAGAIN) || (ic->pb && ic->pb->error == AVERROR(EAGAIN))) {
        tryAgainSoon = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ClearIOFlags(ic);
      } else if (ic->pb && fn::avio_feof(ic->pb)) {
        if (FCheckIOEOF)
          endOfStream = true;
        else
          ClearIOFlags(ic);
      } else {
        if (!is.IsImage2 && !is.IOERRLog) {
          is.IOERRLog = true;
          GlobalLogger().Log(this, llError, ErrorText("error while reading file " + is.filename, ret));
        }
        if (ret == -1 && FNegativeOneAsEOF) endOfStream = true;
        // Failing with nothing left to decode (a live playlist whose server is gone, a read
        // that timed out) is the end of what can be heard: reported as an end of file is,
        // and undone as soon as the input brings data again.
        else if (is.audio_stream >= 0 && is.audioq.NbPackets() == 0) endOfStream = true;
      }
      if (endOfStream) {
        if (!is.eof) {
          if (is.audio_stream >= 0) is.audioq.PutNull(is.audio_stream);
          is.eof = true;
        }
        if (is.audio_stream >= 0 && is.audioq.NbPackets() == 0) {
          is.audioq.SetEof();
          is.sampq.Signal();
        }
        if (!is.IsImage2 && !is.IOEOFLog) {
          is.IOEOFLog = true;
          GlobalLogger().LogFmt(this, llInfo, "reach end of file: %s", is.filename.c_str());
        }
        if (ic->pb) ic->pb->error = 0;
      }
      if (ic->pb && ic->pb->error) {
        if (FCheckIOERR) break;
        ClearIOFlags(ic);
      }
      if (tryAgainSoon)
        waitForDecoders(std::chrono::milliseconds(10));
      else
        retry.Failed(TReadRetry::TClock::now());
      continue;
    }

    is.eof = false;
    retry.Succeeded();
    // An input that comes back after its end (a live playlist whose server returns) is heard
    // again, and the state says so.
    if (is.EndEventDone) {
      is.EndEventDone = false;
      // The decoder finished with the end's null packet; a new serial starts it afresh, or
      // the first moment its frame queue ran empty would read as the end once more.
      if (is.audio_stream >= 0) is.audioq.Put(FlushPacket());
      SetPlayState(psPlay);
    }
    if (std::optional<std::string> title = titles.Take(*pkt)) ReportStreamTitle(std::move(*title));
    if (pkt->pos >= 0) is.last_read_pos = pkt->pos;
    if (pkt->stream_index == is.audio_stream)
      is.audioq.Put(pkt.get());
    else
      fn::av_packet_unref(pkt.get());
  }
}

void TFFBasePlayer::SeekToStart() {
  auto is = CurrentState();
  if (!is) return;
  const int64_t start = FStartTime;
  is->seek_pos = start != kNoPts ? start : 0;
  is->seek_flags = start != kNoPts ? 0 : AVSEEK_FLAG_BACKWARD;
  FSeekEvent.Reset();
  is->seek_req = true;
  is->continue_read_thread.Set();
}

void TFFBasePlayer::ServeSeek(TVideoState& is) {
  AVFormatContext* ic = is.ic;
  int64_t target = is.seek_pos;
  if (ic->start_time != AV_NOPTS_VALUE) target += ic->start_time;
  const int flags = is.seek_flags;
  FLastRead = fn::av_gettime_relative();
  int ret = fn::avformat_seek_file(ic, -1, INT64_MIN, target, INT64_MAX, flags);
  if (ret < 0) ret = fn::avformat_seek_file(ic, -1, INT64_MIN, target, INT64_MAX, flags ^ AVSEEK_FLAG_BACKWARD);
  if (ret < 0) {
    GlobalLogger().LogFmt(this, llError, "%s: error while seeking", is.filename.c_str());
  } else {
    if (is.audio_stream >= 0) {
      is.audioq.Flush();
      is.audioq.Put(FlushPacket());
    }
    is.extclk.Set(static_cast<double>(is.seek_pos) / AV_TIME_BASE, 0);
    is.eof = false;
    is.EndEventDone = false;
    if (FState == psEnd) SetPlayState(psPlay);
  }
  is.seek_req = false;
  FSeekEvent.Set();
}

// ---- the interrupt callback ----

int TFFBasePlayer::InterruptCallback(void* ctx) { return static_cast<TFFBasePlayer*>(ctx)->Interrupt(); }

int TFFBasePlayer::Interrupt() {
  if (Terminating()) return 1;
  if (auto cb = OpeningState(); cb && cb->abort_request) {
    GlobalLogger().Log(this, llInfo, "connecting/reading broken");
    return 1;
  }
  const int64_t lastRead = FLastRead;
  const int timeout = ReadTimeout();
  if (lastRead == kNoReadPending || timeout <= 0) return 0;
  if (fn::av_gettime_relative() - lastRead <= static_cast<int64_t>(timeout) * 1000) return 0;
  GlobalLogger().Log(this, llInfo, lastRead != 0 ? "connecting/reading timeout" : "connecting/reading canceled");
  return 1;
}

// ---- closing ----

void TFFBasePlayer::CloseStreamState(TVideoState& is) {
  std::lock_guard lock(is.close_lock);
  if (is.closed) return;
  is.abort_request = true;
  is.continue_read_thread.Set();
  JoinPumping(is.read_tid, is.read_done);
  if (is.audio_stream >= 0) CloseStreamComponent(is, is.audio_stream);
  is.ic = nullptr;
  is.ic_owner.reset();
  is.audioq.Abort();
  is.audioq.Flush();
  is.closed = true;
}

void TFFBasePlayer::FreeStreamState(const std::shared_ptr<TVideoState>& is) {
  if (!is) return;
  CloseStreamState(*is);
  std::lock_guard lock(FStateLock);
  if (FVideoState == is) FVideoState.reset();
  if (FVideoStateCB == is) FVideoStateCB.reset();
}
