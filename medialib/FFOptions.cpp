/*
 * Routes FFmpeg option names and values into per-layer dictionaries and parses argument lists
 * against a caller's option table. opt_default looks each name up in the codec, format, scaler and
 * resampler classes through the dynamically bound fn:: functions. It stores the pair in every
 * matching dictionary of TFFOptions. parse_options drives it for arguments the table does not
 * know; when done, it moves the five dictionaries into the parse context's file group and restarts
 * them with init_opts. FilterCodecOptions and StreamInfoOptions later cut a stream's share out of
 * a codec dictionary. Errors go both to a process-wide last-error string and to FFmpeg's log.
 */
#include "medialib/FFOptions.h"

#include <cassert>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>

#include "medialib/FFFunctions.h"
#include "medialib/FFLog.h"

namespace {

// Shared by every TFFOptions in the process; each writer replaces the text, so only the newest
// error survives.
std::mutex gOptionErrorLock;
std::string gOptionError;  // guarded by gOptionErrorLock

// Overwrites rather than appends; readers take a copy under the same lock through LastOptionError.
void RecordOptionError(const std::string& text) {
  std::lock_guard lock(gOptionErrorLock);
  gOptionError = text;
}

// Through FFmpeg's log, so the line takes the same road as FFmpeg's own messages.
void AVLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed 4096-byte buffer, so vsnprintf cuts longer text off. The result is passed
// as a "%s" argument so percent signs in the expanded text are not read as conversions a second
// time. Does nothing while av_log is unbound.
void AVLog(int level, const char* format, ...) {
  if (fn::av_log == nullptr) return;
  va_list args;
  va_start(args, format);
  char buffer[4096];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  fn::av_log(nullptr, level, "%s", buffer);
}

// Searches a class without an object (FFmpeg's fake-object search); an option whose flags
// are 0 counts as not found.
const AVOption* FindOption(const AVClass* cls, const char* name, int optFlags, bool children) {
  if (cls == nullptr) return nullptr;
  // av_opt_find with AV_OPT_SEARCH_FAKE_OBJ expects the address of something whose first member is
  // the AVClass pointer, so the address of this local pointer serves as the object.
  const AVClass* fake = cls;
  // A nonzero optFlags narrows the search to options carrying those flags, which
  // FilterCodecOptions uses for direction and media type.
  const int search = AV_OPT_SEARCH_FAKE_OBJ | (children ? AV_OPT_SEARCH_CHILDREN : 0);
  const AVOption* o = fn::av_opt_find(static_cast<void*>(&fake), name, nullptr, optFlags, search);
  return (o != nullptr && o->flags != 0) ? o : nullptr;
}

// "+flag"/"-flag" on a flags option adds to what is there instead of replacing it.
int DictFlags(const AVOption* o, const char* arg) {
  // Example: "+global_header" for a flags-typed option is stored with AV_DICT_APPEND so it joins
  // any earlier value; a value without the sign, or any non-flags option, replaces it.
  return (o->type == AV_OPT_TYPE_FLAGS && (arg[0] == '+' || arg[0] == '-')) ? AV_DICT_APPEND : 0;
}

// The scaler's size and pixel-format options, which opt_default refuses even when the trial set on
// a scaler context succeeds.
bool IsSwsGeometryOption(const char* opt) {
  static constexpr const char* kNames[] = {"srcw", "srch", "dstw", "dsth", "src_format", "dst_format"};
  for (const char* name : kNames) {
    if (std::strcmp(opt, name) == 0) return true;
  }
  return false;
}

// Records and logs a uniform message naming the option and hands back the given code, so callers
// can return it in one statement.
int ReportSetError(const char* opt, int code) {
  RecordOptionError(std::string("Error setting option \"") + opt + "\"");
  AVLog(AV_LOG_ERROR, "Error setting option \"%s\"\n", opt);
  return code;
}

const TOptionDef* FindDefinition(const TOptionDef* options, const char* name) {
  // Only the part before the first ':' is compared, and lengths must be equal, so "c:v" matches a
  // definition named "c" but "codec" does not.
  const size_t length = std::strcspn(name, ":");
  // A null table or the entry with a null name ends the search; the first match wins.
  for (const TOptionDef* def = options; def != nullptr && def->name != nullptr; ++def) {
    if (std::strlen(def->name) == length && std::strncmp(def->name, name, length) == 0) return def;
  }
  return nullptr;
}

void AddOption(TOptionGroup& group, const TOptionDef* def, const char* key, const std::string& val) {
  group.opts.push_back(TOption{def, key, val});
  // nb_opts mirrors the vector's size after each push so both views of the group agree.
  group.nb_opts = static_cast<int>(group.opts.size());
}

void FreeDict(AVDictionary*& dict) {
  // When bound, av_dict_free also sets the pointer to null, so a second call finds null and does
  // nothing.
  if (fn::av_dict_free != nullptr) fn::av_dict_free(&dict);
}

}  // namespace

void TAVDictionaryDeleter::operator()(AVDictionary* dict) const { FreeDict(dict); }

// Returns a copy taken under the lock, so the caller's string stays valid while other threads
// record new errors.
std::string LastOptionError() {
  std::lock_guard lock(gOptionErrorLock);
  return gOptionError;
}

TFFOptions::TFFOptions() = default;

// Same steps as uninit_parse_context: the parse context's group dictionaries first, then the five
// working dictionaries.
TFFOptions::~TFFOptions() {
  FreeGroup(Foctx.global_opts);
  FreeGroup(Foctx.file_opts);
  uninit_opts();
}

void TFFOptions::uninit_opts() {
  if (fn::av_dict_free == nullptr) return;
  FreeDict(Fswr_opts);
  FreeDict(Fsws_dict);
  FreeDict(Fformat_opts);
  FreeDict(Fcodec_opts);
  FreeDict(Fresample_opts);
}

void TFFOptions::init_opts() {
  // Clearing first keeps a repeated init from stacking on old values before the scaler default is
  // set again.
  uninit_opts();
  if (fn::av_dict_set != nullptr) fn::av_dict_set(&Fsws_dict, "flags", "bicubic", 0);
}

int TFFOptions::opt_default(const std::string& opt, const std::string& arg) {
  return opt_default(opt.c_str(), arg.c_str());
}

// What opt_default and FetchSwsFlags call; they are unusable until these are bound.
static bool OptionFunctionsBound() {
  return fn::av_opt_find != nullptr && fn::av_dict_set != nullptr && fn::av_dict_get != nullptr &&
         fn::avcodec_get_class != nullptr && fn::avformat_get_class != nullptr &&
         fn::sws_get_class != nullptr && fn::swr_get_class != nullptr;
}

int TFFOptions::opt_default(const char* opt, const char* arg) {
  // Checked first so the lookups and av_dict_set calls below have their functions.
  if (!OptionFunctionsBound()) {
    RecordOptionError("FFmpeg libraries not loaded.");
    return AVERROR(ENOSYS);
  }
  // Besides routing the option, "debug" or "fdebug" turns this library's own logger up to debug
  // level.
  if (std::strcmp(opt, "debug") == 0 || std::strcmp(opt, "fdebug") == 0) {
    GlobalLogger().SetLogLevel(llDebug);
  }
  // The layer is decided by the name before any stream specifier.
  const std::string stripped(opt, std::min<size_t>(std::strcspn(opt, ":"), 127));
  // taken records whether any layer accepted the option; codecTaken notes when the format layer
  // takes it as well.
  bool taken = false;
  bool codecTaken = false;

  const AVClass* codecClass = fn::avcodec_get_class();
  const AVOption* o = FindOption(codecClass, stripped.c_str(), 0, true);
  // Fallback for media-prefixed names: "vb" is retried as "b" in the codec class alone, while the
  // stored key stays "vb" for FilterCodecOptions to strip by stream type.
  if (o == nullptr && (opt[0] == 'a' || opt[0] == 's' || opt[0] == 'v')) {
    o = FindOption(codecClass, opt + 1, 0, false);
  }
  if (o != nullptr) {
    fn::av_dict_set(&Fcodec_opts, opt, arg, DictFlags(o, arg));
    taken = codecTaken = true;
  }

  // Tried even when the codec layer took the name, so an option known to both ends up in both
  // dictionaries.
  o = FindOption(fn::avformat_get_class(), opt, 0, true);
  if (o != nullptr) {
    fn::av_dict_set(&Fformat_opts, opt, arg, DictFlags(o, arg));
    if (codecTaken) AVLog(AV_LOG_VERBOSE, "Routing option \"%s\" to both codec and muxer layer\n", opt);
    taken = true;
  }

  // The scaler is tried only when neither codec nor format took the name, and the resampler below
  // only when the scaler did not either.
  if (!taken && (o = FindOption(fn::sws_get_class(), opt, 0, true)) != nullptr) {
    // A throwaway context lets av_opt_set check the value before it is stored; the context is
    // freed before the result is looked at, so both exits below leave nothing allocated.
    SwsContext* sws = fn::sws_alloc_context();
    if (sws == nullptr) return ReportSetError(opt, AVERROR(ENOMEM));
    const int ret = fn::av_opt_set(sws, opt, arg, 0);
    fn::sws_freeContext(sws);
    // The geometry test comes after the trial set, so these names are refused whatever the trial
    // returned.
    if (IsSwsGeometryOption(opt)) {
      static constexpr const char* kText =
          "Directly using swscale dimensions/format options is not supported, please use the -s "
          "or -pix_fmt options";
      RecordOptionError(kText);
      AVLog(AV_LOG_ERROR, "%s\n", kText);
      return AVERROR(EINVAL);
    }
    // A rejected value stops here with FFmpeg's code and the dictionary untouched.
    if (ret < 0) return ReportSetError(opt, ret);
    fn::av_dict_set(&Fsws_dict, opt, arg, DictFlags(o, arg));
    taken = true;
  }

  if (!taken && (o = FindOption(fn::swr_get_class(), opt, 0, true)) != nullptr) {
    // Same trial-then-store pattern as the scaler, on a resampler context.
    SwrContext* swr = fn::swr_alloc();
    if (swr == nullptr) return ReportSetError(opt, AVERROR(ENOMEM));
    const int ret = fn::av_opt_set(swr, opt, arg, 0);
    fn::swr_free(&swr);
    if (ret < 0) return ReportSetError(opt, ret);
    fn::av_dict_set(&Fswr_opts, opt, arg, DictFlags(o, arg));
    taken = true;
  }

  // A name no layer knows gives AVERROR_OPTION_NOT_FOUND without recording an error, which
  // parse_options takes as the cue to try its own fallbacks.
  return taken ? 0 : AVERROR_OPTION_NOT_FOUND;
}

// Parses the symbolic flag string, such as "bicubic+accurate_rnd", against the scaler class's
// "sws_flags" definition with the fake-object trick of FindOption. Fsws_flags changes only on
// success, so a failure keeps the earlier value.
int TFFOptions::FetchSwsFlags() {
  if (!OptionFunctionsBound()) return 0;  // nothing can have been set without them
  const AVDictionaryEntry* entry = fn::av_dict_get(Fsws_dict, "sws_flags", nullptr, 0);
  if (entry == nullptr) return 0;
  const AVClass* swsClass = fn::sws_get_class();
  const AVOption* o = fn::av_opt_find(static_cast<void*>(&swsClass), "sws_flags", nullptr, 0,
                                      AV_OPT_SEARCH_FAKE_OBJ);
  int flags = 0;
  const int ret = o != nullptr ? fn::av_opt_eval_flags(static_cast<void*>(&swsClass), o, entry->value, &flags)
                               : AVERROR_OPTION_NOT_FOUND;
  if (ret < 0) {
    GlobalLogger().Log(nullptr, llError, "av_opt_eval_flags() failed");
    return ret;
  }
  Fsws_flags = static_cast<unsigned>(flags);
  return 0;
}

void TFFOptions::FreeGroup(TOptionGroup& group) {
  group.opts.clear();
  group.nb_opts = 0;
  FreeDict(group.codec_opts);
  FreeDict(group.format_opts);
  FreeDict(group.resample_opts);
  FreeDict(group.sws_dict);
  FreeDict(group.swr_opts);
}

void TFFOptions::uninit_parse_context() {
  FreeGroup(Foctx.global_opts);
  FreeGroup(Foctx.file_opts);
  uninit_opts();
}

void TFFOptions::init_parse_context() {
  uninit_parse_context();
  // Assigning a fresh context empties both option lists and group pointers; init_opts then refills
  // the working scaler dictionary.
  Foctx = TOptionParseContext{};
  init_opts();
}

// Steps through argv one or two entries at a time. For each "-name" it tries the caller's table,
// then opt_default when a value follows, then "-noNAME" for boolean table entries; whatever
// remains is unrecognized.
int TFFOptions::parse_options(void* /*optctx*/, int argc, char** argv, const TOptionDef* options,
                              const char* /*inout*/, bool AReturnOnInvalidOption) {
  AVLog(AV_LOG_DEBUG, "Parsing the options.\n");
  int i = 0;
  while (i < argc) {
    const char* arg = argv[i];
    AVLog(AV_LOG_DEBUG, "Reading option \"%s\" ... ", arg);
    // A lone "-" fails this test and is handled as a non-option argument below.
    if (arg[0] == '-' && arg[1] != '\0') {
      const char* name = arg + 1;
      if (const TOptionDef* def = FindDefinition(options, name)) {
        // Options without OPT_HAS_ARG are stored with value "1". With it, the next argument is
        // consumed whatever it looks like, so "-x -5" stores "-5" for x.
        std::string value = "1";
        if ((def->flags & OPT_HAS_ARG) != 0) {
          if (i + 1 >= argc) {
            AVLog(AV_LOG_ERROR, "Missing argument for option \"%s\".\n", name);
            return AVERROR(EINVAL);
          }
          value = argv[i + 1];
          i += 2;
        } else {
          i += 1;
        }
        // Any of OPT_PERFILE, OPT_OFFSET or OPT_SPEC sends the entry to the file group, anything
        // else to the global group; the key is the name as typed, specifier included.
        const bool perFile = (def->flags & (OPT_PERFILE | OPT_OFFSET | OPT_SPEC)) != 0;
        AddOption(perFile ? Foctx.file_opts : Foctx.global_opts, def, name, value);
        AVLog(AV_LOG_DEBUG, "matched as option \"%s\" (%s) with argument \"%s\".\n", def->name,
              def->help != nullptr ? def->help : "", value.c_str());
        continue;
      }
      // opt_default is tried only when a value follows. Only AVERROR_OPTION_NOT_FOUND falls
      // through to the next attempt; any other failure aborts the whole parse.
      if (i + 1 < argc) {
        const int ret = opt_default(name, argv[i + 1]);
        if (ret >= 0) {
          AVLog(AV_LOG_DEBUG, "matched as AVOption \"%s\" with argument \"%s\".\n", name, argv[i + 1]);
          i += 2;
          continue;
        }
        if (ret != AVERROR_OPTION_NOT_FOUND) {
          AVLog(AV_LOG_ERROR, "Error parsing option \"%s\" with argument \"%s\".\n", name, argv[i + 1]);
          return ret;
        }
      }
      // Example: "-noautoexit" is recorded under the table entry "autoexit" with value "0", but
      // only when that entry has OPT_BOOL; it consumes one argument.
      if (std::strncmp(name, "no", 2) == 0) {
        const TOptionDef* def = FindDefinition(options, name + 2);
        if (def != nullptr && (def->flags & OPT_BOOL) != 0) {
          const bool perFile = (def->flags & (OPT_PERFILE | OPT_OFFSET | OPT_SPEC)) != 0;
          AddOption(perFile ? Foctx.file_opts : Foctx.global_opts, def, name + 2, "0");
          AVLog(AV_LOG_DEBUG, "matched as option \"%s\" (%s) with argument 0.\n", def->name,
                def->help != nullptr ? def->help : "");
          ++i;
          continue;
        }
      }
      AVLog(AV_LOG_ERROR, "Unrecognized option \"%s\".\n", name);
      // Otherwise only the unknown name is skipped; a value after it is read next and, lacking a
      // leading '-', is reported as an invalid option.
      if (AReturnOnInvalidOption) return AVERROR_OPTION_NOT_FOUND;
      ++i;
      continue;
    }
    // Reached for arguments not starting with '-', the empty string and a lone "-".
    if (AReturnOnInvalidOption) {
      if (arg[0] == '\0') {
        RecordOptionError("Failed to parse options");
        AVLog(AV_LOG_ERROR, "Failed to parse options\n");
      } else {
        RecordOptionError(std::string("Failed to parse options on \"") + arg + "\"");
        AVLog(AV_LOG_ERROR, "Failed to parse options on \"%s\"\n", arg);
      }
      return AVERROR(EINVAL);
    }
    if (arg[0] == '\0') {
      AVLog(AV_LOG_ERROR, "Invalid option found while parsing options, ignore\n");
    } else {
      AVLog(AV_LOG_ERROR, "Invalid option \"%s\" found while parsing options, ignore\n", arg);
    }
    ++i;
  }

  // The working dictionaries filled by opt_default during the loop now move into the file group,
  // and init_opts gives the working set a fresh start with the scaler default restored.
  TOptionGroup& file = Foctx.file_opts;
  assert(file.codec_opts == nullptr && file.format_opts == nullptr && file.resample_opts == nullptr &&
         file.sws_dict == nullptr && file.swr_opts == nullptr);
  // A second parse without init_parse_context replaces what the first collected.
  FreeDict(file.codec_opts);
  FreeDict(file.format_opts);
  FreeDict(file.resample_opts);
  FreeDict(file.sws_dict);
  FreeDict(file.swr_opts);
  // std::exchange hands ownership over and nulls the working pointer, so uninit_opts and the
  // destructor do not free the same dictionary again.
  file.codec_opts = std::exchange(Fcodec_opts, nullptr);
  file.format_opts = std::exchange(Fformat_opts, nullptr);
  file.resample_opts = std::exchange(Fresample_opts, nullptr);
  file.sws_dict = std::exchange(Fsws_dict, nullptr);
  file.swr_opts = std::exchange(Fswr_opts, nullptr);
  init_opts();
  AVLog(AV_LOG_DEBUG, "Finished parsing the options.\n");
  return 0;
}

// Worked example: three backslashes then a quote give backslashes = 3, so 3 / 2 = 1 backslash is
// appended and, 3 being odd, a literal quote follows with quoting unchanged.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  // started tells an empty quoted argument apart from no argument: a pair of quotes alone sets it,
  // so "" yields one empty string.
  bool started = false;
  bool quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (started) args.push_back(std::move(current));
      current.clear();
      started = false;
      ++i;
      continue;
    }
    started = true;
    // The backslash run is counted first, so i already points past it when the quote test runs; a
    // run not followed by a quote, including one at the end of the text, is copied unchanged.
    if (c == '\\' || c == '"') {
      size_t backslashes = 0;
      while (i < text.size() && text[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        current.append(backslashes / 2, '\\');
        if (backslashes % 2 == 0) {
          quoted = !quoted;
        } else {
          current += '"';
        }
        ++i;
      } else {
        current.append(backslashes, '\\');
      }
      continue;
    }
    // UTF-8 continuation bytes never equal a blank, a quote or a backslash, so multi-byte
    // characters are copied whole by this byte loop.
    current += c;
    ++i;
  }
  // Flushes the last argument, which no blank follows; an unclosed quote simply runs to the end of
  // the text.
  if (started) args.push_back(std::move(current));
  return args;
}

// Example: -threads, 2, -vn gives optDefault("threads", "2") then optDefault("vn", ""), since a
// final name has no value. Each "-name" steps over two entries, so "-a -b" passes "-b" as a's
// value; a lone "-" goes to reportInvalid.
bool WalkDefaultOptions(const std::vector<std::string>& args,
                        const std::function<bool(const std::string&, const std::string&)>& optDefault,
                        const std::function<void(const std::string&)>& reportInvalid) {
  bool allTaken = true;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && arg[0] == '-') {
      const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
      // A false result clears the overall answer, but the walk still visits the remaining
      // arguments.
      if (!optDefault(arg.substr(1), value)) allTaken = false;
      i += 2;
    } else {
      reportInvalid(arg);
      ++i;
    }
  }
  return allTaken;
}

int FilterCodecOptions(const AVDictionary* opts, AVCodecID codec_id, AVFormatContext* s,
                       AVStream* st, const AVCodec* codec, TAVDictionaryPtr& result) {
  // A context with an output format is a muxing one, so this decides between encoder and decoder
  // parameters and which codec is looked up when none is passed.
  const bool output = s->oformat != nullptr;
  int flags = output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
  if (codec == nullptr) {
    codec = output ? fn::avcodec_find_encoder(codec_id) : fn::avcodec_find_decoder(codec_id);
  }
  char prefix = 0;
  // Other media types add no type flag and no prefix, so media-prefixed keys are not stripped for
  // them.
  switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      prefix = 'v';
      flags |= AV_OPT_FLAG_VIDEO_PARAM;
      break;
    case AVMEDIA_TYPE_AUDIO:
      prefix = 'a';
      flags |= AV_OPT_FLAG_AUDIO_PARAM;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      prefix = 's';
      flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
      break;
    default:
      break;
  }
  const AVClass* codecClass = fn::avcodec_get_class();
  AVDictionary* filtered = nullptr;
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so each call returns the entry
  // after the previous one until the dictionary is exhausted.
  while ((entry = fn::av_dict_get(opts, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    std::string key = entry->key;
    const size_t colon = key.find(':');
    if (colon != std::string::npos) {
      // Below zero means a malformed specifier and the partly built result is freed; zero means
      // another stream, so the key is skipped; a positive match strips ":spec", turning "b:v" into
      // "b" for a video stream.
      const int match = fn::avformat_match_stream_specifier(s, st, entry->key + colon + 1);
      if (match < 0) {
        FreeDict(filtered);
        RecordOptionError("invalid stream specification");
        AVLog(AV_LOG_ERROR, "Invalid stream specifier: %s.\n", entry->key + colon + 1);
        return AVERROR(EINVAL);
      }
      if (match == 0) continue;
      key.resize(colon);
    }
    // Kept when the generic codec class knows the name with the needed flags, when no codec was
    // found (then every remaining key passes), or when the codec's private class knows it; a null
    // priv_class makes FindOption return null.
    if (FindOption(codecClass, key.c_str(), flags, false) != nullptr || codec == nullptr ||
        FindOption(codec->priv_class, key.c_str(), flags, false) != nullptr) {
      fn::av_dict_set(&filtered, key.c_str(), entry->value, 0);
    } else if (prefix != 0 && key[0] == prefix &&
               FindOption(codecClass, key.c_str() + 1, flags, false) != nullptr) {
      fn::av_dict_set(&filtered, key.c_str() + 1, entry->value, 0);
    }
  }
  // filtered stays null when nothing survives, and result then holds null.
  result.reset(filtered);
  return 0;
}

TStreamOptions::~TStreamOptions() { Clear(); }

// Emptying the source leaves it owning nothing, so its destructor frees none of the moved
// dictionaries.
TStreamOptions::TStreamOptions(TStreamOptions&& other) noexcept : FDicts(std::move(other.FDicts)) {
  other.FDicts.clear();
}

TStreamOptions& TStreamOptions::operator=(TStreamOptions&& other) noexcept {
  if (this != &other) {
    // The object's own dictionaries are freed before it takes the other's; self-assignment is
    // skipped so nothing is freed from under itself.
    Clear();
    FDicts = std::move(other.FDicts);
    other.FDicts.clear();
  }
  return *this;
}

void TStreamOptions::Clear() {
  for (AVDictionary*& dict : FDicts) FreeDict(dict);
  FDicts.clear();
}

int StreamInfoOptions(AVFormatContext* s, const AVDictionary* codec_opts, TStreamOptions& result) {
  // Cleared up front so result holds only this call's dictionaries; on an error it is cleared
  // again, leaving it empty rather than partly filled.
  result.Clear();
  result.FDicts.reserve(s->nb_streams);  // push_back below cannot throw and leak a dictionary
  for (unsigned i = 0; i < s->nb_streams; ++i) {
    TAVDictionaryPtr dict;
    // A null codec lets FilterCodecOptions find one from the stream's codec id, a decoder when s
    // has no output format.
    const int ret = FilterCodecOptions(codec_opts, s->streams[i]->codecpar->codec_id, s,
                                       s->streams[i], nullptr, dict);
    if (ret < 0) {
      result.Clear();
      return ret;
    }
    result.FDicts.push_back(dict.release());
  }
  return 0;
}
