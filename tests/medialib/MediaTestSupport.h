// Helpers shared by the media library tests: a temporary folder, small stand-in shared
// libraries compiled at test time, and media files made with the ffmpeg tool.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "medialib/FFLoad.h"
#include "medialib/FFLog.h"

namespace medialib_test {

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wl-medialib-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(File(name), std::ios::binary) << content;
  }

 private:
  std::string FPath;
};

// Compiles a shared library exporting one stub per name; each stub returns 0, which every
// bound caller (version queries, driver counts, network init) reads as "nothing".
inline void BuildStubLibrary(const TTempDir& dir, const std::string& fileName,
                             const std::vector<std::string>& names) {
  std::string source;
  for (const std::string& name : names) source += "long " + name + "(void) { return 0; }\n";
  dir.Write(fileName + ".c", source);
  const std::string command = "cc -shared -fPIC -o '" + dir.File(fileName) + "' '" +
                              dir.File(fileName + ".c") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A short NUT file with one audio stream (index 0) and one video stream (index 1).
inline std::string MakeAudioVideoFile(const TTempDir& dir) {
  const std::string path = dir.File("av.nut");
  const std::string command =
      "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:duration=0.2 -f lavfi "
      "-i testsrc=duration=0.2:size=32x32:rate=5 -map 0:a -map 1:v -c:a pcm_s16le -c:v rawvideo -y '" +
      path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return path;
}

// Collects the logger's lines (delivered synchronously) while it lives; restores the
// defaults when it goes.
class TLogCapture {
 public:
  explicit TLogCapture(TLogLevel level) {
    TFFLogger& logger = GlobalLogger();
    logger.SetSynchronous(true);
    logger.SetLogLevel(level);
    logger.SetOnLog([this](const void*, uint64_t, TLogLevel, const std::string& msg) {
      std::lock_guard guard(FLock);
      FLines.push_back(msg);
    });
  }
  ~TLogCapture() {
    TFFLogger& logger = GlobalLogger();
    logger.SetOnLog(nullptr);
    logger.SetLogLevel(llInfo);
    logger.SetSynchronous(false);
  }
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;
  std::vector<std::string> Lines() {
    FlushLogger();
    std::lock_guard guard(FLock);
    return FLines;
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FLines;
};

// Loads the player's nine libraries from the default search for tests that need them.
inline void RequirePlayerLibraries() {
  FFLoader().SetLibraryPath("");
  ASSERT_TRUE(FFLoader().Load(PlayerLibraries)) << FFLoader().LastErrMsg();
}

}  // namespace medialib_test
