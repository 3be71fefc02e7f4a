// The input of a plain stream over HTTP(S): the reader opens the connection itself and serves
// the demuxer through an I/O context of its own, so that a live stream's connection can be
// replaced under the demuxer. When a heard live stream's connection ends or fails, the same
// address is opened again (TReadRetry's back-off) while the decoder and the device play what
// is queued, and the new connection's bytes are joined exactly onto the old ones
// (StreamJoin.h): the demuxer, the decoder and the device never see the drop.
//
// An input whose reply names no live audio format (a file that can seek, a playlist, an
// unknown type) is served by its connection as it stands, with no reconnect.
//
// Thread map: everything runs on the read thread (the demuxer's reads, FFmpeg's interrupt
// callback of the connection, the host's calls); the host's abort flag is the only state
// another thread changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "medialib/FFFunctions.h"
#include "player/FFHandles.h"
#include "player/ReadRetry.h"
#include "player/StreamJoin.h"

struct TLiveInputHost {
  std::function<bool()> aborted;          // a stop: every call gives up at once
  // The reader's own verdict on a blocking call (its stop and read limit), for a connection
  // that is served as it stands.
  std::function<int()> interrupt;
  std::function<int()> readTimeoutMs;     // how long one connect or read may block
  std::function<void(std::chrono::milliseconds)> wait;  // a rest that a stop cuts short
  std::function<bool()> soundRanOut;      // nothing queued is left to play
  std::function<void(int attempt)> reconnecting;  // the sound is gone; try n is under way
  std::function<void()> reconnected;      // the stream plays on
  std::function<void(const std::string&)> log;
};

struct TAvioClose {
  void operator()(AVIOContext* p) const { fn::avio_closep(&p); }
};
// A context of avio_alloc_context: its buffer (which FFmpeg may have replaced) goes with it.
struct TCustomAvioFree {
  void operator()(AVIOContext* p) const {
    fn::av_freep(&p->buffer);
    fn::avio_context_free(&p);
  }
};
using TAvioPtr = std::unique_ptr<AVIOContext, TAvioClose>;
using TCustomAvioPtr = std::unique_ptr<AVIOContext, TCustomAvioFree>;

class TLiveInput {
 public:
  // Opens url with options, removing from them the ones the connection took. Null with the
  // error in error when the connection fails. liveFormat is set when the reply names a live
  // audio format; with reconnect the input then reconnects once EnableReconnect is called,
  // without it the connection is served as it stands.
  static std::unique_ptr<TLiveInput> Open(const std::string& url, AVDictionary** options, bool reconnect,
                                          TLiveInputHost host, int& error, const AVInputFormat*& liveFormat);
  TLiveInput(const TLiveInput&) = delete;
  TLiveInput& operator=(const TLiveInput&) = delete;

  // What the format context reads through (owned here: the context is opened as custom I/O).
  AVIOContext* Context() const { return FContext ? FContext.get() : FConnection.get(); }
  // The connection of the moment, which holds the reply's options (ICY metadata, type).
  AVIOContext* Connection() const { return FConnection.get(); }
  bool Live() const { return FContext != nullptr; }
  // The stream was heard: from now on a lost connection is replaced.
  void EnableReconnect() { FReconnect = Live(); }
  // A read had to wait for the network since the last ResetCaughtUp: all the server had
  // sent so far has been read.
  bool CaughtUp() const { return FCaughtUp; }
  void ResetCaughtUp() { FCaughtUp = false; }

 private:
  TLiveInput(std::string url, TDictPtr options, TLiveInputHost host) noexcept;
  static int ReadPacket(void* opaque, uint8_t* buf, int size);
  static int InterruptConnection(void* opaque);
  int Read(uint8_t* buf, int size);
  int Connect();
  void ConnectionLost(int result);
  void Delivered(const uint8_t* data, int size);
  void ReportIfSilent();
  void ArmDeadline();

  // The custom context's opaque: FFmpeg's option search may take it for an object with a
  // class, so it starts with a null one.
  struct TOpaque {
    const AVClass* noClass = nullptr;
    TLiveInput* self = nullptr;
  };

  TOpaque FOpaque;
  const std::string FUrl;
  const TDictPtr FOptions;  // the connection's options, for every reconnect
  const TLiveInputHost FHost;
  TStreamJoin FJoin;
  TReadRetry FRetry;
  std::vector<uint8_t> FJoined;  // joined bytes not yet handed to the demuxer
  size_t FJoinedTaken = 0;
  std::vector<uint8_t> FReadBuffer;
  std::atomic<int64_t> FDeadline{0};
  int64_t FConnectedAt = 0;
  int FAttempt = 0;          // the try under way or next, from 1; 0 while the stream flows
  int FReportedAttempt = 0;  // the last try reported as a silence
  bool FReconnect = false;
  bool FCaughtUp = false;
  // The demuxer reads through FContext, which reads from FConnection: declared so that the
  // context goes first.
  TAvioPtr FConnection;
  TCustomAvioPtr FContext;
};
