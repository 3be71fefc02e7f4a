/*
 * Opens a live URL. When its Content-Type names MP3, AAC or Ogg and reconnecting is asked for, it
 * puts a custom AVIOContext in front of the connection, and reads through that context outlast
 * dropped connections. Read hands out bytes in this order: first from FJoined, then from the
 * current connection, and when no connection stands it waits out FRetry before Connect tries
 * again. While FJoin is joining, the bytes of a new connection go through it. InterruptConnection
 * bounds each blocking open or read by the host's read timeout. It also tells the host about an
 * attempt once the queued sound has run out.
 */
#include "player/LiveInput.h"

#include <algorithm>
#include <cstring>

#include "medialib/ErrorText.h"
#include "medialib/Terminating.h"
#include "player/LiveFormatChoice.h"

namespace {

constexpr int kContextBufferBytes = 32 * 1024;
// A read that took longer than this waited for the network: nothing more was at hand.
constexpr int64_t kWaitedForNetworkUs = 2000;
// While no connection stands, the silence is looked for this often.
constexpr std::chrono::milliseconds kSilenceCheck{100};
// A connection that brought new bytes for this long counts as a return: the next drop is
// tried again at once. One that ends sooner keeps the waits growing.
constexpr int64_t kSteadyConnectionUs = 1'000'000;

// Picks the framing FJoin is built with, from the demuxer's name. Any other format, or none, gives
// None.
TFrameSync FrameSyncOf(const AVInputFormat* format) {
  const char* name = format ? format->name : "";
  if (!std::strcmp(name, "mp3")) return TFrameSync::Mpeg;
  if (!std::strcmp(name, "aac")) return TFrameSync::Adts;
  if (!std::strcmp(name, "ogg")) return TFrameSync::Ogg;
  return TFrameSync::None;
}

bool NamesLiveAudio(AVIOContext* connection, const AVInputFormat*& format) {
  // A seekable input is never treated as live, so it is read plainly.
  if (connection->seekable) return false;
  uint8_t* contentType = nullptr;
  if (fn::av_opt_get(connection, "mime_type", AV_OPT_SEARCH_CHILDREN, &contentType) < 0 || !contentType)
    return false;
  format = FormatForContentType(reinterpret_cast<const char*>(contentType));
  fn::av_free(contentType);
  return format != nullptr;
}

}  // namespace

TLiveInput::TLiveInput(std::string url, TDictPtr options, TLiveInputHost host) noexcept
    : FUrl(std::move(url)), FOptions(std::move(options)), FHost(std::move(host)) {
  FOpaque.self = this;
}

std::unique_ptr<TLiveInput> TLiveInput::Open(const std::string& url, AVDictionary** options, bool reconnect,
                                             TLiveInputHost host, int& error, const AVInputFormat*& liveFormat) {
  liveFormat = nullptr;
  AVDictionary* kept = nullptr;
  // kept is the full set of options that every reconnect reuses. tcp_nodelay is added unless the
  // caller already set it.
  fn::av_dict_copy(&kept, *options, 0);
  fn::av_dict_set(&kept, "tcp_nodelay", "1", AV_DICT_DONT_OVERWRITE);
  std::unique_ptr<TLiveInput> input(new TLiveInput(url, TDictPtr(kept), std::move(host)));

  TDictHolder left;
  // avio_open2 removes from left the options it used, so what stays in left is what the connection
  // did not take.
  fn::av_dict_copy(left.Addr(), kept, 0);
  const AVIOInterruptCB interrupt{InterruptConnection, &input->FOpaque};
  AVIOContext* connection = nullptr;
  // Armed before the open, so InterruptConnection can end a connect that hangs.
  input->ArmDeadline();
  error = fn::avio_open2(&connection, url.c_str(), AVIO_FLAG_READ, &interrupt, left.Addr());
  if (error < 0) return nullptr;
  input->FConnection.reset(connection);

  // What the connection took is no longer the demuxer's to report as unknown.
  for (const AVDictionaryEntry* t = nullptr; (t = fn::av_dict_get(kept, "", t, AV_DICT_IGNORE_SUFFIX));)
    if (!fn::av_dict_get(left.Get(), t->key, nullptr, AV_DICT_MATCH_CASE))
      fn::av_dict_set(options, t->key, nullptr, AV_DICT_MATCH_CASE);

  // A stream that is not to reconnect is read as it stands, as any other input.
  if (!NamesLiveAudio(connection, liveFormat) || !reconnect) return input;
  auto* buffer = static_cast<uint8_t*>(fn::av_malloc(kContextBufferBytes));
  AVIOContext* context =
      buffer ? fn::avio_alloc_context(buffer, kContextBufferBytes, 0, &input->FOpaque, ReadPacket, nullptr, nullptr)
             : nullptr;
  // When avio_alloc_context fails, the buffer is still owned here and is freed; once the context
  // exists, it holds the buffer.
  if (!context) {
    fn::av_free(buffer);
    error = AVERROR(ENOMEM);
    return nullptr;
  }
  // Marked unseekable, so the demuxer does not seek across the joined connections.
  context->seekable = 0;
  input->FContext.reset(context);
  input->FJoin = TStreamJoin(FrameSyncOf(liveFormat));
  input->FReadBuffer.resize(kContextBufferBytes);
  return input;
}

// ---- FFmpeg's calls ----

int TLiveInput::ReadPacket(void* opaque, uint8_t* buf, int size) {
  return static_cast<TOpaque*>(opaque)->self->Read(buf, size);
}

int TLiveInput::InterruptConnection(void* opaque) {
  TLiveInput& self = *static_cast<TOpaque*>(opaque)->self;
  // When Live() is false, the host's own interrupt alone decides.
  if (!self.Live()) return self.FHost.interrupt();
  if (Terminating()) return 1;
  if (self.FHost.aborted()) {
    self.FHost.log("connecting/reading broken");
    return 1;
  }
  // A try that blocks is where the queued sound may run out.
  if (self.FAttempt > 0) self.ReportIfSilent();
  // FDeadline is re-armed before each open and each read, so the timeout counts from the start of
  // that call.
  if (fn::av_gettime_relative() <= self.FDeadline) return 0;
  self.FHost.log("connecting/reading timeout");
  return 1;
}

void TLiveInput::ArmDeadline() {
  const int timeout = FHost.readTimeoutMs();
  FDeadline = timeout > 0 ? fn::av_gettime_relative() + static_cast<int64_t>(timeout) * 1000 : INT64_MAX;
}

// ---- reading ----

int TLiveInput::Read(uint8_t* buf, int size) {
  for (;;) {
    if (FHost.aborted()) return AVERROR_EXIT;
    // Bytes FJoin has put together are handed out first, at most size at a time. The vector is
    // cleared once it is used up.
    if (FJoinedTaken < FJoined.size()) {
      const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(size), FJoined.size() - FJoinedTaken));
      std::memcpy(buf, FJoined.data() + FJoinedTaken, static_cast<size_t>(n));
      FJoinedTaken += static_cast<size_t>(n);
      if (FJoinedTaken == FJoined.size()) {
        FJoined.clear();
        FJoinedTaken = 0;
      }
      Delivered(buf, n);
      return n;
    }
    if (FConnection) {
      const int64_t start = fn::av_gettime_relative();
      ArmDeadline();
      const int n = fn::avio_read_partial(FConnection.get(), buf, size);
      // A read that blocked longer than 2 ms sets FCaughtUp: nothing more was buffered.
      if (fn::av_gettime_relative() - start > kWaitedForNetworkUs) FCaughtUp = true;
      if (n > 0) {
        if (!FJoin.Joining()) {
          Delivered(buf, n);
          return n;
        }
        // While joining, the bytes go to FJoin, which writes into FJoined what may be handed out;
        // the next pass of the loop serves it.
        FJoin.Feed({buf, static_cast<size_t>(n)}, FJoined);
        continue;
      }
      if (!FReconnect) return n == 0 ? AVERROR_EOF : n;
      ConnectionLost(n);
      continue;
    }
    if (!FReconnect) return AVERROR_EOF;
    // Waits in slices of at most 100 ms, so silence is reported and an abort is seen while
    // waiting.
    if (const auto wait = FRetry.Remaining(TReadRetry::TClock::now()); wait.count() > 0) {
      ReportIfSilent();
      FHost.wait(std::min(wait, kSilenceCheck));
      continue;
    }
    if (const int result = Connect(); result < 0) {
      // A failed try counts as one more attempt and pushes the next try back. An abort ends the
      // read instead.
      if (result == AVERROR_EXIT || FHost.aborted()) return AVERROR_EXIT;
      ++FAttempt;
      FRetry.Failed(TReadRetry::TClock::now());
    }
  }
}

void TLiveInput::Delivered(const uint8_t* data, int size) {
  FJoin.Delivered({data, static_cast<size_t>(size)});
  // After a connection has delivered for a second, FRetry is reset, so a later drop is retried at
  // once. Zeroing FConnectedAt makes this happen once per connection.
  if (FConnectedAt && fn::av_gettime_relative() - FConnectedAt >= kSteadyConnectionUs) {
    FRetry.Succeeded();
    FConnectedAt = 0;
  }
  if (FAttempt == 0) return;
  FAttempt = 0;
  // The host hears reconnected only if it was told reconnecting during this outage.
  if (FReportedAttempt) {
    FReportedAttempt = 0;
    FHost.reconnected();
  }
}

void TLiveInput::ConnectionLost(int result) {
  FHost.log(result == 0 || result == AVERROR_EOF ? std::string("live stream connection ended, reconnecting")
                                                 : ErrorText("live stream connection failed, reconnecting", result));
  // FJoin is told the connection ended before the connection is dropped, and it may leave bytes in
  // FJoined for Read.
  FJoin.ConnectionEnded(FJoined);
  FConnection.reset();
  FConnectedAt = 0;
  ++FAttempt;
  FRetry.Failed(TReadRetry::TClock::now());
}

int TLiveInput::Connect() {
  ReportIfSilent();
  TDictHolder options;
  // A fresh copy each time, because avio_open2 takes entries out of the dictionary it is given.
  fn::av_dict_copy(options.Addr(), FOptions.get(), 0);
  const AVIOInterruptCB interrupt{InterruptConnection, &FOpaque};
  AVIOContext* connection = nullptr;
  ArmDeadline();
  const int result = fn::avio_open2(&connection, FUrl.c_str(), AVIO_FLAG_READ, &interrupt, options.Addr());
  if (result < 0) return result;
  FConnection.reset(connection);
  FConnectedAt = fn::av_gettime_relative();
  FJoin.NewConnection();
  return 0;
}

void TLiveInput::ReportIfSilent() {
  // Each attempt number is reported at most once, and only when the host says the sound has run
  // out.
  if (FAttempt == FReportedAttempt || !FHost.soundRanOut()) return;
  FReportedAttempt = FAttempt;
  FHost.reconnecting(FAttempt);
}
