// The log file: lines with CR LF, appending, clearing, and a file that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "LogTestSupport.h"
#include "MediaTestSupport.h"

namespace {

using namespace logtest;

// Points the logger at a log file in a temporary folder and checks what reaches the disk. Each
// line ends in CR LF, a text with breaks becomes several file lines, and reopening appends.
// ClearLogFile empties an open file and deletes a closed one. A file that cannot be written turns
// file logging off with one information report. ReadFile and FileLines read the file back. The
// fixture gives the logger an empty OnLog handler, so the file is the only output unless a test
// sets a handler again.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// The lines of a log file, heads removed; every line must end in CR LF.
std::vector<std::string> FileLines(const std::string& path) {
  const std::string content = ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  // The loop cuts at each CR LF. Afterwards, start lies one past the last CR LF, so a final line
  // lacking CR LF is what remains.
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(WithoutHead(content.substr(start, end - start)));
  }
  // An empty file passes with no lines. Trailing bytes fail the test, but the lines found so far
  // are still returned.
  EXPECT_EQ(start, content.size()) << "text after the last CR LF: " << content.substr(start);
  return lines;
}

class LogFileTest : public LogFixture {
 protected:
  void SetUp() override {
    // Runs first, because FLogger is used right after it.
    LogFixture::SetUp();
    FPath = FDir.File("wavelark.log");
    // With an empty handler, whether reports are skipped depends on the file settings alone.
    FLogger->SetOnLog({});
    FLogger->SetLogFile(FPath);
    FLogger->SetLogToFile(true);
  }
  medialib_test::TTempDir FDir;
  std::string FPath;
};

TEST_F(LogFileTest, LinesAreAppendedWithCrLfFromEitherDeliveryMode) {
  // With a file set and file logging on, reports are not skipped, even without a handler.
  ASSERT_FALSE(FLogger->Skip());
  FLogger->Log(nullptr, llInfo, "first");
  // The rest goes through asynchronous delivery, so FlushLogger must run before the file is read.
  FLogger->SetSynchronous(false);
  // The break makes two file lines, "[Warning] second" and "with a break", each ending in CR LF.
  FLogger->Log(nullptr, llWarning, "second\nwith a break");
  // Level 16 is AV_LOG_ERROR, hence "[Error]" in the file.
  Feed(nullptr, 16, "from %s\n", "FFmpeg");
  FlushLogger();
  // Reopened later, the file is continued, not replaced.
  FLogger->SetLogToFile(false);
  FLogger->SetLogToFile(true);
  FLogger->Log(nullptr, llInfo, "third");
  FlushLogger();
  EXPECT_EQ(FileLines(FPath), (std::vector<std::string>{"[Info] first", "[Warning] second",
                                                         "with a break", "[Error] from FFmpeg",
                                                         "[Info] third"}));
}

TEST_F(LogFileTest, ClearLogFileEmptiesAnOpenFileAndDeletesAClosedOne) {
  FLogger->Log(nullptr, llInfo, "old");
  // Clearing an open file truncates it and leaves it open, so "new" becomes its only line.
  EXPECT_TRUE(FLogger->ClearLogFile());
  EXPECT_EQ(ReadFile(FPath), "");
  FLogger->Log(nullptr, llInfo, "new");
  EXPECT_EQ(FileLines(FPath), std::vector<std::string>{"[Info] new"});

  FLogger->SetLogToFile(false);  // closes it
  // With the file closed, clearing removes it from disk.
  EXPECT_TRUE(FLogger->ClearLogFile());
  EXPECT_FALSE(std::filesystem::exists(FPath));
}

TEST_F(LogFileTest, AFileThatCannotBeWrittenSwitchesFileLoggingOff) {
  // The folders do not exist, so the open fails with "No such file or directory", and the
  // information must carry that text.
  const std::string missingFolder = FDir.File("no/such/folder/wavelark.log");
  const struct {
    const char* Name;
    std::string Path;
    bool HeldByAnother;
    const char* Reason;
  } cases[] = {
      {"missing folder", missingFolder, false, "No such file or directory"},
      {"held by another writer", FPath, true, "in use by another writer"},
  };
  for (const auto& c : cases) {
    // Each case starts from empty captures, because both cases expect exactly one information.
    FCapture.Clear();
    {
      std::lock_guard lock(FInfoLock);
      FInformation.clear();
    }
    int other = -1;
    if (c.HeldByAnother) {
      // Another descriptor takes an exclusive, non-blocking flock on the log path, so the logger
      // finds the file in use. O_CREAT also makes the file exist.
      other = ::open(c.Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(other, 0);
      ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
    // The handler is set again here so that lines can still be checked after the file fails.
    FLogger->SetOnLog(FCapture.Handler());
    FLogger->SetLogFile(c.Path);
    FLogger->SetLogToFile(true);
    FLogger->Log(nullptr, llInfo, "one");
    // Two lines but only one information: after the first failure, file logging is already off.
    FLogger->Log(nullptr, llInfo, "two");
    // The lock is released only after both lines have been logged.
    if (other >= 0) ::close(other);

    EXPECT_FALSE(FLogger->LogToFile()) << c.Name;
    const auto information = Information();
    ASSERT_EQ(information.size(), 1u) << c.Name;
    EXPECT_EQ(information[0].Title, "Information");
    EXPECT_NE(information[0].Text.find(c.Path), std::string::npos) << information[0].Text;
    EXPECT_NE(information[0].Text.find(c.Reason), std::string::npos) << information[0].Text;
    // OnLog still gets every line.
    EXPECT_EQ(FCapture.Messages(), (std::vector<std::string>{"[Info] one", "[Info] two"})) << c.Name;
  }
  // The held file was created by the open in the second case, and nothing was written to it.
  EXPECT_EQ(ReadFile(FPath), "");
}

}  // namespace
