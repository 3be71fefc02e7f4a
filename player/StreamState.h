// What the stages of one playback share: the queues between them, the clocks, the requests
// that reach the read loop, and the description of the opened input. Each stage keeps its
// own fields to itself (StreamReader.h, AudioDecoder.h, AudioSink.h).
//
// Thread map:
// - fixed by the opening thread before any thread of the playback starts: filename,
//   afilename, wait_for_stream_opened, av_sync_type.
// - written by the read thread while it opens the input, before the playback is published
//   under the player's state lock, and read only afterwards: StartTime, FileDuration,
//   IsImage2, IsDevice.
// - atomics say who writes them; the queues, the clocks and the wake-up carry their own
//   locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "medialib/WaitEvent.h"
#include "player/Clock.h"
#include "player/FrameQueue.h"
#include "player/PacketQueue.h"
#include "player/PlayerTypes.h"

struct TStreamState {
  std::string filename;   // as given
  std::string afilename;  // as handed to FFmpeg
  bool wait_for_stream_opened = false;
  Tav_sync_type av_sync_type = stAudio;

  std::atomic<bool> abort_request{false};  // any thread; never cleared
  std::atomic<bool> paused{false};         // written by pause and resume, under no lock
  // A pending seek: written by the requester, served by the read loop.
  std::atomic<bool> seek_req{false};
  std::atomic<int64_t> seek_pos{0};
  std::atomic<int> seek_flags{0};
  // The read loop's wake-up: the decoder sets it when its queue runs low, Stop and seeks
  // when the loop must act at once; the loop takes it.
  TWaitEvent continue_read_thread;

  TPacketQueue audioq;  // read thread -> decoder thread
  TFrameQueue sampq;    // decoder thread -> audio callback
  TClock audclk;        // set by the audio callback
  TClock extclk;        // set by seeks and pause, synced to the audio clock by the callback

  std::atomic<int> FileOpened{0};  // 0 opening, 1 opened, -1 failed, -2 failure reported
  std::atomic<bool> EndEventDone{false};  // the read thread; a seek clears it
  std::atomic<bool> Reading{false};       // the read thread, inside av_read_frame
  std::atomic<int> audio_stream{-1};      // the read thread, as the audio road opens or closes
  std::atomic<int64_t> AudioDuration{-1};
  int64_t StartTime = AV_NOPTS_VALUE;
  int64_t FileDuration = -1;
  bool IsImage2 = false;
  bool IsDevice = false;

  std::atomic<bool> audio_frame_available{false};  // the audio callback, at its first frame
  std::atomic<int64_t> last_frame_pos{-1};  // the audio callback: byte position of the frame last taken
  std::atomic<int64_t> last_read_pos{-1};   // the read thread: byte position of the packet last read
  std::atomic<int> master_sync_type{-1};    // chosen once, on first use

  // No picture is ever shown: a video master falls back as an audio one does.
  int MasterSyncType() {
    int type = master_sync_type;
    if (type >= 0) return type;
    type = (av_sync_type == stExternal || audio_stream < 0) ? stExternal : stAudio;
    master_sync_type = type;
    return type;
  }
  double MasterClock() { return MasterSyncType() == stAudio ? audclk.Get() : extclk.Get(); }
};
