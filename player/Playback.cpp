/*
 * Ties one playback's stream state to its reader, decoder and sink. The reader is handed callbacks
 * that open the audio road and report open and exit together with this playback. Init must run
 * before reading starts. OpenAudio opens the decoder and sink and starts both, or closes them
 * again. Close tears everything down only once.
 */
#include "player/Playback.h"

TPlayback::TPlayback(std::string fileName, std::string ffmpegName, TPlaybackSettings settings,
                     bool waitForStreamOpened, bool paused, const TSinkControls& controls,
                     const TFFBaseComponent& owner, TPlaybackHost host)
    : FSettings(std::move(settings)),
      FDecoder(FState, FSettings, owner, std::move(host.decoder)),
      FSink(FState, FDecoder.Record(), FSettings, controls, owner, std::move(host.sink)),
      FReader(FState, FDecoder.Record(), FSettings, owner, ReaderHost(host)) {
  FState.filename = std::move(fileName);
  FState.afilename = std::move(ffmpegName);
  FState.wait_for_stream_opened = waitForStreamOpened;
  FState.av_sync_type = FSettings.syncType;
  FState.paused = paused;
}

// Takes the reader, opened and exited callbacks out of host; the wrappers capture this, so they
// must not run after the playback is gone.
TStreamReaderHost TPlayback::ReaderHost(TPlaybackHost& host) {
  TStreamReaderHost reader = std::move(host.reader);
  reader.openAudio = [this](AVFormatContext* ic, int index) { return OpenAudio(ic, index); };
  reader.opened = [this, opened = std::move(host.opened)](AVFormatContext* ic) { return opened(*this, ic); };
  reader.exited = [this, exited = std::move(host.exited)](int result, AVFormatContext* ic) {
    exited(*this, result, ic);
  };
  return reader;
}

int TPlayback::Init() {
  // The deepest ring: the decoder wakes once per batch of three quarters of it.
  if (FState.sampq.Init(&FState.audioq, TFrameQueue::kMaxSlots, true) < 0) return AVERROR(ENOMEM);
  FState.audclk.Init(FState.audioq.SerialRef());
  FState.extclk.Init(nullptr);
  return 0;
}

int TPlayback::OpenInCallerThread(const AVInputFormat* format) {
  const int result = FReader.OpenHere(format);
  // A failed open still goes through the reader's exit path with its error.
  if (result < 0) FReader.Exit(result);
  return result;
}

bool TPlayback::StartReading(const AVInputFormat* format, bool inputOpened, std::string& error) {
  // shared_from_this needs the playback to be held by a shared_ptr; the reader is given a shared
  // owner of it.
  return FReader.Start(format, inputOpened, shared_from_this(), error);
}

int TPlayback::OpenAudio(AVFormatContext* ic, int index) {
  if (index < 0 || static_cast<unsigned>(index) >= ic->nb_streams) return -1;
  AVStream* st = ic->streams[index];
  if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return -1;
  // Whatever step fails, the road is closed again as a whole (closing what is not open
  // does nothing).
  const auto abandon = [&](int error) {
    FDecoder.Close();
    FSink.Close();
    st->discard = AVDISCARD_ALL;
    FState.audio_stream = -1;
    FState.AudioDuration = -1;
    return error;
  };
  TAudioOutputWanted wanted;
  int ret = FDecoder.Open(ic, st, wanted);
  if (ret < 0) return abandon(ret);
  // Only from here on does the demuxer keep this stream's packets.
  st->discard = AVDISCARD_DEFAULT;
  if (!FSink.Open(wanted.layout.Get(), wanted.channels, wanted.sampleRate, wanted.format)) return abandon(-1);
  FState.audio_stream = index;
  // Rescaled to microseconds: a duration of 441000 in a time base of 1/44100 gives 10000000, and
  // an unknown duration stays -1.
  FState.AudioDuration = st->duration != AV_NOPTS_VALUE
                             ? fn::av_rescale_q(st->duration, st->time_base, AVRational{1, AV_TIME_BASE})
                             : -1;
  ret = FDecoder.Start(ic, st, FSink.Format());
  if (ret < 0) return abandon(ret);
  // The device was held since its open (AudioDevice.h): its first buffer asks for sound.
  FSink.Start();
  return 0;
}

void TPlayback::Close() {
  std::lock_guard lock(FCloseLock);
  // A second call returns at once, so more than one thread or path may close the playback.
  if (FClosed) return;
  FReader.Close();
  // The decoder and the audio callback stop waiting for what will not come.
  FState.audioq.Abort();
  FState.sampq.Signal();
  FSink.Close();
  FDecoder.Close();
  FState.audioq.Flush();
  FState.audio_stream = -1;
  FState.AudioDuration = -1;
  FClosed = true;
}
