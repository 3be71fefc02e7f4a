/*
 * Fills the decoder's stream information from an open input once, when the player attaches it, and
 * serves it back under the component lock. SetFileHandle checks the libraries, builds a
 * TStreamInfo through ComputeInfo outside the lock, then stores it together with the handle. The
 * stored info holds the file size, per-kind stream counts and first indices, one codec line per
 * stream, and a summary text. Every getter copies one field under that same lock. Library loading
 * and option parsing go through the shared loader and the component's own TFFOptions, and failures
 * become the last error text.
 */
#include "medialib/FFDecode.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "medialib/FFFunctions.h"
#include "medialib/FFLoad.h"
#include "medialib/FFLog.h"

namespace {

// Bytes of the input: the I/O context's size when the format reads through pb (no AVFMT_NOFILE),
// else the size of the regular file the URL names. Yields 0 when neither is known, and the
// error_code overloads keep filesystem failures from throwing.
int64_t InputSize(AVFormatContext* ctx) {
  int64_t size = 0;
  if (ctx->pb != nullptr && ctx->iformat != nullptr && (ctx->iformat->flags & AVFMT_NOFILE) == 0) {
    size = fn::avio_size(ctx->pb);
    // A negative avio_size is an error code; clamping it to 0 lets the file-name fallback below
    // run.
    if (size < 0) size = 0;
  }
  if (size == 0 && ctx->url != nullptr) {
    std::error_code ec;
    std::string path = ctx->url;
    // Drops a leading protocol prefix, so "file:a.mp4" is looked up as "a.mp4".
    if (path.rfind("file:", 0) == 0) path.erase(0, 5);
    if (std::filesystem::is_regular_file(path, ec)) {
      const auto fileSize = std::filesystem::file_size(path, ec);
      if (!ec) size = static_cast<int64_t>(fileSize);
    }
  }
  return size;
}

// Describes one stream through a throwaway codec context filled from its parameters. When the
// allocation or the copy fails, the description part stays empty. The input number is always 0.
std::string StreamLine(AVStream* stream) {
  char text[512] = "";
  AVCodecContext* codec = fn::avcodec_alloc_context3(nullptr);
  if (codec != nullptr && fn::avcodec_parameters_to_context(codec, stream->codecpar) >= 0) {
    fn::avcodec_string(text, sizeof text, codec, 0);
  }
  fn::avcodec_free_context(&codec);
  return "Stream #0:" + std::to_string(stream->index) + ": " + text;
}

// Formats AV_TIME_BASE units (microseconds) as HH:MM:SS.cc, truncating rather than rounding:
// 3723450000 gives centis 372345 and "01:02:03.45". Unknown or negative durations read "N/A".
std::string DurationText(int64_t duration) {
  if (duration == AV_NOPTS_VALUE || duration < 0) return "N/A";
  const int64_t centis = duration / (AV_TIME_BASE / 100);
  char text[64];
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d.%02d", centis / 360000,
                static_cast<int>(centis / 6000 % 60), static_cast<int>(centis / 100 % 60),
                static_cast<int>(centis % 100));
  return text;
}

}  // namespace

TCustomDecoder::TCustomDecoder(std::string name) : TFFBaseComponent(std::move(name)) {}

TCustomDecoder::~TCustomDecoder() = default;

// The option sets are re-initialised only when the libraries are already bound.
bool TCustomDecoder::AVLibLoaded() {
  if (!FFLoader().Loaded(DecoderLibraries)) return false;
  FOptions.init_opts();
  return true;
}

bool TCustomDecoder::LoadAVLib(const std::string& APath) {
  TFFLoader& loader = FFLoader();
  // The path stays set even when the load below fails.
  loader.SetLibraryPath(APath);
  if (!loader.Load(DecoderLibraries)) {
    std::lock_guard lock(FLock);
    FLastErrMsg = loader.LastErrMsg();
    return false;
  }
  FOptions.init_opts();
  return true;
}

void TCustomDecoder::UnloadAVLib() { FFLoader().Unload(DecoderLibraries); }

void TCustomDecoder::ReportError(const std::string& msg) {
  {
    std::lock_guard lock(FLock);
    FLastErrMsg = msg;
  }
  // Logs only after FLock is released, so the log call never runs while the lock is held.
  GlobalLogger().Log(this, llError, msg);
}

bool TCustomDecoder::opt_default(const std::string& opt, const std::string& arg) {
  if (!FFLoader().Loaded(DecoderLibraries)) {
    ReportError("FFmpeg libraries not loaded.");
    return false;
  }
  // TFFOptions reports success as 0; on any other result its text is fetched through
  // LastOptionError.
  if (FOptions.opt_default(opt, arg) == 0) return true;
  std::lock_guard lock(FLock);
  FLastErrMsg = LastOptionError();
  return false;
}

bool TCustomDecoder::DefaultOptions(const std::string& AOptions) {
  // An empty string succeeds without logging or touching the options.
  if (AOptions.empty()) return true;
  GlobalLogger().Log(this, llInfo, "ParseOptions: " + AOptions);
  return WalkDefaultOptions(
      SplitArguments(AOptions),
      [this](const std::string& opt, const std::string& arg) { return opt_default(opt, arg); },
      [](const std::string&) {
        // av_log is null while avutil is unbound, so the report is dropped then.
        if (fn::av_log != nullptr) {
          fn::av_log(nullptr, AV_LOG_ERROR, "Invalid option found while parsing options, ignore\n");
        }
      });
}

// Null yields the defaults, with all counts and indices -1 and empty strings, which is what a
// detach stores.
TCustomDecoder::TStreamInfo TCustomDecoder::ComputeInfo(AVFormatContext* ctx) {
  TStreamInfo info;
  if (ctx == nullptr) return info;
  info.FileSize = InputSize(ctx);
  info.StreamCount = static_cast<int>(ctx->nb_streams);
  info.ProgramCount = static_cast<int>(ctx->nb_programs);
  // Counts start at 0 only for an attached input, so -1 keeps meaning nothing is attached.
  info.AudioStreamCount = info.VideoStreamCount = info.SubtitleStreamCount = 0;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const int index = static_cast<int>(i);
    switch (ctx->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        // The post-increment test holds only for the first stream of a kind: audio, video, audio
        // sets FirstAudioStreamIndex 0 and FirstVideoStreamIndex 1. A kind with no stream keeps
        // -1, and streams of other kinds count only in StreamCount.
        if (info.AudioStreamCount++ == 0) info.FirstAudioStreamIndex = index;
        break;
      case AVMEDIA_TYPE_VIDEO:
        if (info.VideoStreamCount++ == 0) info.FirstVideoStreamIndex = index;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (info.SubtitleStreamCount++ == 0) info.FirstSubtitleStreamIndex = index;
        break;
      default:
        break;
    }
    info.StreamLines.push_back(StreamLine(ctx->streams[i]));
  }
  if (ctx->iformat != nullptr) {
    info.FormatName = ctx->iformat->name != nullptr ? ctx->iformat->name : "";
    info.FormatLongName = ctx->iformat->long_name != nullptr ? ctx->iformat->long_name : "";
  }
  // Bit rate is shown in whole kb/s: 128500 gives "128 kb/s", and 0 or unknown reads "N/A".
  info.InfoText = "Input: " + info.FormatLongName + " (" + info.FormatName + "), from '" +
                  (ctx->url != nullptr ? ctx->url : "") + "'\nDuration: " +
                  DurationText(ctx->duration) + ", bitrate: " +
                  (ctx->bit_rate > 0 ? std::to_string(ctx->bit_rate / 1000) + " kb/s" : "N/A") + "\n";
  for (const std::string& line : info.StreamLines) info.InfoText += line + "\n";
  return info;
}

void TCustomDecoder::SetFileHandle(AVFormatContext* ctx) {
  // The check runs before any state changes, so a throw leaves the old attachment and info in
  // place.
  FFLoader().CheckLibAV(DecoderLibraries);
  TStreamInfo info = ComputeInfo(ctx);
  // Handle and info are replaced together under the lock, so a reader sees either the old pair or
  // the new one.
  std::lock_guard lock(FLock);
  FFileHandle = ctx;
  FInfo = std::move(info);
}

AVFormatContext* TCustomDecoder::FileHandle() const {
  std::lock_guard lock(FLock);
  return FFileHandle;
}

// Each getter locks separately, so two calls may straddle a reattach and return values from two
// inputs.
int64_t TCustomDecoder::FileSize() const {
  std::lock_guard lock(FLock);
  return FInfo.FileSize;
}

int TCustomDecoder::StreamCount() const {
  std::lock_guard lock(FLock);
  return FInfo.StreamCount;
}

int TCustomDecoder::ProgramCount() const {
  std::lock_guard lock(FLock);
  return FInfo.ProgramCount;
}

int TCustomDecoder::AudioStreamCount() const {
  std::lock_guard lock(FLock);
  return FInfo.AudioStreamCount;
}

int TCustomDecoder::VideoStreamCount() const {
  std::lock_guard lock(FLock);
  return FInfo.VideoStreamCount;
}

int TCustomDecoder::SubtitleStreamCount() const {
  std::lock_guard lock(FLock);
  return FInfo.SubtitleStreamCount;
}

int TCustomDecoder::FirstAudioStreamIndex() const {
  std::lock_guard lock(FLock);
  return FInfo.FirstAudioStreamIndex;
}

int TCustomDecoder::FirstVideoStreamIndex() const {
  std::lock_guard lock(FLock);
  return FInfo.FirstVideoStreamIndex;
}

int TCustomDecoder::FirstSubtitleStreamIndex() const {
  std::lock_guard lock(FLock);
  return FInfo.FirstSubtitleStreamIndex;
}

std::string TCustomDecoder::FormatName() const {
  std::lock_guard lock(FLock);
  return FInfo.FormatName;
}

std::string TCustomDecoder::FormatLongName() const {
  std::lock_guard lock(FLock);
  return FInfo.FormatLongName;
}

// A copy, so the caller's list stays stable across a later attach.
std::vector<std::string> TCustomDecoder::FileStreamInfo() const {
  std::lock_guard lock(FLock);
  return FInfo.StreamLines;
}

std::string TCustomDecoder::FileInfoText() const {
  std::lock_guard lock(FLock);
  return FInfo.InfoText;
}

std::string TCustomDecoder::LastErrMsg() const {
  std::lock_guard lock(FLock);
  return FLastErrMsg;
}
