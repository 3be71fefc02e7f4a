// Shared pieces of the player tests: the real libraries, a main-thread dispatcher, a temp
// folder, loopback servers, generated media and the disk audio driver's captured output.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "medialib/FFLoad.h"
#include "medialib/FFLog.h"
#include "medialib/PlainDispatcher.h"
#include "player/FFPlay.h"
#include "medialib/WaveOutGain.h"
#include "WavHeader.h"

namespace wltest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRate = 44100;

// Loads FFmpeg and SDL2 once for the process, with the disk audio driver.
inline bool LoadLibrariesOnce() {
  static const bool loaded = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    std::string err;
    return PlayerLoadAVLib(nullptr, "", err);
  }();
  return loaded;
}

// Interleaved stereo frames of a pattern that never reads 0, so silence is told apart.
inline int16_t PatternSample(int frame, int channel) {
  const int v = frame % 20000 + 2;
  return static_cast<int16_t>(channel == 0 ? v : -v);
}

inline std::vector<int16_t> PatternSamples(int frames) {
  std::vector<int16_t> samples;
  samples.reserve(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    samples.push_back(PatternSample(i, 0));
    samples.push_back(PatternSample(i, 1));
  }
  return samples;
}

// A 16-bit stereo 44100 Hz WAV file of the pattern.
inline void WritePatternWav(const fs::path& path, int frames) {
  const std::vector<int16_t> samples = PatternSamples(frames);
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::ofstream out(path, std::ios::binary);
  out << StereoWavHeader(kRate, dataBytes);
  out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

inline bool RunFFmpeg(const std::string& args) {
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
  return std::system(cmd.c_str()) == 0;
}

inline std::vector<char> ReadBytes(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  std::vector<char> bytes(ec ? 0 : static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

inline std::vector<int16_t> ReadSamples(const fs::path& path) {
  const std::vector<char> bytes = ReadBytes(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  // An empty capture has no buffers at all, and memcpy takes no null pointer even for 0 bytes.
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// A capture of a float stream (MP3, AAC): the device then plays packed float.
inline std::vector<float> ReadFloatSamples(const fs::path& path) {
  const std::vector<char> bytes = ReadBytes(path);
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// The stereo frames of a capture that are not silent, in order.
inline std::vector<int16_t> AudibleFrames(const std::vector<int16_t>& samples) {
  std::vector<int16_t> audible;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    if (samples[i] == 0 && samples[i + 1] == 0) continue;
    audible.push_back(samples[i]);
    audible.push_back(samples[i + 1]);
  }
  return audible;
}

// The threads of this process whose name starts with prefix, as the kernel names them: the
// player names its own threads, SDL its device threads ("SDLAudioP<id>").
inline int ThreadsNamed(const std::string& prefix) {
  int count = 0;
  std::error_code ec;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

// No thread of a playback is left: read and decoder threads, SDL's device thread, the play
// and notification threads.
inline bool PlaybackThreadsGone() {
  for (const char* name : {"read_thread", "audio_decoder", "SDLAudio", "TPlayThread", "TFFEventThread"})
    if (ThreadsNamed(name) > 0) return false;
  return true;
}

inline size_t FileSize(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<size_t>(size);
}

// An HTTP server on 127.0.0.1 serving a folder, plus whatever handlers a test adds.
class TLoopbackServer {
 public:
  explicit TLoopbackServer(const fs::path& folder) {
    FServer.set_mount_point("/", folder.string());
  }
  void Start() {
    FPort = FServer.bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
  }
  ~TLoopbackServer() {
    FServer.stop();
    if (FThread.joinable()) FThread.join();
  }
  httplib::Server& Server() { return FServer; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
  }

 private:
  httplib::Server FServer;
  int FPort = 0;
  std::thread FThread;
};

// A listening socket that never accepts: connections succeed, requests are never answered.
class TSilentServer {
 public:
  TSilentServer() {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(FSocket, 8);
    socklen_t len = sizeof addr;
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
  }
  ~TSilentServer() { ::close(FSocket); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/live.m3u8"; }

 private:
  int FSocket = -1;
  int FPort = 0;
};

// A player under test with its events and the logger's lines recorded.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadLibrariesOnce());
    char pattern[] = "/tmp/wl-player-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FDir = pattern;
    FCapture = FDir / "capture.raw";
    setenv("SDL_DISKAUDIOFILE", FCapture.c_str(), 1);
    GlobalLogger().SetTriggerEventInMainThread(false);
    GlobalLogger().SetLogLevel(llInfo);
    GlobalLogger().SetOnLog([this](const void* sender, uint64_t, TLogLevel level, const std::string& msg) {
      std::lock_guard lock(FLogLock);
      FLog.push_back(TLogged{sender, level, msg});
    });
    MakePlayer();
  }

  // A new player recording its events; the old one goes first.
  void MakePlayer() {
    FPlayer.reset();
    FPlayer = std::make_unique<TFFPlayer>();
    FPlayer->SetDisableVideo(true);
    FPlayer->SetDisableDisplay(true);
    FPlayer->SetOnState([this](TFFBasePlayer*, TPlayState s) {
      std::lock_guard lock(FEventLock);
      FStates.push_back(s);
    });
    FPlayer->SetOnOpenFailed([this](TFFBasePlayer*) { ++FOpenFailed; });
    FPlayer->SetOnFileOpen([this](TFFBasePlayer*, int64_t duration, int, int, int&, int&) {
      std::lock_guard lock(FEventLock);
      FDurations.push_back(duration);
    });
  }

  void TearDown() override {
    FPlayer.reset();
    GlobalLogger().SetOnLog(nullptr);
    FlushLogger();
    std::error_code ec;
    fs::remove_all(FDir, ec);
  }

  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return FDispatcher.ProcessUntil(done, timeout);
  }
  void Pump(std::chrono::milliseconds time) {
    FDispatcher.ProcessUntil([] { return false; }, time);
  }
  // A psStop delivered while a waiting Stop runs arrives on the notification thread.
  std::vector<TPlayState> States() {
    std::lock_guard lock(FEventLock);
    return FStates;
  }
  void ClearStates() {
    std::lock_guard lock(FEventLock);
    FStates.clear();
  }
  std::vector<int64_t> Durations() {
    std::lock_guard lock(FEventLock);
    return FDurations;
  }
  bool HasState(TPlayState s) {
    const std::vector<TPlayState> states = States();
    return std::find(states.begin(), states.end(), s) != states.end();
  }
  bool Logged(const std::string& text) { return LoggedCount(text) > 0; }
  int LoggedCount(const std::string& text) {
    FlushLogger();
    std::lock_guard lock(FLogLock);
    int n = 0;
    for (const TLogged& line : FLog)
      if (line.msg.find(text) != std::string::npos) ++n;
    return n;
  }
  // A line holding text, reported by the player at that level.
  bool LoggedByPlayer(TLogLevel level, const std::string& text) {
    FlushLogger();
    std::lock_guard lock(FLogLock);
    for (const TLogged& line : FLog)
      if (line.sender == static_cast<const TFFBaseComponent*>(FPlayer.get()) && line.level == level &&
          line.msg.find(text) != std::string::npos)
        return true;
    return false;
  }
  // Waits until the device has been given at least this many seconds of audio.
  bool WaitForCapture(double seconds) {
    const size_t bytes = static_cast<size_t>(seconds * kRate) * 4;
    return WaitFor([&] { return FileSize(FCapture) >= bytes; });
  }

  TPlainDispatcher FDispatcher;
  fs::path FDir;
  fs::path FCapture;
  std::unique_ptr<TFFPlayer> FPlayer;
  std::mutex FEventLock;
  std::vector<TPlayState> FStates;
  std::vector<int64_t> FDurations;
  std::atomic<int> FOpenFailed{0};
  struct TLogged {
    const void* sender;
    TLogLevel level;
    std::string msg;
  };
  std::mutex FLogLock;
  std::vector<TLogged> FLog;
};

}  // namespace wltest
