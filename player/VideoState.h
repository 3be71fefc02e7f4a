// The state of one playback: created per open, freed when it ends or the open fails.
//
// Thread map:
// - the opening thread (the caller, or the read thread when the open runs there) fills
//   the fields of the open before the state is published (CompleteOpen, under the
//   player's state lock); from then on they are read only: iformat, filename, afilename,
//   realtime, StartTime, FileDuration, IsImage2, IsDevice, wait_for_stream_opened,
//   open_in_caller_thread, av_sync_type, audio_st, audio_tgt, audio_hw_buf_size.
// - the read thread "read_thread" owns the input (ic_owner) and last_paused, eof,
//   IOEOFLog, IOERRLog.
// - the decoder thread "audio_decoder" owns auddec's packet and codec, audio_filter_src,
//   agraph and its two ends.
// - SDL's audio callback owns audio_src, swr_ctx, the audio_buf* fields, audio_buf_index,
//   audio_write_buf_size, last_buffer_result, audio_clock_stopped and audio_diff_*.
// - shared: atomics (each says who writes it), the queues, clocks, the wake-up event and
//   the device, which carry their own locks; close_lock guards closed and the close.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "medialib/AudioDevice.h"
#include "medialib/WaitEvent.h"
#include "player/AudioParams.h"
#include "player/Clock.h"
#include "player/Decoder.h"
#include "player/FFHandles.h"
#include "player/FrameQueue.h"
#include "player/PacketQueue.h"
#include "player/PlayerTypes.h"

class TFFBasePlayer;

struct TVideoState {
  TFFBasePlayer* Owner = nullptr;  // for the audio callback, which gets this state alone
  std::thread read_tid;
  std::atomic<bool> read_done{false};  // the read thread's last act
  const AVInputFormat* iformat = nullptr;
  std::atomic<bool> abort_request{false};  // any thread; never cleared
  std::atomic<bool> paused{false};         // written by pause and resume, under no lock
  bool last_paused = false;
  // A pending seek: written by the requester, served by the read loop.
  std::atomic<bool> seek_req{false};
  std::atomic<int64_t> seek_pos{0};
  std::atomic<int> seek_flags{0};

  TInputPtr ic_owner;  // the open input; ic below is its plain view
  std::atomic<AVFormatContext*> ic{nullptr};
  int realtime = 0;

  TClock audclk, extclk;
  TFrameQueue sampq;
  TDecoder auddec;

  std::atomic<int> audio_stream{-1};
  AVStream* audio_st = nullptr;
  TPacketQueue audioq;

  bool eof = false;
  std::string filename;   // as given
  std::string afilename;  // as handed to FFmpeg

  // The read loop's wake-up: decoders set it when their queue runs low, Stop and seeks when
  // the loop must act at once; the loop takes it.
  TWaitEvent continue_read_thread;

  std::atomic<int> FileOpened{0};  // 0 opening, 1 opened, -1 failed, -2 failure reported
  int64_t StartTime = AV_NOPTS_VALUE;
  int64_t FileDuration = -1;
  bool IsImage2 = false;
  bool IsDevice = false;
  bool IOEOFLog = false;
  bool IOERRLog = false;
  std::atomic<bool> EndEventDone{false};
  std::atomic<bool> Reading{false};
  bool wait_for_stream_opened = false;
  bool open_in_caller_thread = false;
  std::atomic<int> master_sync_type{-1};  // chosen once, on first use
  Tav_sync_type av_sync_type = stAudio;

  // Audio road.
  TAudioParams audio_filter_src, audio_src, audio_tgt;
  int audio_hw_buf_size = 0;
  const uint8_t* audio_buf = nullptr;
  uint8_t* audio_buf1 = nullptr;  // grown with av_fast_malloc, freed on close
  unsigned audio_buf1_size = 0;
  int audio_buf_size = 0;
  int audio_buf_index = 0;
  int audio_write_buf_size = 0;
  TSwrPtr swr_ctx;
  AVFilterContext* in_audio_filter = nullptr;
  AVFilterContext* out_audio_filter = nullptr;
  TFilterGraphPtr agraph;
  std::atomic<double> audio_clock{0};
  std::atomic<int> audio_clock_serial{-1};
  bool audio_clock_stopped = false;  // held at the end of the played-out stream
  double audio_diff_cum = 0;
  double audio_diff_avg_coef = 0;
  double audio_diff_threshold = 0;
  int audio_diff_avg_count = 0;
  std::atomic<int64_t> AudioDuration{-1};
  std::atomic<bool> audio_frame_available{false};
  std::atomic<int64_t> last_frame_pos{-1};  // byte position of the audio frame last taken
  std::atomic<int64_t> last_read_pos{-1};   // byte position of the packet last read
  int last_buffer_result = 0;              // of the callback's last NextAudioBuffer
  bool audio_component_open = false;
  // After everything its callback reads, so that it is released before they go.
  TAudioDevice audio_dev;

  std::mutex close_lock;  // one closer at a time
  bool closed = false;

  ~TVideoState() {
    if (read_tid.joinable()) {
      if (read_tid.get_id() == std::this_thread::get_id())
        read_tid.detach();
      else
        read_tid.join();
    }
    if (audio_buf1) fn::av_freep(&audio_buf1);
  }
};
