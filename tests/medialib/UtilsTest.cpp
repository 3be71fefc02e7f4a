// Error texts, names for FFmpeg, integer-list options and the main-thread dispatcher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "MediaTestSupport.h"
#include "medialib/FFFunctions.h"
#include "medialib/ErrorText.h"
#include "medialib/EventSync.h"
#include "medialib/FFmpegNames.h"
#include "medialib/IntListOption.h"
#include "medialib/MainThreadDispatcher.h"
#include "medialib/PlainDispatcher.h"

using medialib_test::RequirePlayerLibraries;

namespace {

// Prefix, FFmpeg error code and the text ErrorText should return for them.
struct TErrorCase {
  const char* prefix;
  int code;
  const char* text;
};
// Prints only the code and whether a prefix is present, keeping the long address out of test
// names.
void PrintTo(const TErrorCase& c, std::ostream* os) { *os << "code " << c.code << (*c.prefix ? " with prefix" : ""); }

class ErrorTextTest : public testing::TestWithParam<TErrorCase> {};

TEST_P(ErrorTextTest, ReadsAsTheTableSays) {
  EXPECT_EQ(ErrorText(GetParam().prefix, GetParam().code), GetParam().text);
}

// A non-empty prefix is joined to the text by a colon and a space. An unknown code, 0 included,
// reads "Error number N occurred". -22 carries two wordings joined by " / ".
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTextTest,
    testing::Values(
        TErrorCase{"", -541478725, "End of file"},
        TErrorCase{"https://127.0.0.1:8443/live.m3u8", -110,
                   "https://127.0.0.1:8443/live.m3u8: Connection timed out"},
        TErrorCase{"x", -123456, "x: Error number -123456 occurred"},
        TErrorCase{"", -113, "No route to host"},
        TErrorCase{"", -111, "Connection refused"},
        TErrorCase{"", -22, "Invalid argument / Invalid data found when processing input"},
        // Windows numbers read on Linux would have named these wrongly or not at all.
        TErrorCase{"", -99, "Cannot assign requested address"},
        TErrorCase{"", -101, "Network is unreachable"},
        TErrorCase{"", -10060, "Connection timed out"},
        TErrorCase{"", -875574520, "HTTP or RTSP error: not found(404)"},
        TErrorCase{"", -1094995529, "Invalid data found when processing input"},
        TErrorCase{"", 0, "Error number 0 occurred"}));

// Names reach FFmpeg byte for byte, including non-ASCII text, spaces and query strings. A still
// image is recognised by its extension in any letter case, and only in the last path component, so
// dir.jpg/file is not one.
TEST(NameToFFmpeg, AddressesAndImageNamesReachFFmpegIntact) {
  const std::string address = "https://127.0.0.1:8443/電台/live.m3u8?token=a b";
  EXPECT_EQ(NameToFFmpeg(address), address);
  EXPECT_FALSE(IsStillImageName(address));
  // Under this platform's UTF-8 code page the still image keeps its bytes as well.
  const std::string photo = "/tmp/封面.JPG";
  EXPECT_TRUE(IsStillImageName(photo));
  EXPECT_EQ(NameToFFmpeg(photo), photo);
  EXPECT_EQ(NameFromFFmpeg(photo), photo);
  for (const char* name : {"a.jpeg", "b.Png", "c.mpg1-img", "d.webp"}) EXPECT_TRUE(IsStillImageName(name)) << name;
  for (const char* name : {"a.mp3", "noextension", "dir.jpg/file"}) EXPECT_FALSE(IsStillImageName(name)) << name;
}

// A name of kMaxFFmpegNameBytes - 1 bytes is accepted; one of exactly kMaxFFmpegNameBytes gives an
// empty optional.
TEST(NameToFFmpeg, NameThatDoesNotFitIsRefused) {
  EXPECT_TRUE(NameToFFmpeg(std::string(kMaxFFmpegNameBytes - 1, 'a')).has_value());
  EXPECT_FALSE(NameToFFmpeg(std::string(kMaxFFmpegNameBytes, 'a')).has_value());
}

// The array is described by element size and terminator value: the elements before -1 are set, and
// an array holding only the terminator sets an empty list.
TEST(SetIntListOption, PassesTheElementsBeforeTheTerminator) {
  RequirePlayerLibraries();
  AVFilterGraph* graph = fn::avfilter_graph_alloc();
  ASSERT_NE(graph, nullptr);
  AVFilterContext* sink = fn::avfilter_graph_alloc_filter(graph, fn::avfilter_get_by_name("abuffersink"), "out");
  ASSERT_NE(sink, nullptr);
  auto read = [&](const char* name) {
    uint8_t* value = nullptr;
    EXPECT_GE(fn::av_opt_get(sink, name, AV_OPT_SEARCH_CHILDREN, &value), 0);
    std::string text = value != nullptr ? reinterpret_cast<char*>(value) : "";
    fn::av_free(value);
    return text;
  };
  const int formats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, -1};
  EXPECT_EQ(SetIntListOption(sink, "sample_fmts", formats, sizeof(int), static_cast<uint64_t>(-1),
                             AV_OPT_SEARCH_CHILDREN),
            0);
  EXPECT_EQ(read("sample_fmts"), "0100000008000000");  // binary options read back as hex
  const int empty[] = {-1};
  EXPECT_EQ(SetIntListOption(sink, "sample_rates", empty, sizeof(int), static_cast<uint64_t>(-1),
                             AV_OPT_SEARCH_CHILDREN),
            0);
  EXPECT_EQ(read("sample_rates"), "");
  // Freeing the graph also frees the sink filter allocated in it.
  fn::avfilter_graph_free(&graph);
}

// While sync is on, the worker's call is run by the main thread's dispatcher. The worker only sets
// done after that call returns, so the main thread must pump with ProcessUntil rather than just
// join.
TEST(RunInMainThread, WorkerCallsRunOnTheMainThreadWhileSyncIsOn) {
  TPlainDispatcher dispatcher;
  const std::thread::id mainId = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    RunInMainThread([&] { ranOn = std::this_thread::get_id(); });
    done = true;
  });
  EXPECT_TRUE(dispatcher.ProcessUntil([&] { return done.load(); }, std::chrono::seconds(10)));
  worker.join();
  EXPECT_EQ(ranOn, mainId);

  // With the switch off a worker runs the call itself and never waits for the main thread.
  SetEventSyncEnabled(false);
  std::thread::id workerId;
  std::thread direct([&] {
    workerId = std::this_thread::get_id();
    RunInMainThread([&] { ranOn = std::this_thread::get_id(); });
  });
  direct.join();
  // Turned back on for the tests that follow, which expect sync enabled as the first half of this
  // test did.
  SetEventSyncEnabled(true);
  EXPECT_EQ(ranOn, workerId);
}

// With no dispatcher alive the call runs on the worker itself and the join returns without any
// pumping. The test's own thread still counts as the main thread.
TEST(RunInMainThread, WithoutDispatcherTheCallerRunsIt) {
  bool ran = false;
  std::thread worker([&] { RunInMainThread([&] { ran = true; }); });
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(IsMainThread());
}

}  // namespace
