// wavelark-standin: the outside services of Wavelark U on loopback, so the player can be
// run and tested on a machine without internet. See --help.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "tools/wavelark-standin/CertificateAuthority.h"
#include "tools/wavelark-standin/GeneratedAudio.h"
#include "tools/wavelark-standin/IniSample.h"
#include "tools/wavelark-standin/StandinOptions.h"
#include "tools/wavelark-standin/StandinServices.h"
#include "tools/wavelark-standin/StopLatch.h"

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& message) {
  std::cerr << "wavelark-standin: " << message << "\n";
  return 1;
}

// Written last, and only once both servers listen: whoever waits for it may connect at once.
bool WriteReadyFile(const fs::path& path, int portalPort, int httpPort) {
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << "portal=" << portalPort << "\nhttp=" << httpPort << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(partial, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = ParseStandinOptions(argc, argv, error);
  if (!options) return Fail(error + " (try --help)");
  if (options->showHelp) {
    std::cout << StandinHelpText();
    return 0;
  }

  // Signals are taken by sigwait below; every thread started from here on inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client that hangs up mid-stream must not end the process.
  signal(SIGPIPE, SIG_IGN);

  std::error_code ec;
  const fs::path dir = fs::absolute(options->dir, ec);
  fs::create_directories(dir, ec);
  if (ec) return Fail("cannot create " + dir.string() + ": " + ec.message());
  const fs::path readyFile = dir / "ready";
  const fs::path mediaReadyFile = dir / "media-ready";

  ServerCertificates certificates;
  if (!CreateServerCertificates(certificates, error)) return Fail(error);

  StopLatch stop;
  const fs::path media =
      options->mediaDir.empty() ? dir / "media" : fs::absolute(options->mediaDir, ec);
  auto audio = std::make_unique<GeneratedAudio>(
      media.string(), (dir / "ffmpeg.log").string(),
      [mediaReadyFile] { std::ofstream(mediaReadyFile) << "made\n"; });
  StandinServices services(*options, certificates.server.get(), certificates.serverKey.get(),
                           *audio, stop);
  // Nothing in DIR changes before both ports are ours: a second start that finds them taken
  // must leave the running stand-in's authority and flags alone.
  if (!services.Bind(error)) return Fail(error);
  fs::remove(readyFile, ec);
  fs::remove(mediaReadyFile, ec);
  ServerCertificateFiles files;
  if (!WriteCertificateFiles(certificates, dir.string(), files, error) ||
      !WriteIniSample((dir / "wavelark.ini.sample").string(), services.HttpBase(), error))
    return Fail(error);
  audio->Start();

  const auto serve = [](auto run) {
    return std::thread([run] {
      // A server that stops on its own brings the whole stand-in down.
      if (!run()) kill(getpid(), SIGTERM);
    });
  };
  std::thread portalThread = serve([&] { return services.ServePortal(); });
  std::thread httpThread = serve([&] { return services.ServeHttp(); });

  int exitCode = 0;
  if (!services.WaitUntilServing()) {
    exitCode = Fail("the servers did not start");
  } else if (!WriteReadyFile(readyFile, services.PortalPort(), services.HttpPort())) {
    exitCode = Fail("cannot write " + readyFile.string());
  } else {
    std::cerr << "wavelark-standin: portal https://127.0.0.1:" << services.PortalPort()
              << ", services " << services.HttpBase() << ", trust " << files.caCertificate << "\n";
    int received = 0;
    while (sigwait(&stopSignals, &received) != 0) {
    }
  }

  fs::remove(readyFile, ec);
  stop.Stop();
  services.Stop();
  portalThread.join();
  httpThread.join();
  audio.reset();  // after this nothing writes media-ready any more
  fs::remove(mediaReadyFile, ec);
  std::cerr << "wavelark-standin: stopped\n";
  return exitCode;
}
