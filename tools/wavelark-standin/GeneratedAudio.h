// The audio behind the streams: a short loop per portal channel (AAC in MPEG-TS, cut into
// HLS segments) and per plain stream (MP3 or ADTS AAC: a tone, or the sweep programme cut
// to a seamless loop), made with the ffmpeg command-line tool on a background thread at
// start. A folder made by an earlier start with the same command is reused. Requests wait
// for their item only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/wavelark-standin/TsLoopShift.h"

struct HlsLoop {
  struct Segment {
    std::string bytes;
    double seconds;
  };
  std::vector<Segment> segments;
  std::int64_t loopTicks = 0;  // length of the loop in 90 kHz units
  TsCounterSteps counterSteps{};
};

// Frames [first, first + count) of an encoded file, served as the loop.
struct LoopCut {
  std::string source;
  std::string codec;
  std::size_t first = 0;
  std::size_t count = 0;
};

struct PlainLoop {
  std::string bytes;
  double bytesPerSecond = 0;
};

class GeneratedAudio {
 public:
  // mediaDir receives one folder per item; ffmpeg's messages go to logPath. allMade runs
  // on the generating thread once every item has been made (not when one failed).
  GeneratedAudio(std::string mediaDir, std::string logPath, std::function<void()> allMade);
  ~GeneratedAudio();
  // Starts making the items; until then requests for them wait.
  void Start();
  GeneratedAudio(const GeneratedAudio&) = delete;
  GeneratedAudio& operator=(const GeneratedAudio&) = delete;

  // Waits until the item is ready; null and the reason in error when it could not be made.
  std::shared_ptr<const HlsLoop> Channel(const std::string& channelId, std::string& error) const;
  std::shared_ptr<const PlainLoop> Plain(const std::string& file, std::string& error) const;

 private:
  struct Item {
    std::string folder;
    std::vector<std::string> command;  // ffmpeg's arguments, run inside folder
    std::string output;                // the file served, in folder
    std::optional<LoopCut> cut;        // output is cut out of what the command made
    bool hls = false;
    double seconds = 0;
    std::promise<void> done;
    std::shared_future<void> ready;
    std::string error;  // written before done is set, read only after
    std::shared_ptr<const HlsLoop> hlsLoop;
    std::shared_ptr<const PlainLoop> plainLoop;
  };

  void Run();
  void Make(Item& item);

  std::string logPath_;
  std::function<void()> allMade_;
  std::map<std::string, std::unique_ptr<Item>> channels_;  // by channel id
  std::map<std::string, std::unique_ptr<Item>> plains_;    // by file name
  std::vector<Item*> order_;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

// Runs a program with the given arguments in folder, output appended to logPath; true when
// it exits with status 0, otherwise false and a reason in error. When cancel turns true the
// program is ended early.
bool RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
                const std::string& logPath, const std::atomic<bool>& cancel, std::string& error);

// EXTINF durations of a media playlist, in order.
std::vector<double> PlaylistDurations(const std::string& playlist);
