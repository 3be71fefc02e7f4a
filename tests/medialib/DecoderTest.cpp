// The decoder component's view of an attached input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "MediaTestSupport.h"
#include "medialib/FFDecode.h"
#include "medialib/FFFunctions.h"

using medialib_test::MakeAudioVideoFile;
using medialib_test::RequirePlayerLibraries;
using medialib_test::TTempDir;
using testing::HasSubstr;

namespace {

// Without an input, the size, every count and every first index read -1, and the format name is
// empty. The values are widened to int64_t, so one expectation covers all nine.
void ExpectDetached(const TFFDecoder& decoder) {
  EXPECT_EQ(decoder.FileHandle(), nullptr);
  for (int64_t value : {decoder.FileSize(), int64_t{decoder.StreamCount()}, int64_t{decoder.ProgramCount()},
                        int64_t{decoder.AudioStreamCount()}, int64_t{decoder.VideoStreamCount()},
                        int64_t{decoder.SubtitleStreamCount()}, int64_t{decoder.FirstAudioStreamIndex()},
                        int64_t{decoder.FirstVideoStreamIndex()}, int64_t{decoder.FirstSubtitleStreamIndex()}}) {
    EXPECT_EQ(value, -1);
  }
  EXPECT_EQ(decoder.FormatName(), "");
}

// Opens a generated file holding an audio stream and a video stream through the loaded library.
// Attaching it must give the file's size on disk, stream 0 as pcm_s16le audio, stream 1 as
// rawvideo and "nut" as the format.
TEST(Decoder, AttachedInputIsDescribedAndDetachingForgetsIt) {
  RequirePlayerLibraries();
  TTempDir dir;
  const std::string path = MakeAudioVideoFile(dir);
  AVFormatContext* input = nullptr;
  ASSERT_EQ(fn::avformat_open_input(&input, path.c_str(), nullptr, nullptr), 0);

  TFFDecoder decoder;
  EXPECT_STREQ(decoder.Version(), "7.5");
  EXPECT_EQ(decoder.ReadTimeout(), 30000);
  ExpectDetached(decoder);
  decoder.SetFileHandle(input);
  EXPECT_EQ(decoder.FileHandle(), input);
  EXPECT_EQ(decoder.FileSize(), static_cast<int64_t>(std::filesystem::file_size(path)));
  EXPECT_EQ(decoder.StreamCount(), 2);
  EXPECT_EQ(decoder.ProgramCount(), 0);
  EXPECT_EQ(decoder.AudioStreamCount(), 1);
  EXPECT_EQ(decoder.VideoStreamCount(), 1);
  EXPECT_EQ(decoder.SubtitleStreamCount(), 0);
  EXPECT_EQ(decoder.FirstAudioStreamIndex(), 0);
  EXPECT_EQ(decoder.FirstVideoStreamIndex(), 1);
  EXPECT_EQ(decoder.FirstSubtitleStreamIndex(), -1);
  EXPECT_EQ(decoder.FormatName(), "nut");
  ASSERT_EQ(decoder.FileStreamInfo().size(), 2u);
  EXPECT_THAT(decoder.FileStreamInfo()[0], HasSubstr("Audio: pcm_s16le"));
  EXPECT_THAT(decoder.FileInfoText(), HasSubstr("Stream #0:1: Video: rawvideo"));

  // The decoder never closes what it was given: the player still owns the input.
  decoder.SetFileHandle(nullptr);
  // After detaching, every value reads -1 again, while the input stays open.
  ExpectDetached(decoder);
  // The test opened the input, so the test closes it, and only after the decoder has let go.
  fn::avformat_close_input(&input);
}

// With avFilter unloaded, attaching throws ELibraryNotLoaded even for a null handle, and setting
// an option fails and records the message. After LoadAVLib("") succeeds, options work again.
TEST(Decoder, AttachingWithoutItsLibrariesRaises) {
  RequirePlayerLibraries();
  FFLoader().Unload(avFilter);
  TFFDecoder decoder;
  EXPECT_THROW(decoder.SetFileHandle(nullptr), ELibraryNotLoaded);
  EXPECT_FALSE(decoder.opt_default("probesize", "32768"));
  EXPECT_EQ(decoder.LastErrMsg(), "FFmpeg libraries not loaded.");
  EXPECT_TRUE(decoder.LoadAVLib(""));
  EXPECT_TRUE(decoder.opt_default("probesize", "32768"));
  // "-srcw" is refused with the swscale message. The "-probesize 4096" given before it is still
  // stored, as the next check shows.
  EXPECT_FALSE(decoder.DefaultOptions("-probesize 4096 stray -srcw 5"));
  EXPECT_EQ(decoder.LastErrMsg(),
            "Directly using swscale dimensions/format options is not supported, please use the -s "
            "or -pix_fmt options");
  EXPECT_EQ(fn::av_dict_get(decoder.Options().format_opts(), "probesize", nullptr, 0)->value,
            std::string("4096"));
}

}  // namespace
