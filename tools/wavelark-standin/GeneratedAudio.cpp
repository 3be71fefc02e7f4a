/*
 * Makes each stream's audio loop by running ffmpeg as a child process, one item at a time on a
 * worker thread, in constructor order: channels first, then plain streams. Each item's folder
 * records its exact command in made-by. A matching record means the folder is reused; otherwise
 * the item is made in a per-process folder and renamed into place. Finished items are loaded into
 * shared HlsLoop or PlainLoop objects. Each item's promise is then set, so Channel and Plain,
 * which block on it, return the result or its error.
 */
#include "tools/wavelark-standin/GeneratedAudio.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/wavelark-standin/AudioFrames.h"
#include "tools/wavelark-standin/StationCatalog.h"
#include "tools/wavelark-standin/SweepProgramme.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// 48 kHz keeps an AAC frame (1024 samples) at a whole number of 90 kHz ticks, and 750
// frames make a 16-second loop with no stray sliver of a segment at its end.
constexpr int HlsFrames = 750;
// 750 × 1024 / 48000 = 16.0 seconds exactly.
constexpr double HlsSeconds = HlsFrames * 1024.0 / 48000.0;
constexpr int PlainSeconds = 10;
// The sweep is made three periods long and its middle period served: away from the
// encoder's start and end, each frame there encodes what the same frame of the next period
// would.
constexpr int SweepPeriodsMade = 3;
// Samples per frame, used to turn the sweep's period into a whole number of frames.
constexpr long Mp3FrameSamples = 1152;
constexpr long AacFrameSamples = 1024;

std::string SineSource(int hz, int beepFactor, int rate) {
  return "sine=frequency=" + std::to_string(hz) + ":beep_factor=" + std::to_string(beepFactor) +
         ":sample_rate=" + std::to_string(rate);
}

// Writes loop.m3u8 and seg0.ts, seg1.ts and so on, the names Make reads back; a list size of 0
// keeps every segment in the playlist.
std::vector<std::string> HlsCommand(const PortalChannel& channel) {
  return {"ffmpeg",
          "-hide_banner",
          "-nostdin",
          "-loglevel",
          "error",
          "-y",
          "-f",
          "lavfi",
          "-i",
          SineSource(channel.toneHz, channel.beepFactor, 48000),
          "-frames:a",
          std::to_string(HlsFrames),
          "-ac",
          "2",
          "-c:a",
          "aac",
          "-b:a",
          "96k",
          "-f",
          "hls",
          "-hls_time",
          "2",
          "-hls_list_size",
          "0",
          "-hls_playlist_type",
          "vod",
          "-hls_segment_filename",
          "seg%d.ts",
          "loop.m3u8"};
}

// A stereo sweep whose phase is 2 pi (low x + (high - low) / (2 P) x^2) cycles, x being the
// time within the period P.
std::string SweepSource(const SweepProgramme& sweep, int periods) {
  // This is built as an ffmpeg expression, so ffmpeg evaluates the period as a fraction rather
  // than it being rounded here.
  const std::string period =
      "(" + std::to_string(sweep.periodFrames) + "/" + std::to_string(sweep.rate) + ")";
  const std::string x = "mod(t," + period + ")";
  const std::string wave = "0.5*sin(2*PI*(" + std::to_string(sweep.lowHz) + "*" + x + "+" +
                           std::to_string((sweep.highHz - sweep.lowHz) / 2) + "/" + period + "*" +
                           x + "^2))";
  // The duration adds one second beyond the whole periods, which gives the encoder audio past the
  // last period's end.
  return "aevalsrc=exprs='" + wave + "|" + wave + "':c=stereo:s=" + std::to_string(sweep.rate) +
         ":d=" + std::to_string(sweep.PeriodSeconds() * periods + 1);
}

std::vector<std::string> PlainCommand(const PlainStream& stream, const std::string& output) {
  std::vector<std::string> command = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error",
                                      "-y",     "-f",           "lavfi",    "-i"};
  if (stream.sweep) {
    command.push_back(SweepSource(kStandinSweep, SweepPeriodsMade));
  } else {
    // Tones run 10 seconds at 44100 Hz and are served whole, without a cut.
    command.insert(command.end(), {SineSource(stream.toneHz, 4, 44100) + ":duration=" +
                                       std::to_string(PlainSeconds),
                                   "-ac", "2"});
  }
  // The sweep's MP3 frames stand alone (no bit reservoir), so any frame may follow the
  // loop's last.
  if (stream.codec == "mp3") {
    command.insert(command.end(), {"-c:a", "libmp3lame", "-b:a", "128k"});
    if (stream.sweep) command.insert(command.end(), {"-reservoir", "0"});
    // With no ID3 tag and no Xing info frame, the file holds only audio frames. SplitFrames can
    // then walk the sweep's file, and a looped tone replays nothing but audio.
    command.insert(command.end(),
                   {"-id3v2_version", "0", "-write_xing", "0", "-f", "mp3", output});
  } else {
    // ADTS gives each AAC frame its own header, which SplitFrames needs to find frame boundaries.
    command.insert(command.end(), {"-c:a", "aac", "-b:a", stream.sweep ? "128k" : "96k", "-f",
                                   "adts", output});
  }
  return command;
}

// One argument per line. This text is compared with made-by, so any change to an argument remakes
// the item.
std::string JoinCommand(const std::vector<std::string>& command) {
  std::string text;
  for (const auto& arg : command) text += arg + '\n';
  return text;
}

bool ReadWholeFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  // bad() reports a read error; reaching the end of the file is not one.
  return !in.bad();
}

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// Writes frames [first, first + count) of the cut's source as output.
bool CutLoop(const LoopCut& cut, const fs::path& folder, const std::string& output,
             std::string& error) {
  std::string bytes;
  std::optional<std::vector<std::string_view>> frames;
  if (ReadWholeFile(folder / cut.source, bytes)) frames = SplitFrames(bytes, cut.codec);
  // Too few frames, or a file that is not a clean run of frames, fails the whole item.
  if (!frames || frames->size() < cut.first + cut.count) {
    error = "cannot cut a loop out of " + (folder / cut.source).string();
    return false;
  }
  std::ofstream out(folder / output, std::ios::binary);
  for (std::size_t i = cut.first; i < cut.first + cut.count; ++i)
    out.write((*frames)[i].data(), static_cast<std::streamsize>((*frames)[i].size()));
  // A stream that failed to open also fails the flush, so both cases end here.
  if (!out.flush()) {
    error = "cannot write " + (folder / output).string();
    return false;
  }
  std::error_code ec;
  // The source is dropped once the loop is cut; a failure to remove it is ignored.
  fs::remove(folder / cut.source, ec);
  return true;
}

}  // namespace

bool RunProgram(const std::vector<std::string>& arguments, const std::string& folder,
                const std::string& logPath, const std::atomic<bool>& cancel, std::string& error) {
  SpawnActions spawn;
  // Standard output is appended to logPath and standard error is duplicated onto it. Input comes
  // from /dev/null, the child starts in folder, and posix_spawnp looks arguments[0] up in PATH.
  posix_spawn_file_actions_addopen(&spawn.actions, 1, logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&spawn.actions, 1, 2);
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.c_str());
  std::vector<char*> argv;
  for (const auto& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[0], &spawn.actions, nullptr, argv.data(), environ);
  if (failed != 0) {
    error = "cannot run " + arguments[0] + ": " + std::strerror(failed);
    return false;
  }
  int status = 0;
  bool cancelled = false;
  // Polls every 10 ms with WNOHANG instead of blocking, so a cancel is noticed while the child
  // runs; waitpid returns 0 until the child ends.
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      error = "lost " + arguments[0] + ": " + std::strerror(errno);
      return false;
    }
    // SIGTERM is sent once; the loop still waits for the child to exit so that it is reaped.
    if (cancel && !cancelled) {
      kill(child, SIGTERM);
      cancelled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (cancelled) {
    error = "the stand-in is stopping";
    return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  // Exit status 127 is taken to mean the program could not be executed.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    error = arguments[0] + " was not found";
  else
    error = arguments[0] + " failed, see " + logPath;
  return false;
}

std::vector<double> PlaylistDurations(const std::string& playlist) {
  std::vector<double> durations;
  std::istringstream lines(playlist);
  std::string line;
  while (std::getline(lines, line)) {
    // strtod starts after the 8-character prefix and stops at the comma, so "#EXTINF:2.000000,"
    // gives 2.0.
    if (line.rfind("#EXTINF:", 0) == 0) durations.push_back(std::strtod(line.c_str() + 8, nullptr));
  }
  return durations;
}

GeneratedAudio::GeneratedAudio(std::string mediaDir, std::string logPath,
                               std::function<void()> allMade)
    : logPath_(std::move(logPath)), allMade_(std::move(allMade)) {
  // Each shared future is taken from its promise here, before any thread can wait on it; order_
  // records creation order, which Run follows.
  const auto add = [&](std::unique_ptr<Item>& item, const std::string& name) {
    item = std::make_unique<Item>();
    item->folder = mediaDir + "/" + name;
    item->ready = item->done.get_future().share();
    order_.push_back(item.get());
  };
  for (const auto& channel : PortalChannels()) {
    auto& item = channels_[channel.id];
    add(item, "channel-" + channel.id);
    item->command = HlsCommand(channel);
    item->hls = true;
    item->seconds = HlsSeconds;
  }
  for (const auto& stream : PlainStreams()) {
    auto& item = plains_[stream.file];
    add(item, "plain-" + stream.file);
    item->output = "loop." + stream.codec;
    if (stream.sweep) {
      const long frameSamples = stream.codec == "mp3" ? Mp3FrameSamples : AacFrameSamples;
      // The cut skips one period of frames and serves the next. For example, a 460,800-sample
      // period with 1152-sample MP3 frames gives frames 400 through 799.
      const auto frames = static_cast<std::size_t>(kStandinSweep.periodFrames / frameSamples);
      item->cut = LoopCut{"programme." + stream.codec, stream.codec, frames, frames};
      item->command = PlainCommand(stream, item->cut->source);
      item->seconds = kStandinSweep.PeriodSeconds();
    } else {
      item->command = PlainCommand(stream, item->output);
      item->seconds = PlainSeconds;
    }
  }
}

void GeneratedAudio::Start() {
  // Only the first call starts the worker.
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
}

GeneratedAudio::~GeneratedAudio() {
  // Setting stopping_ makes Run skip the remaining items and makes RunProgram end a running
  // ffmpeg, so join returns soon and every promise still gets set.
  stopping_ = true;
  if (worker_.joinable()) worker_.join();
}

void GeneratedAudio::Run() {
  bool allMade = true;
  for (Item* item : order_) {
    if (stopping_)
      item->error = "the stand-in is stopping";
    else
      Make(*item);
    allMade = allMade && item->error.empty();
    // Set for every item, whether made, failed or skipped, so no caller waiting in Channel or
    // Plain stays blocked once Run reaches that item.
    item->done.set_value();
  }
  if (allMade && allMade_) allMade_();
}

void GeneratedAudio::Make(Item& item) {
  std::error_code ec;
  const fs::path folder = item.folder;
  std::string command = JoinCommand(item.command);
  // The cut's description is added to the recorded command, so changing the cut also forces a
  // remake.
  if (item.cut)
    command += "cut " + item.cut->codec + " frames " + std::to_string(item.cut->first) + "+" +
               std::to_string(item.cut->count) + " into " + item.output + "\n";
  std::string previous;
  if (!ReadWholeFile(folder / "made-by", previous) || previous != command) {
    // Made aside and moved into place whole, so several stand-ins may share one media
    // folder: a reader never sees a half-made item, and the first to finish wins.
    const fs::path aside = item.folder + ".making-" + std::to_string(getpid());
    // Leftovers from an earlier run with the same process id are cleared first; only
    // create_directories' error is checked.
    fs::remove_all(aside, ec);
    fs::create_directories(aside, ec);
    if (ec) {
      item.error = "cannot create " + aside.string() + ": " + ec.message();
      return;
    }
    const bool made = RunProgram(item.command, aside.string(), logPath_, stopping_, item.error) &&
                      (!item.cut || CutLoop(*item.cut, aside, item.output, item.error));
    if (made) std::ofstream(aside / "made-by", std::ios::binary) << command;
    if (made && (!ReadWholeFile(folder / "made-by", previous) || previous != command)) {
      fs::remove_all(folder, ec);  // an outdated item
      fs::rename(aside, folder, ec);
    }
    // After a successful rename nothing is left at aside; otherwise this removes the unused or
    // failed attempt.
    fs::remove_all(aside, ec);
    if (!made) return;
  }

  if (!item.hls) {
    auto loop = std::make_shared<PlainLoop>();
    if (!ReadWholeFile(folder / item.output, loop->bytes) || loop->bytes.empty()) {
      item.error = "cannot read the audio in " + item.folder;
      return;
    }
    // Bytes per second over the loop's nominal length; for example, 160,000 bytes over 10 seconds
    // gives 16,000, which matches 128 kbps.
    loop->bytesPerSecond = static_cast<double>(loop->bytes.size()) / item.seconds;
    item.plainLoop = std::move(loop);
    return;
  }

  std::string playlist;
  auto loop = std::make_shared<HlsLoop>();
  if (ReadWholeFile(folder / "loop.m3u8", playlist)) {
    const auto durations = PlaylistDurations(playlist);
    for (std::size_t i = 0; i < durations.size(); ++i) {
      HlsLoop::Segment segment{{}, durations[i]};
      // Segments are read by index, so the nth EXTINF duration is paired with seg{n}.ts.
      if (!ReadWholeFile(folder / ("seg" + std::to_string(i) + ".ts"), segment.bytes)) break;
      AddContinuitySteps(segment.bytes, loop->counterSteps);
      loop->segments.push_back(std::move(segment));
    }
    double total = 0;
    for (const auto d : durations) total += d;
    // The loop length in 90 kHz ticks; 16.0 seconds of durations gives 1,440,000.
    loop->loopTicks = std::llround(total * 90000.0);
    // A missing segment discards them all, so a loop is either complete or reported as an error.
    if (loop->segments.size() != durations.size()) loop->segments.clear();
  }
  if (loop->segments.empty()) {
    item.error = "cannot read the HLS segments in " + item.folder;
    return;
  }
  item.hlsLoop = std::move(loop);
}

std::shared_ptr<const HlsLoop> GeneratedAudio::Channel(const std::string& channelId,
                                                       std::string& error) const {
  const auto it = channels_.find(channelId);
  if (it == channels_.end()) {
    error = "no such channel";
    return nullptr;
  }
  // Blocks until Run sets this item's promise, which never happens before Start. error was written
  // before that point, so reading it after the wait is properly ordered.
  it->second->ready.wait();
  error = it->second->error;
  return it->second->hlsLoop;
}

std::shared_ptr<const PlainLoop> GeneratedAudio::Plain(const std::string& file,
                                                       std::string& error) const {
  const auto it = plains_.find(file);
  if (it == plains_.end()) {
    error = "no such stream";
    return nullptr;
  }
  // Same wait as in Channel; a failed item returns null along with its reason.
  it->second->ready.wait();
  error = it->second->error;
  return it->second->plainLoop;
}
