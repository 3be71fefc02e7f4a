#include "player/StreamReader.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <thread>

#include "medialib/ErrorText.h"
#include "medialib/FFLoad.h"
#include "medialib/FFOptions.h"
#include "medialib/Terminating.h"
#include "player/InputOpenHook.h"
#include "player/LiveFormatChoice.h"
#include "player/ReadRetry.h"
#include "player/StreamTitleWatch.h"
#include "player/ThreadJoin.h"
#include "player/ThreadStart.h"
#include "player/VariantChoice.h"

namespace {
constexpr int kMaxQueueSize = 15 * 1024 * 1024;
// A live stream is read ahead as far as the server's burst allows, up to this: the queue is
// what bridges a reconnect.
constexpr double kLiveReadAheadSeconds = 10.0;

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

void ClearIOFlags(AVFormatContext* ic) {
  if (ic->pb) {
    ic->pb->eof_reached = 0;
    ic->pb->error = 0;
  }
}

// A playlist is left to the demuxer, which opens its own connections.
bool NamesPlaylist(const std::string& url) {
  const std::string path = url.substr(0, url.find_first_of("?#"));
  return path.find(".m3u8") != std::string::npos || path.find(".m3u") != std::string::npos;
}

bool IsRealtime(const AVFormatContext* s) {
  const char* name = s->iformat ? s->iformat->name : "";
  if (!std::strcmp(name, "rtp") || !std::strcmp(name, "rtsp") || !std::strcmp(name, "sdp")) return true;
  return s->pb && s->url && (!std::strncmp(s->url, "rtp:", 4) || !std::strncmp(s->url, "udp:", 4));
}
}  // namespace

// ---- the thread ----

int TStreamReader::OpenHere(const AVInputFormat* format) { return OpenInput(format); }

bool TStreamReader::Start(const AVInputFormat* format, bool inputOpened, std::shared_ptr<void> keepAlive,
                          std::string& error) {
  return StartThread(
      FThread, "read_thread",
      [this, format, inputOpened, keepAlive = std::move(keepAlive)]() mutable {
        int result = 0;
        if (!inputOpened) result = OpenInput(format);
        if (result >= 0) {
          ReadLoop();
          FLastRead = kNoReadPending;
          result = 0;
        }
        Exit(result);
        // SDL keeps per-thread data (its error text) for threads it did not create.
        fn::SDL_TLSCleanup();
        FDone = true;
        // The last reference may be this one: the playback then goes here, and the thread
        // with it (detached, as it cannot join itself).
        keepAlive.reset();
      },
      error);
}

void TStreamReader::Exit(int result) {
  if (FState.FileOpened != 1) FState.FileOpened = -1;
  FLastRead = kNoReadPending;
  AVFormatContext* ic = FInputView;
  if (ic) ic->interrupt_callback = AVIOInterruptCB{nullptr, nullptr};
  FHost.exited(result, ic);
}

void TStreamReader::Cancel() {
  FLastRead = 0;
  FState.abort_request = true;
  FState.continue_read_thread.Set();
}

void TStreamReader::Close() {
  Cancel();
  JoinPumping(FThread, FDone);
  FInputView = nullptr;
  FInput.reset();
  FLive.reset();
}

std::thread TStreamReader::TakeOwnThread() {
  if (FThread.get_id() != std::this_thread::get_id()) return {};
  return std::move(FThread);
}

// ---- opening the input ----

int TStreamReader::OpenInput(const AVInputFormat* format) {
  FEof = false;
  AVFormatContext* raw = fn::avformat_alloc_context();
  if (!raw) {
    GlobalLogger().Log(&FOwner, llFatal, "Could not allocate context.");
    return AVERROR(ENOMEM);
  }
  raw->interrupt_callback = AVIOInterruptCB{InterruptCallback, this};

  TDictHolder formatOpts;
  fn::av_dict_copy(formatOpts.Addr(), FSettings.formatOpts.Get(), 0);
  bool scanAllPmtsSet = false;
  if (!fn::av_dict_get(formatOpts.Get(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE)) {
    fn::av_dict_set(formatOpts.Addr(), "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    scanAllPmtsSet = true;
  }
  // Ask for the stream's titles (FFmpeg does by default; a station's title must not hang on
  // that default). The http protocol takes the option; other inputs have no use for it.
  const bool askIcy = (StartsWith(FState.afilename, "http:") || StartsWith(FState.afilename, "https:")) &&
                      !fn::av_dict_get(formatOpts.Get(), "icy", nullptr, AV_DICT_MATCH_CASE);
  if (askIcy) fn::av_dict_set(formatOpts.Addr(), "icy", "1", 0);

  FLastRead = fn::av_gettime_relative();
  SetOpenInProgress(true);
  int err = 0;
  if (!format && askIcy && !NamesPlaylist(FState.afilename)) err = OpenLiveInput(raw, formatOpts.Addr(), format);
  if (err >= 0) {
    FOpenHook.emplace(raw, !format && !FLive);
    err = fn::avformat_open_input(&raw, FState.afilename.c_str(), format, formatOpts.Addr());
  } else {
    fn::avformat_free_context(raw);
  }
  SetOpenInProgress(false);
  if (err < 0) {
    // avformat_open_input has freed the context.
    FHost.fail(ErrorText(FState.filename, err), llError);
    return err;
  }
  TInputPtr input(raw);
  if (FState.abort_request) return -1;

  if (scanAllPmtsSet) fn::av_dict_set(formatOpts.Addr(), "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
  if (askIcy) fn::av_dict_set(formatOpts.Addr(), "icy", nullptr, AV_DICT_MATCH_CASE);
  for (const AVDictionaryEntry* t = nullptr;
       (t = fn::av_dict_get(formatOpts.Get(), "", t, AV_DICT_IGNORE_SUFFIX));)
    GlobalLogger().LogFmt(&FOwner, llError, "Option %s not found, ignored.", t->key);

  AVFormatContext* ic = input.get();
  FInput = std::move(input);
  FInputView = ic;
  if (FSettings.genpts) ic->flags |= AVFMT_FLAG_GENPTS;
  fn::av_format_inject_global_side_data(ic);

  if (FSettings.findStreamInfo) {
    FHost.openStep(osProbe);
    FLastRead = fn::av_gettime_relative();
    TStreamOptions streamOpts;
    StreamInfoOptions(ic, FSettings.codecOpts.Get(), streamOpts);
    FHost.beforeFindStreamInfo(ic);
    FLastRead = fn::av_gettime_relative();
    err = fn::avformat_find_stream_info(ic, streamOpts.data());
    if (err < 0) {
      FHost.fail(FState.filename + ": could not find codec parameters", llError);
      return err;
    }
    if (FState.abort_request) return -1;
  }
  ClearIOFlags(ic);

  const char* formatName = ic->iformat ? ic->iformat->name : "";
  FState.IsImage2 = std::strcmp(formatName, "image2") == 0;
  FState.IsDevice = std::strcmp(formatName, "vfwcap") == 0 || std::strcmp(formatName, "vfwcapture") == 0 ||
                std::strcmp(formatName, "dshow") == 0;
  if (ic->start_time != AV_NOPTS_VALUE) FState.StartTime = ic->start_time;
  FState.FileDuration = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;

  const int64_t startTime = FSettings.startTime;
  if (startTime != kNoPts) {
    int64_t timestamp = startTime;
    if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
    FLastRead = fn::av_gettime_relative();
    if (fn::avformat_seek_file(ic, -1, INT64_MIN, timestamp, INT64_MAX, 0) < 0)
      GlobalLogger().LogFmt(&FOwner, llWarning, "%s: could not seek to position %0.3f", FState.filename.c_str(),
                            static_cast<double>(timestamp) / AV_TIME_BASE);
  }
  FRealtime = IsRealtime(ic);
  fn::av_dump_format(ic, 0, FState.afilename.c_str(), 0);

  FHost.openStep(osSelectStreams);
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
  int wantedAudio = -1;
  const std::string& audioSpecifier = FSettings.audioSpecifier;
  if (!audioSpecifier.empty()) {
    for (unsigned i = 0; i < ic->nb_streams && wantedAudio < 0; ++i) {
      AVStream* st = ic->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
          fn::avformat_match_stream_specifier(ic, st, audioSpecifier.c_str()) > 0)
        wantedAudio = static_cast<int>(i);
    }
    if (wantedAudio < 0) {
      GlobalLogger().LogFmt(&FOwner, llError, "Stream specifier %s does not match any %s stream",
                            audioSpecifier.c_str(), fn::av_get_media_type_string(AVMEDIA_TYPE_AUDIO));
      wantedAudio = INT_MAX;
    }
  }
  // A master playlist: the variant of the highest bandwidth, unless a stream was asked for.
  if (wantedAudio < 0) wantedAudio = BestVariantAudioStream(ic);
  int videoIndex = -1;
  if (!FSettings.disableVideo) videoIndex = fn::av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int audioIndex = -1;
  if (!FSettings.disableAudio)
    audioIndex = fn::av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, wantedAudio, videoIndex, nullptr, 0);

  if (audioIndex >= 0 && FHost.openAudio(ic, audioIndex) >= 0) FAudioStream = ic->streams[audioIndex];

  if (FState.audio_stream >= 0) {
    FInfiniteBuffer = FSettings.infiniteBuffer;
    if (FInfiniteBuffer < 0 && FRealtime) FInfiniteBuffer = 1;
    // Described before the read loop starts: from then on the format context is this
    // thread's alone.
    return FHost.opened(ic) ? 0 : -1;
  }

  const bool noAudio = FSettings.disableAudio, noVideo = FSettings.disableVideo,
             noDisplay = FSettings.disableDisplay;
  if (noAudio && (noVideo || noDisplay))
    FHost.fail("There is not any stream to play while audio and video/display disabled at the same time.", llFatal);
  else if (noAudio)
    FHost.fail("There is no video stream to play while audio disabled.", llFatal);
  else if (noDisplay)
    FHost.fail("There is no audio stream to play while display disabled.", llFatal);
  else if (noVideo)
    FHost.fail("There is no audio stream to play while video disabled.", llFatal);
  else
    FHost.fail("Failed to open file \"" + FState.filename + "\" or configure filtergraph", llFatal);
  return -1;
}

int TStreamReader::OpenLiveInput(AVFormatContext* ic, AVDictionary** options, const AVInputFormat*& format) {
  int error = 0;
  const AVInputFormat* liveFormat = nullptr;
  FLive = TLiveInput::Open(FState.afilename, options, FSettings.liveReconnect, LiveInputHost(), error, liveFormat);
  if (!FLive) return error;
  ic->pb = FLive->Context();
  // The reply named the format, or the short probe of a live stream chooses it.
  format = liveFormat ? liveFormat : ChooseLiveFormat(ic, ic->pb, FState.afilename.c_str());
  return 0;
}

TLiveInputHost TStreamReader::LiveInputHost() {
  TLiveInputHost host;
  host.aborted = [this] { return FState.abort_request.load(); };
  host.interrupt = [this] { return Interrupt(); };
  host.readTimeoutMs = [this] { return FOwner.ReadTimeout(); };
  host.wait = [this](std::chrono::milliseconds wait) {
    if (!FState.abort_request) FState.continue_read_thread.TakeFor(wait);
  };
  host.soundRanOut = [this] { return FState.audioq.NbPackets() == 0 && FState.sampq.Remaining() == 0; };
  host.reconnecting = [this](int attempt) { FHost.reconnecting(attempt); };
  host.reconnected = [this] { FHost.reconnected(); };
  host.log = [this](const std::string& message) { GlobalLogger().Log(&FOwner, llInfo, message); };
  return host;
}

// ---- the read loop ----

bool TStreamReader::HasEnoughPackets(AVStream* st, int streamIndex, TPacketQueue& q) const {
  return streamIndex < 0 || q.Aborted() || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
         q.HasEnough(st->time_base);
}

bool TStreamReader::QueueFull() const {
  TPacketQueue& q = FState.audioq;
  if (q.Size() > kMaxQueueSize) return true;
  const bool enough = HasEnoughPackets(FAudioStream, FState.audio_stream, q);
  if (!FLive || !FLive->Live() || !FAudioStream) return enough;
  // A live stream reads on while the network has more at hand: what the server's burst gave
  // is kept queued, not left in the socket, so that a lost connection is seen at once.
  return q.Reaches(FAudioStream->time_base, kLiveReadAheadSeconds) || (enough && FLive->CaughtUp());
}

void TStreamReader::ReadLoop() {
  AVFormatContext* ic = FInputView;
  TPacketPtr pkt(fn::av_packet_alloc());
  if (!pkt) {
    GlobalLogger().Log(&FOwner, llFatal, "Could not allocate packet.");
    return;
  }
  const auto waitForDecoders = [this](std::chrono::milliseconds timeout) {
    if (!FState.abort_request) FState.continue_read_thread.TakeFor(timeout);
  };
  const auto waitForRoom = [this] {
    if (!FState.abort_request) FState.continue_read_thread.Take();
  };
  const char* formatName = ic->iformat ? ic->iformat->name : "";
  const bool notReadWhilePaused =
      !std::strcmp(formatName, "rtsp") || (ic->pb && StartsWith(FState.afilename, "mmsh:"));
  TStreamTitleWatch titles(ic, FLive ? std::function<AVIOContext*()>([this] { return FLive->Connection(); })
                                     : std::function<AVIOContext*()>());
  FHost.openStep(osReadLoop);
  if (FLive && FSettings.liveReconnect) FLive->EnableReconnect();
  TReadRetry retry;

  while (!FState.abort_request) {
    if (FState.paused != FLastPaused) {
      FLastPaused = FState.paused;
      if (FLastPaused)
        fn::av_read_pause(ic);
      else
        fn::av_read_play(ic);
    }
    if (FState.paused && notReadWhilePaused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (FState.seek_req) {
      ServeSeek();
      retry.Succeeded();
    }

    if (FInfiniteBuffer < 1 && QueueFull()) {
      // Full: the decoder wakes us once its queue falls below enough, and a stop, a seek
      // or a pause at once, so there is nothing to poll for.
      waitForRoom();
      if (FLive) FLive->ResetCaughtUp();
      continue;
    }

    if (!FState.paused && !FState.IsDevice && !FState.EndEventDone &&
        (FState.audio_stream < 0 ||
         (FDecoder.finished == FState.audioq.Serial() && FState.sampq.Remaining() == 0))) {
      FState.EndEventDone = true;
      FHost.inputEnded();
    }

    // After an end or a failure the input waits its turn. A stop, a seek or a pause wakes
    // the loop at once; while the sound of an ended input still plays, so does every 10 ms,
    // so that the end is reported when it is heard.
    if (const std::chrono::milliseconds wait = retry.Remaining(TReadRetry::TClock::now()); wait.count() > 0) {
      const bool draining = FEof && !FState.EndEventDone;
      waitForDecoders(draining ? std::min(wait, std::chrono::milliseconds(10)) : wait);
      continue;
    }

    FState.Reading = true;
    FLastRead = fn::av_gettime_relative();
    const int ret = fn::av_read_frame(ic, pkt.get());
    FState.Reading = false;
    if (FState.abort_request) {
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
        if (FSettings.checkIOEOF)
          endOfStream = true;
        else
          ClearIOFlags(ic);
      } else {
        if (!FState.IsImage2 && !FIOERRLogged) {
          FIOERRLogged = true;
          GlobalLogger().Log(&FOwner, llError, ErrorText("error while reading file " + FState.filename, ret));
        }
        if (ret == -1 && FSettings.negativeOneAsEOF) endOfStream = true;
        // Failing with nothing left to decode (a live playlist whose server is gone, a read
        // that timed out) is the end of what can be heard: reported as an end of file is,
        // and undone as soon as the input brings data again.
        else if (FState.audio_stream >= 0 && FState.audioq.NbPackets() == 0) endOfStream = true;
      }
      if (endOfStream) {
        if (!FEof) {
          if (FState.audio_stream >= 0) FState.audioq.PutNull(FState.audio_stream);
          FEof = true;
        }
        if (FState.audio_stream >= 0 && FState.audioq.NbPackets() == 0) {
          FState.audioq.SetEof();
          FState.sampq.Signal();
        }
        if (!FState.IsImage2 && !FIOEOFLogged) {
          FIOEOFLogged = true;
          GlobalLogger().LogFmt(&FOwner, llInfo, "reach end of file: %s", FState.filename.c_str());
        }
        if (ic->pb) ic->pb->error = 0;
      }
      if (ic->pb && ic->pb->error) {
        if (FSettings.checkIOERR) break;
        ClearIOFlags(ic);
      }
      if (tryAgainSoon)
        waitForDecoders(std::chrono::milliseconds(10));
      else
        retry.Failed(TReadRetry::TClock::now());
      continue;
    }

    FEof = false;
    retry.Succeeded();
    // An input that comes back after its end (a live playlist whose server returns) is heard
    // again, and the state says so.
    if (FState.EndEventDone) {
      FState.EndEventDone = false;
      // The decoder finished with the end's null packet; a new serial starts it afresh, or
      // the first moment its frame queue ran empty would read as the end once more.
      if (FState.audio_stream >= 0) FState.audioq.Put(FlushPacket());
      FHost.inputBack();
    }
    if (std::optional<std::string> title = titles.Take(*pkt)) FHost.streamTitle(std::move(*title));
    if (pkt->pos >= 0) FState.last_read_pos = pkt->pos;
    if (pkt->stream_index == FState.audio_stream)
      FState.audioq.Put(pkt.get());
    else
      fn::av_packet_unref(pkt.get());
  }
}

void TStreamReader::ServeSeek() {
  AVFormatContext* ic = FInputView;
  int64_t target = FState.seek_pos;
  if (ic->start_time != AV_NOPTS_VALUE) target += ic->start_time;
  const int flags = FState.seek_flags;
  FLastRead = fn::av_gettime_relative();
  int ret = fn::avformat_seek_file(ic, -1, INT64_MIN, target, INT64_MAX, flags);
  if (ret < 0) ret = fn::avformat_seek_file(ic, -1, INT64_MIN, target, INT64_MAX, flags ^ AVSEEK_FLAG_BACKWARD);
  if (ret < 0) {
    GlobalLogger().LogFmt(&FOwner, llError, "%s: error while seeking", FState.filename.c_str());
  } else {
    if (FState.audio_stream >= 0) {
      FState.audioq.Flush();
      FState.audioq.Put(FlushPacket());
    }
    FState.extclk.Set(static_cast<double>(FState.seek_pos) / AV_TIME_BASE, 0);
    FEof = false;
    FState.EndEventDone = false;
  }
  FState.seek_req = false;
  FHost.seekServed(ret >= 0);
}

// ---- the interrupt callback ----

int TStreamReader::InterruptCallback(void* ctx) { return static_cast<TStreamReader*>(ctx)->Interrupt(); }

int TStreamReader::Interrupt() {
  if (Terminating()) return 1;
  if (FState.abort_request) {
    GlobalLogger().Log(&FOwner, llInfo, "connecting/reading broken");
    return 1;
  }
  const int64_t lastRead = FLastRead;
  const int timeout = FOwner.ReadTimeout();
  if (lastRead == kNoReadPending || timeout <= 0) return 0;
  if (fn::av_gettime_relative() - lastRead <= static_cast<int64_t>(timeout) * 1000) return 0;
  GlobalLogger().Log(&FOwner, llInfo, lastRead != 0 ? "connecting/reading timeout" : "connecting/reading canceled");
  return 1;
}
