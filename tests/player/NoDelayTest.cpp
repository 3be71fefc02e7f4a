// Every connection the player opens over HTTP asks for TCP_NODELAY: the first request's and
// those a live playlist opens for its segments. A request written in two small pieces must
// not wait for the server's delayed acknowledgement.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "PlayerTestSupport.h"

namespace wltest {
namespace {

struct TSockets {
  int open = 0;
  int noDelay = 0;
};

// This process's TCP connections to port on the loopback, and how many have TCP_NODELAY.
TSockets ConnectionsTo(int port) {
  TSockets found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
        ntohs(peer.sin_port) != port)
      continue;
    ++found.open;
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0 && value) ++found.noDelay;
  }
  return found;
}

class NoDelayTest : public PlayerTest {
 protected:
  void TearDown() override {
    FRelease = true;
    FPlayer.reset();
    FServer.reset();
    PlayerTest::TearDown();
  }
  // Serves data's first half, then holds the connection open until the test ends.
  void ServeHeld(const std::string& path, const char* type, std::vector<char> data) {
    FHeld[path] = std::move(data);
    FServer->Server().Get(path, [this, path, type](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(type, [this, path](size_t offset, httplib::DataSink& sink) {
        const std::vector<char>& bytes = FHeld.at(path);
        if (offset == 0) {
          sink.write(bytes.data(), bytes.size() / 2);
          return true;
        }
        while (!FRelease) std::this_thread::sleep_for(10ms);
        return false;
      });
    });
  }
  int Port() const { return std::stoi(FServer->Url("").substr(std::string("http://127.0.0.1:").size())); }

  std::unique_ptr<TLoopbackServer> FServer;
  std::map<std::string, std::vector<char>> FHeld;
  std::atomic<bool> FRelease{false};
};

TEST_F(NoDelayTest, TheStreamsOwnConnectionAndTheSegmentsOfALivePlaylistSetIt) {
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=8 -ac 2 -c:a aac -b:a 64k -f mpegts " +
                        (FDir / "tone.ts").string()));
  WritePatternWav(FDir / "pattern.wav", kRate * 20);
  FServer = std::make_unique<TLoopbackServer>(FDir);
  ServeHeld("/stream.wav", "audio/wav", ReadBytes(FDir / "pattern.wav"));
  ServeHeld("/held.ts", "video/mp2t", ReadBytes(FDir / "tone.ts"));
  FServer->Server().Get("/live.m3u8", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:8\n#EXT-X-MEDIA-SEQUENCE:0\n"
                    "#EXTINF:8.0,\nheld.ts\n",
                    "application/vnd.apple.mpegurl");
  });
  FServer->Start();

  for (const char* path : {"/stream.wav", "/live.m3u8"}) {
    SCOPED_TRACE(path);
    ClearStates();
    FPlayer->TryOpen(FServer->Url(path));
    ASSERT_TRUE(WaitFor([&] { return HasState(psPlay); }));
    const TSockets sockets = ConnectionsTo(Port());
    EXPECT_GE(sockets.open, 1);
    EXPECT_EQ(sockets.noDelay, sockets.open);
    FPlayer->Stop(true);
    ASSERT_TRUE(WaitFor([&] { return HasState(psStop); }));
  }
}

}  // namespace
}  // namespace wltest
