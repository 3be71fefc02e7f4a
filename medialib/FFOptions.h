// FFmpeg options by name and value, routed to the layer that understands them: codec,
// format (demuxer and protocol), picture scaler or audio resampler. Each player and each
// decoder component owns one TFFOptions; the dictionaries apply to its next open.
//
// TFFOptions is not thread-safe: its owner uses it from one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodec;
struct AVDictionary;
struct AVFormatContext;
struct AVStream;

// Frees a dictionary through the bound av_dict_free (nothing when avutil is unbound).
struct TAVDictionaryDeleter {
  void operator()(AVDictionary* dict) const;
};
using TAVDictionaryPtr = std::unique_ptr<AVDictionary, TAVDictionaryDeleter>;

// Flags of a TOptionDef.
inline constexpr int OPT_HAS_ARG = 0x0001;
inline constexpr int OPT_BOOL = 0x0002;
inline constexpr int OPT_PERFILE = 0x2000;
inline constexpr int OPT_OFFSET = 0x4000;
inline constexpr int OPT_SPEC = 0x8000;

// One entry of a caller's option table; the table ends with an entry whose name is null.
struct TOptionDef {
  const char* name;
  int flags;
  union {
    void* dst_ptr;
    int (*func_arg)(void* optctx, const char* opt, const char* arg);
    std::size_t off;
  } u;
  const char* help;
  const char* argname;
};

struct TOption {
  const TOptionDef* opt;
  std::string key;
  std::string val;
};

struct TOptionGroup {
  std::vector<TOption> opts;
  int nb_opts = 0;
  AVDictionary* codec_opts = nullptr;
  AVDictionary* format_opts = nullptr;
  AVDictionary* resample_opts = nullptr;
  AVDictionary* sws_dict = nullptr;
  AVDictionary* swr_opts = nullptr;
};

struct TOptionParseContext {
  TOptionGroup global_opts;
  TOptionGroup file_opts;
};

class TFFOptions {
 public:
  TFFOptions();
  ~TFFOptions();
  TFFOptions(const TFFOptions&) = delete;
  TFFOptions& operator=(const TFFOptions&) = delete;

  // uninit_opts, then "flags" = "bicubic" in the scaler dictionary.
  void init_opts();
  // Frees the five dictionaries (only while avutil is bound).
  void uninit_opts();

  // Routes opt = arg to every layer that knows it. 0 when taken; -22 for the scaler's
  // dimension and format options; FFmpeg's code when a trial set fails;
  // AVERROR_OPTION_NOT_FOUND when no layer knows the name; AVERROR(ENOSYS) while the
  // FFmpeg libraries are not bound. Failures are recorded (LastOptionError) and logged.
  int opt_default(const char* opt, const char* arg);
  int opt_default(const std::string& opt, const std::string& arg);

  // Evaluates "sws_flags" of the scaler dictionary into sws_flags(); 0 when absent.
  int FetchSwsFlags();

  void init_parse_context();
  void uninit_parse_context();
  // Parses argv[0..argc) against options (ending with a null name). Matched table options
  // go to the parse context's groups; other "-name value" pairs go through opt_default.
  // The dictionaries collected are moved into the file group at the end.
  int parse_options(void* optctx, int argc, char** argv, const TOptionDef* options,
                    const char* inout, bool AReturnOnInvalidOption);

  unsigned sws_flags() const { return Fsws_flags; }
  // References, so the owner can hand &dict to FFmpeg calls that rewrite it.
  AVDictionary*& sws_dict() { return Fsws_dict; }
  AVDictionary*& swr_opts() { return Fswr_opts; }
  AVDictionary*& format_opts() { return Fformat_opts; }
  AVDictionary*& codec_opts() { return Fcodec_opts; }
  AVDictionary*& resample_opts() { return Fresample_opts; }
  const TOptionParseContext& OptionParseContext() const { return Foctx; }

 private:
  static void FreeGroup(TOptionGroup& group);

  unsigned Fsws_flags = 4;  // bicubic
  AVDictionary* Fsws_dict = nullptr;
  AVDictionary* Fswr_opts = nullptr;
  AVDictionary* Fformat_opts = nullptr;
  AVDictionary* Fcodec_opts = nullptr;
  AVDictionary* Fresample_opts = nullptr;
  TOptionParseContext Foctx;
};

// The last recorded option error of the process (empty at start, never cleared).
std::string LastOptionError();

// Splits a command text into arguments: blanks and tabs separate outside double quotes;
// n backslashes before a quote give n/2 backslashes, and the quote toggles quoting when n
// is even or is copied when n is odd; other backslashes are copied as they stand.
std::vector<std::string> SplitArguments(const std::string& text);

// The walk behind the DefaultOptions of the player and the decoder: for each "-name"
// argument, optDefault(name, next argument or "") and step over both; any other argument
// goes to reportInvalid and is skipped. True when every optDefault returned True.
bool WalkDefaultOptions(const std::vector<std::string>& args,
                        const std::function<bool(const std::string&, const std::string&)>& optDefault,
                        const std::function<void(const std::string&)>& reportInvalid);

// The codec options of one stream, cut out of opts by the stream's media type and the
// stream specifiers after ":" in the keys. Returns 0, or AVERROR(EINVAL) with "invalid
// stream specification" recorded and logged when a key carries a malformed specifier.
int FilterCodecOptions(const AVDictionary* opts, AVCodecID codec_id, AVFormatContext* s,
                       AVStream* st, const AVCodec* codec, TAVDictionaryPtr& result);

// One dictionary per stream, for avformat_find_stream_info; owns them.
class TStreamOptions {
 public:
  TStreamOptions() = default;
  ~TStreamOptions();
  TStreamOptions(TStreamOptions&& other) noexcept;
  TStreamOptions& operator=(TStreamOptions&& other) noexcept;
  TStreamOptions(const TStreamOptions&) = delete;
  TStreamOptions& operator=(const TStreamOptions&) = delete;

  // Null when empty, as avformat_find_stream_info expects for "no options".
  AVDictionary** data() { return FDicts.empty() ? nullptr : FDicts.data(); }
  std::size_t size() const { return FDicts.size(); }
  AVDictionary* operator[](std::size_t i) const { return FDicts[i]; }
  void Clear();

 private:
  friend int StreamInfoOptions(AVFormatContext* s, const AVDictionary* codec_opts,
                               TStreamOptions& result);
  std::vector<AVDictionary*> FDicts;
};

// FilterCodecOptions of codec_opts for every stream of s (empty for no streams).
// Returns 0 or the first stream's filtering error.
int StreamInfoOptions(AVFormatContext* s, const AVDictionary* codec_opts, TStreamOptions& result);
