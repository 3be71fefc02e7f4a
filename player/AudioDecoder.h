// The audio decoder stage: the codec opened for the selected stream, the filter graph, and
// the "audio_decoder" thread that turns the packet queue into the sample frame queue.
//
// Thread map:
// - the opening thread (the read thread, or the caller for an open in its thread): Open and
//   Start, before the playback is published.
// - the decoder thread "audio_decoder", from Start to its end: DecodeLoop, QueueFrame; it
//   alone touches FFilterSrc and FGraph then.
// - the closer (TPlayback::Close, once the queues are aborted): Close, which joins the
//   thread.
// - Record(): the decoder record, whose pkt_serial and finished are atomics that the read
//   loop and the audio callback read.
#pragma once

#include <functional>
#include <string>

#include "medialib/FFBaseComponent.h"
#include "player/AudioFilterGraph.h"
#include "player/AudioParams.h"
#include "player/Decoder.h"
#include "player/PlaybackSettings.h"
#include "player/StreamState.h"

// What the decoder stage asks of the player.
struct TAudioDecoderHost {
  std::function<void(TOpenStep)> openStep;                  // the opening thread
  std::function<void(const std::string& error)> threadFailed;  // the opening thread
  std::function<void()> endMarker;  // the decoder thread, at an end-of-stream marker before the end is reported
};

// The output the device is asked for.
struct TAudioOutputWanted {
  TChannelLayout layout;
  int channels = 0;
  int sampleRate = 0;
  AVSampleFormat format = AV_SAMPLE_FMT_S16;  // packed float or signed 16-bit
};

class TAudioDecoder {
 public:
  TAudioDecoder(TStreamState& state, const TPlaybackSettings& settings, const TFFBaseComponent& owner,
                TAudioDecoderHost host)
      : FState(state), FSettings(settings), FOwner(owner), FHost(std::move(host)) {}
  ~TAudioDecoder() { Close(); }
  TAudioDecoder(const TAudioDecoder&) = delete;
  TAudioDecoder& operator=(const TAudioDecoder&) = delete;

  // Opens the codec for stream st of ic and, when filters are asked for, builds their graph;
  // wanted: the output the device is to be asked for: the decoder's own rate, layout and
  // sample type (float stays float), or the graph's output. 0 or an FFmpeg error; after
  // one, Close frees what was made.
  int Open(AVFormatContext* ic, AVStream* st, TAudioOutputWanted& wanted);
  // Starts the thread; deviceFormat is the device's, which the graph's output takes once
  // the input format changes (it must outlive the thread). 0 or an FFmpeg error.
  int Start(AVFormatContext* ic, AVStream* st, const TAudioParams& deviceFormat);
  // Ends the thread (the packet queue is aborted) and frees the codec and the graph.
  void Close();

  const TDecoder& Record() const { return FRecord; }

 private:
  void DecodeLoop();
  bool QueueFrame(AVFrame* frame, AVRational tb);
  // forcedOutput: the device's format, which the graph's output then takes whole.
  int ConfigureFilters(const TAudioParams* forcedOutput, AVSampleFormat outFormat);

  TStreamState& FState;
  const TPlaybackSettings& FSettings;
  const TFFBaseComponent& FOwner;
  const TAudioDecoderHost FHost;
  const TAudioParams* FDeviceFormat = nullptr;
  TAudioParams FFilterSrc;
  bool FFiltered = false;  // frames go through FGraph; without filters they go as decoded
  TAudioFilterGraph FGraph;
  TDecoder FRecord;
};
