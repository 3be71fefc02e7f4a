// The decoder component. Every player owns one and attaches its open input to it (and
// null when the input closes), so users can read the stream information of what plays
// without opening the input a second time.
//
// The information is computed once at attach time and kept under a lock: the read thread
// attaches, the main thread reads, and the format context itself is never touched after
// the attach call returns.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "medialib/FFBaseComponent.h"
#include "medialib/FFOptions.h"

struct AVFormatContext;

class TCustomDecoder : public TFFBaseComponent {
 public:
  explicit TCustomDecoder(std::string name = {});
  ~TCustomDecoder() override;
  const char* ClassName() const override { return "TCustomDecoder"; }

  // Loaded(DecoderLibraries); when True also re-initialises the option sets.
  bool AVLibLoaded();
  // Sets LibraryPath, loads DecoderLibraries; init_opts on success, the loader's text in
  // LastErrMsg on failure.
  bool LoadAVLib(const std::string& APath);
  void UnloadAVLib();

  // Option routing over the component's own TFFOptions; failures land in LastErrMsg.
  bool opt_default(const std::string& opt, const std::string& arg);
  bool DefaultOptions(const std::string& AOptions);
  TFFOptions& Options() { return FOptions; }

  // Attaches an open input (or null to detach). Throws ELibraryNotLoaded when one of
  // DecoderLibraries is missing; the previous attachment is only forgotten, never closed.
  void SetFileHandle(AVFormatContext* ctx);
  AVFormatContext* FileHandle() const;

  // -1 while nothing is attached.
  int64_t FileSize() const;
  int StreamCount() const;
  int ProgramCount() const;
  int AudioStreamCount() const;
  int VideoStreamCount() const;
  int SubtitleStreamCount() const;
  int FirstAudioStreamIndex() const;
  int FirstVideoStreamIndex() const;
  int FirstSubtitleStreamIndex() const;
  // Empty while nothing is attached.
  std::string FormatName() const;
  std::string FormatLongName() const;
  // One line per stream: "Stream #0:<index>: <codec description>".
  std::vector<std::string> FileStreamInfo() const;
  // The format line, duration and bit rate, then the stream lines.
  std::string FileInfoText() const;

  std::string LastErrMsg() const;

 private:
  struct TStreamInfo {
    int64_t FileSize = -1;
    int StreamCount = -1;
    int ProgramCount = -1;
    int AudioStreamCount = -1;
    int VideoStreamCount = -1;
    int SubtitleStreamCount = -1;
    int FirstAudioStreamIndex = -1;
    int FirstVideoStreamIndex = -1;
    int FirstSubtitleStreamIndex = -1;
    std::string FormatName;
    std::string FormatLongName;
    std::vector<std::string> StreamLines;
    std::string InfoText;
  };
  static TStreamInfo ComputeInfo(AVFormatContext* ctx);
  void ReportError(const std::string& msg);

  mutable std::mutex FLock;  // guards the fields below
  AVFormatContext* FFileHandle = nullptr;
  TStreamInfo FInfo;
  std::string FLastErrMsg;
  TFFOptions FOptions;  // used by the owning thread only
};

class TFFDecoder : public TCustomDecoder {
 public:
  using TCustomDecoder::TCustomDecoder;
  const char* ClassName() const override { return "TFFDecoder"; }
};
