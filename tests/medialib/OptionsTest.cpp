// Option routing, argument splitting and per-stream option filtering with real FFmpeg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "medialib/FFFunctions.h"
#include "medialib/FFLog.h"
#include "medialib/FFOptions.h"

using medialib_test::MakeAudioVideoFile;
using medialib_test::RequirePlayerLibraries;
using medialib_test::TLogCapture;
using medialib_test::TTempDir;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

std::string Entry(AVDictionary* dict, const char* key) {
  const AVDictionaryEntry* e = fn::av_dict_get(dict, key, nullptr, 0);
  return e != nullptr ? e->value : "<none>";
}

// Fixture giving each test the player libraries loaded and a TFFOptions whose dictionaries
// init_opts has just reset.
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    RequirePlayerLibraries();
    FOptions.init_opts();
  }
  TFFOptions FOptions;
};

// One routing case: the option and value handed to opt_default, its expected return, and what each
// of the four dictionaries should hold under the option's own name afterwards.
struct TRouteCase {
  const char* opt;
  const char* arg;
  int result;
  const char* codec;   // expected value in each dictionary, "<none>" for absent
  const char* format;
  const char* sws;
  const char* swr;
};
// Names the case in test output as opt=arg, for example "probesize=32768", instead of a byte dump
// of the struct.
void PrintTo(const TRouteCase& c, std::ostream* os) { *os << c.opt << "=" << c.arg; }

class OptionRoutingTest : public OptionsTest, public testing::WithParamInterface<TRouteCase> {};

// Every dictionary is checked for each case, so a value landing in one extra layer fails as surely
// as one that is missing.
TEST_P(OptionRoutingTest, ReachesTheLayersThatKnowIt) {
  const TRouteCase& c = GetParam();
  EXPECT_EQ(FOptions.opt_default(c.opt, c.arg), c.result);
  EXPECT_EQ(Entry(FOptions.codec_opts(), c.opt), c.codec);
  EXPECT_EQ(Entry(FOptions.format_opts(), c.opt), c.format);
  EXPECT_EQ(Entry(FOptions.sws_dict(), c.opt), c.sws);
  EXPECT_EQ(Entry(FOptions.swr_opts(), c.opt), c.swr);
}

// probesize reaches only the format layer and strict reaches codec and format. sws_flags and
// linear_interp reach only their scaler and resampler dictionaries. Refused values (srcw, a bad
// flag) and an unknown name leave all four empty and return their error code.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionRoutingTest,
    testing::Values(
        TRouteCase{"probesize", "32768", 0, "<none>", "32768", "<none>", "<none>"},
        TRouteCase{"strict", "-2", 0, "-2", "-2", "<none>", "<none>"},
        // The layer is decided before the stream specifier; the key keeps it.
        TRouteCase{"threads:a", "2", 0, "2", "<none>", "<none>", "<none>"},
        // Known to the codec layer only without its media letter; stored under the full name.
        TRouteCase{"vthreads", "3", 0, "3", "<none>", "<none>", "<none>"},
        TRouteCase{"sws_flags", "bilinear", 0, "<none>", "<none>", "bilinear", "<none>"},
        TRouteCase{"linear_interp", "0", 0, "<none>", "<none>", "<none>", "0"},
        TRouteCase{"srcw", "100", AVERROR(EINVAL), "<none>", "<none>", "<none>", "<none>"},
        TRouteCase{"sws_flags", "no_such_flag", AVERROR(EINVAL), "<none>", "<none>", "<none>", "<none>"},
        TRouteCase{"no_such_option", "1", AVERROR_OPTION_NOT_FOUND, "<none>", "<none>", "<none>", "<none>"}));

// Refusals leave their text in LastOptionError. The last check shows that a not-found name returns
// its own code without overwriting the text kept from the previous refusal.
TEST_F(OptionsTest, RefusalsRecordTheirText) {
  EXPECT_EQ(FOptions.opt_default("srcw", "100"), AVERROR(EINVAL));
  EXPECT_EQ(LastOptionError(),
            "Directly using swscale dimensions/format options is not supported, please use the -s "
            "or -pix_fmt options");
  EXPECT_LT(FOptions.opt_default("sws_flags", "no_such_flag"), 0);
  EXPECT_EQ(LastOptionError(), "Error setting option \"sws_flags\"");
  // An unknown name records nothing new.
  EXPECT_EQ(FOptions.opt_default("no_such_option", "1"), AVERROR_OPTION_NOT_FOUND);
  EXPECT_EQ(LastOptionError(), "Error setting option \"sws_flags\"");
}

// With the codec library unloaded, opt_default answers ENOSYS with the not-loaded text, and
// FetchSwsFlags yields 0.
TEST_F(OptionsTest, UnboundLibrariesAreReportedNotCalled) {
  FFLoader().Unload(avCodec);
  EXPECT_EQ(FOptions.opt_default("probesize", "32768"), AVERROR(ENOSYS));
  EXPECT_EQ(LastOptionError(), "FFmpeg libraries not loaded.");
  EXPECT_EQ(FOptions.FetchSwsFlags(), 0);
}

// The capture lowers the global logger to llVerbose; at the default llInfo the routing line would
// not be delivered.
TEST_F(OptionsTest, BothLayersLogTheRoutingLine) {
  TLogCapture log(llVerbose);
  EXPECT_EQ(FOptions.opt_default("strict", "-2"), 0);
  EXPECT_THAT(log.Lines(), testing::Contains(HasSubstr("Routing option \"strict\" to both codec and muxer layer")));
}

// A value beginning with + is appended to the stored string ("+genpts" then "+igndts" gives
// "+genpts+igndts"), while a value without a sign replaces it whole.
TEST_F(OptionsTest, FlagValuesWithSignsAccumulate) {
  EXPECT_EQ(FOptions.opt_default("fflags", "+genpts"), 0);
  EXPECT_EQ(FOptions.opt_default("fflags", "+igndts"), 0);
  EXPECT_EQ(Entry(FOptions.format_opts(), "fflags"), "+genpts+igndts");
  EXPECT_EQ(FOptions.opt_default("fflags", "nobuffer"), 0);
  EXPECT_EQ(Entry(FOptions.format_opts(), "fflags"), "nobuffer");
}

// FetchSwsFlags returns 0 and leaves the parsed flags, here SWS_BILINEAR, in sws_flags().
// init_opts then sets the format dictionary back to null and leaves the scaler dictionary with the
// single entry flags=bicubic.
TEST_F(OptionsTest, InitOptsLeavesOnlyTheBicubicScaler) {
  FOptions.opt_default("probesize", "32768");
  FOptions.opt_default("sws_flags", "bilinear");
  EXPECT_EQ(FOptions.FetchSwsFlags(), 0);
  EXPECT_EQ(FOptions.sws_flags(), static_cast<unsigned>(SWS_BILINEAR));
  FOptions.init_opts();
  EXPECT_EQ(FOptions.format_opts(), nullptr);
  EXPECT_EQ(Entry(FOptions.sws_dict(), "flags"), "bicubic");
  EXPECT_EQ(fn::av_dict_count(FOptions.sws_dict()), 1);
}

// Input text and the argument vector SplitArguments should produce from it.
struct TSplitCase {
  const char* text;
  std::vector<std::string> args;
};
// Brackets make leading or trailing blanks and the empty text visible in test names.
void PrintTo(const TSplitCase& c, std::ostream* os) { *os << "[" << c.text << "]"; }

class SplitArgumentsTest : public testing::TestWithParam<TSplitCase> {};

TEST_P(SplitArgumentsTest, Splits) { EXPECT_EQ(SplitArguments(GetParam().text), GetParam().args); }

// Runs of spaces and tabs separate arguments, and double quotes group words or yield an empty
// argument. A backslash run before a quote is halved, and an odd run leaves a literal quote.
// Backslashes not before a quote stay as written, non-ASCII bytes pass through, and empty text
// gives no arguments.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitArgumentsTest,
    testing::Values(TSplitCase{"  -probesize\t32768   -fflags +genpts ", {"-probesize", "32768", "-fflags", "+genpts"}},
                    TSplitCase{R"(-user_agent "Wavelark U 6.00")", {"-user_agent", "Wavelark U 6.00"}},
                    TSplitCase{R"(a\\\"b)", {R"(a\"b)"}},           // odd run: one backslash and a quote
                    TSplitCase{R"(a\\\\"b c")", {R"(a\\b c)"}},     // even run: two backslashes, quote toggles
                    TSplitCase{R"(C:\dir\file x)", {R"(C:\dir\file)", "x"}},
                    TSplitCase{R"(-headers "" 電台)", {"-headers", "", "電台"}},
                    TSplitCase{"", {}}));

// A dash argument becomes a name, without its dash, paired with the next argument; a trailing name
// gets an empty value. A word where a name is expected, and a bare "-", go to the invalid
// callback. After the callback refuses "bad" the walk still goes on to "-last", but the overall
// result is false.
TEST(WalkDefaultOptions, PairsNamesWithValuesAndReportsStrays) {
  std::vector<std::pair<std::string, std::string>> calls;
  std::vector<std::string> invalid;
  const bool ok = WalkDefaultOptions(
      {"stray", "-a", "1", "-", "-bad", "2", "-last"},
      [&](const std::string& opt, const std::string& arg) {
        calls.emplace_back(opt, arg);
        return opt != "bad";
      },
      [&](const std::string& arg) { invalid.push_back(arg); });
  EXPECT_FALSE(ok);
  EXPECT_THAT(calls, ElementsAre(std::pair<std::string, std::string>{"a", "1"},
                                 std::pair<std::string, std::string>{"bad", "2"},
                                 std::pair<std::string, std::string>{"last", ""}));
  EXPECT_THAT(invalid, ElementsAre("stray", "-"));
}

// Table booleans go to global_opts in order as "1", or "0" for the no-prefixed form, and the
// OPT_PERFILE option goes to file_opts. A name not in the table lands in the file group's format
// dictionary, which is moved out of the options object.
TEST_F(OptionsTest, ParseOptionsSortsTableOptionsAndMovesTheDictionaries) {
  int dummy = 0;
  const TOptionDef table[] = {
      {"nodisp", OPT_BOOL, {&dummy}, "disable graphical display", nullptr},
      {"ss", OPT_HAS_ARG | OPT_PERFILE, {&dummy}, "seek to a given position", "pos"},
      {"loop", OPT_BOOL, {&dummy}, "loop", nullptr},
      {nullptr, 0, {nullptr}, nullptr, nullptr},
  };
  // Starts with empty option groups; the test calls it again before each later parse whose groups
  // it inspects or relies on.
  FOptions.init_parse_context();
  std::vector<std::string> args = {"-nodisp", "-ss", "5", "-probesize", "32768", "-noloop"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // argv points into the strings of args, which must stay alive and unchanged until parsing is
  // done.
  ASSERT_EQ(FOptions.parse_options(nullptr, static_cast<int>(argv.size()), argv.data(), table, nullptr, true), 0);
  const TOptionParseContext& ctx = FOptions.OptionParseContext();
  ASSERT_EQ(ctx.global_opts.nb_opts, 2);
  EXPECT_EQ(ctx.global_opts.opts[0].key, "nodisp");
  EXPECT_EQ(ctx.global_opts.opts[0].val, "1");
  EXPECT_EQ(ctx.global_opts.opts[1].key, "loop");
  EXPECT_EQ(ctx.global_opts.opts[1].val, "0");
  ASSERT_EQ(ctx.file_opts.nb_opts, 1);
  EXPECT_EQ(ctx.file_opts.opts[0].val, "5");
  EXPECT_EQ(Entry(ctx.file_opts.format_opts, "probesize"), "32768");
  EXPECT_EQ(FOptions.format_opts(), nullptr);  // fresh dictionaries for the next round

  FOptions.init_parse_context();
  std::vector<std::string> bad = {"-ss"};
  std::vector<char*> badv = {bad[0].data()};
  // -ss takes an argument, so a lone -ss is refused.
  EXPECT_EQ(FOptions.parse_options(nullptr, 1, badv.data(), table, nullptr, true), AVERROR(EINVAL));
  // With the last argument true, a word that is not an option is refused and its text recorded.
  // With false, the same word parses with result 0.
  std::vector<std::string> stray = {"input.mp3"};
  std::vector<char*> strayv = {stray[0].data()};
  EXPECT_EQ(FOptions.parse_options(nullptr, 1, strayv.data(), table, nullptr, true), AVERROR(EINVAL));
  EXPECT_EQ(LastOptionError(), "Failed to parse options on \"input.mp3\"");
  FOptions.init_parse_context();
  EXPECT_EQ(FOptions.parse_options(nullptr, 1, strayv.data(), table, nullptr, false), 0);
}

// Opens a generated file with audio at index 0 and video at index 1, so per-stream filtering meets
// real streams. avformat_close_input also sets FInput back to null.
class StreamOptionsTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    const std::string path = MakeAudioVideoFile(FDir);
    ASSERT_EQ(fn::avformat_open_input(&FInput, path.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(FInput->nb_streams, 2u);
  }
  void TearDown() override { fn::avformat_close_input(&FInput); }
  AVStream* Audio() const { return FInput->streams[0]; }
  AVStream* Video() const { return FInput->streams[1]; }

  TTempDir FDir;
  AVFormatContext* FInput = nullptr;
};

// threads:a reaches only the audio stream, vthreads only the video stream, and strict, having no
// specifier, both. Each stream's dictionary holds exactly two keys, stored without specifier or
// media letter.
TEST_F(StreamOptionsTest, SpecifiersAndMediaLettersPickTheStreams) {
  FOptions.opt_default("threads:a", "2");
  FOptions.opt_default("vthreads", "3");
  FOptions.opt_default("strict", "-2");
  TStreamOptions perStream;
  ASSERT_EQ(StreamInfoOptions(FInput, FOptions.codec_opts(), perStream), 0);
  ASSERT_EQ(perStream.size(), 2u);
  EXPECT_EQ(Entry(perStream[0], "threads"), "2");
  EXPECT_EQ(Entry(perStream[0], "strict"), "-2");
  EXPECT_EQ(Entry(perStream[1], "threads"), "3");
  EXPECT_EQ(Entry(perStream[1], "strict"), "-2");
  EXPECT_EQ(fn::av_dict_count(perStream[0]), 2);
  EXPECT_EQ(fn::av_dict_count(perStream[1]), 2);
}

// An unparseable stream specifier makes FilterCodecOptions return EINVAL, leave the output
// dictionary null and record the text.
TEST_F(StreamOptionsTest, MalformedSpecifierFailsTheFilter) {
  FOptions.opt_default("threads:#nonsense", "2");
  TAVDictionaryPtr filtered;
  EXPECT_EQ(FilterCodecOptions(FOptions.codec_opts(), Audio()->codecpar->codec_id, FInput, Audio(),
                               nullptr, filtered),
            AVERROR(EINVAL));
  EXPECT_EQ(filtered, nullptr);
  EXPECT_EQ(LastOptionError(), "invalid stream specification");
}

}  // namespace
