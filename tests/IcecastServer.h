// A real Icecast 2 server on loopback with its own configuration, fed a tone by ffmpeg as a
// radio's encoder would feed it, on one MP3 mount. It can be taken down and brought up again
// on the same port, as a server restart looks to its listeners.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "player/ChildProcess.h"

namespace wltest {

class TIcecastServer {
 public:
  static constexpr const char* kProgram = "/usr/bin/icecast2";
  static constexpr const char* kMount = "/live.mp3";

  static bool Installed() { return ::access(kProgram, X_OK) == 0; }

  // The server's configuration and logs go into a folder of its own.
  TIcecastServer() : FFolder(MadeFolder()), FPort(FreePort()) {}
  ~TIcecastServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }

  // Starts the server and its source and waits for the mount; "" or what went wrong.
  std::string Start() {
    WriteConfiguration();
    FServer = std::make_unique<TChildProcess>(
        std::vector<std::string>{kProgram, "-c", (FFolder / "icecast.xml").string()});
    if (!FServer->Started()) return "icecast2 did not start";
    FSource = std::make_unique<TChildProcess>(SourceArguments());
    if (!FSource->Started()) return "ffmpeg did not start";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // ffmpeg gives up when the server is not listening yet; it is started again until the
    // mount is there.
    while (Admin("/admin/listmounts").find(kMount) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return "the mount did not come up";
      if (!FSource->Running()) FSource = std::make_unique<TChildProcess>(SourceArguments());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }
  // Ends the source and the server at once, as a crash or a restart does.
  void Stop() {
    FSource.reset();
    FServer.reset();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + kMount; }
  // Sets the mount's title through the admin interface; false when the server refused.
  bool SetSong(const std::string& song) const {
    return Admin(std::string("/admin/metadata?mount=") + kMount + "&mode=updinfo&song=" + UrlEncoded(song))
               .find("Metadata update successful") != std::string::npos;
  }

 private:
  // Icecast will not run as root: it changes to nobody, who must reach this folder and write
  // its logs there, so it sits right in /tmp and is open to all.
  static std::filesystem::path MadeFolder() {
    char pattern[] = "/tmp/wl-icecast-XXXXXX";
    if (!::mkdtemp(pattern)) return "/tmp";
    ::chmod(pattern, 0777);
    return pattern;
  }
  static int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
  }
  static std::string UrlEncoded(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return out;
  }
  std::vector<std::string> SourceArguments() const {
    return {"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3",
            "-content_type", "audio/mpeg",
            "icecast://source:test-source@127.0.0.1:" + std::to_string(FPort) + kMount};
  }
  // What the admin interface answers, or "" when it cannot be reached.
  std::string Admin(const std::string& path) const {
    httplib::Client client("127.0.0.1", FPort);
    client.set_basic_auth("admin", "test-admin");
    client.set_connection_timeout(3);
    client.set_read_timeout(3);
    const httplib::Result reply = client.Get(path);
    return reply && reply->status == 200 ? reply->body : std::string();
  }
  void WriteConfiguration() const {
    const std::string owner =
        ::getuid() == 0 ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>" : "";
    std::ofstream(FFolder / "icecast.xml")
        << "<icecast><limits><sources>2</sources></limits>"
           "<authentication><source-password>test-source</source-password><admin-user>admin</admin-user>"
           "<admin-password>test-admin</admin-password></authentication><hostname>127.0.0.1</hostname>"
           "<listen-socket><port>"
        << FPort
        << "</port><bind-address>127.0.0.1</bind-address></listen-socket>"
           "<paths><basedir>/usr/share/icecast2</basedir><logdir>"
        << FFolder.string()
        << "</logdir><webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>"
           "</paths><logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog></logging>"
           "<security><chroot>0</chroot>"
        << owner << "</security></icecast>\n";
  }

  const std::filesystem::path FFolder;
  const int FPort;
  std::unique_ptr<TChildProcess> FServer;
  std::unique_ptr<TChildProcess> FSource;
};

}  // namespace wltest
