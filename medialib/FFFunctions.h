// The process-wide function pointers of the run-time bound libraries.
//
// FFmpeg and SDL2 are never linked: their headers give us the prototypes, the loader
// (FFLoad) opens the libraries with dlopen and fills one pointer per function. Every
// caller writes fn::name(...). A pointer is null while its library is unbound.
//
// Each list names a library's functions in binding order. REQ marks a function whose
// absence fails the load; OPT one that may be missing (callers test it for null).
// Only functions of the FFmpeg 5.1 API are listed; nothing FFmpeg removed after 4.x.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/bprint.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <SDL2/SDL.h>

// Internal to FFmpeg builds that export it; optional, asked by NameToFFmpeg when present.
extern "C" enum AVCodecID ff_guess_image2_codec(const char* filename);

// Entries are separated only by spaces, so whatever REQ and OPT expand to must be a complete
// declaration or statement on its own, as the pointer declaration below is with its trailing
// semicolon. Every name must be declared by the headers above, because its type is taken with
// decltype; a name the installed headers lack stops the build. All avutil entries are required.
#define WL_AVUTIL_FUNCTIONS(REQ, OPT)                                                     \
  REQ(av_asprintf) REQ(av_bprint_finalize) REQ(av_bprint_init) REQ(av_bprintf)            \
  REQ(av_buffer_create) REQ(av_buffer_default_free) REQ(av_buffer_ref)                    \
  REQ(av_buffer_unref) REQ(av_channel_layout_compare) REQ(av_channel_layout_copy)         \
  REQ(av_channel_layout_default) REQ(av_channel_layout_describe)                          \
  REQ(av_channel_layout_from_mask) REQ(av_channel_layout_from_string)                     \
  REQ(av_channel_layout_uninit) REQ(av_compare_ts) REQ(av_default_item_name)              \
  REQ(av_dict_copy) REQ(av_dict_count) REQ(av_dict_free) REQ(av_dict_get)                 \
  REQ(av_dict_parse_string) REQ(av_dict_set) REQ(av_dict_set_int)                         \
  REQ(av_display_rotation_get) REQ(av_fast_malloc) REQ(av_force_cpu_flags)                \
  REQ(av_frame_alloc) REQ(av_frame_clone) REQ(av_frame_copy_props) REQ(av_frame_free)     \
  REQ(av_frame_get_buffer) REQ(av_frame_make_writable) REQ(av_frame_move_ref)             \
  REQ(av_frame_ref) REQ(av_frame_unref) REQ(av_free) REQ(av_freep) REQ(av_gcd)            \
  REQ(av_get_bytes_per_sample) REQ(av_get_cpu_flags) REQ(av_get_media_type_string)        \
  REQ(av_get_packed_sample_fmt) REQ(av_get_pix_fmt) REQ(av_get_pix_fmt_name)              \
  REQ(av_get_sample_fmt) REQ(av_get_sample_fmt_name) REQ(av_get_token)                    \
  REQ(av_gettime) REQ(av_gettime_relative) REQ(av_image_fill_linesizes)                   \
  REQ(av_image_get_buffer_size) REQ(av_int_list_length_for_size) REQ(av_log)              \
  REQ(av_log_default_callback) REQ(av_log_get_flags) REQ(av_log_get_level)                \
  REQ(av_log_set_callback) REQ(av_log_set_flags) REQ(av_log_set_level) REQ(av_malloc)     \
  REQ(av_malloc_array) REQ(av_mallocz) REQ(av_max_alloc) REQ(av_opt_eval_flags)           \
  REQ(av_opt_find) REQ(av_opt_free) REQ(av_opt_get) REQ(av_opt_get_int) REQ(av_opt_next)  \
  REQ(av_opt_ptr) REQ(av_opt_set) REQ(av_opt_set_bin) REQ(av_opt_set_chlayout)            \
  REQ(av_opt_set_dict) REQ(av_opt_set_dict2) REQ(av_opt_set_from_string)                  \
  REQ(av_opt_set_int) REQ(av_parse_cpu_caps) REQ(av_parse_ratio) REQ(av_parse_time)       \
  REQ(av_parse_video_rate) REQ(av_parse_video_size) REQ(av_pix_fmt_desc_get)              \
  REQ(av_realloc) REQ(av_reduce) REQ(av_rescale) REQ(av_rescale_delta) REQ(av_rescale_q)  \
  REQ(av_rescale_q_rnd) REQ(av_samples_get_buffer_size) REQ(av_strcasecmp) REQ(av_strdup) \
  REQ(av_strerror) REQ(av_strlcat) REQ(av_strlcpy) REQ(av_strndup) REQ(av_strstart)       \
  REQ(av_usleep) REQ(av_utf8_decode)

// All six swscale entries are required.
#define WL_SWSCALE_FUNCTIONS(REQ, OPT)                                                    \
  REQ(sws_alloc_context) REQ(sws_freeContext) REQ(sws_get_class)                          \
  REQ(sws_getCachedContext) REQ(sws_getContext) REQ(sws_scale)

// All eight entries are required. swr_alloc_set_opts2 takes AVChannelLayout values, the same
// channel-layout API bound in the avutil list.
#define WL_SWRESAMPLE_FUNCTIONS(REQ, OPT)                                                 \
  REQ(swr_alloc) REQ(swr_alloc_set_opts2) REQ(swr_convert) REQ(swr_free)                  \
  REQ(swr_get_class) REQ(swr_init) REQ(swr_is_initialized) REQ(swr_set_compensation)

// All avcodec entries are required. StreamLine in the decoder uses avcodec_alloc_context3,
// avcodec_parameters_to_context, avcodec_string and avcodec_free_context from this list.
#define WL_AVCODEC_FUNCTIONS(REQ, OPT)                                                    \
  REQ(av_get_audio_frame_duration) REQ(av_get_bits_per_sample)                            \
  REQ(av_get_exact_bits_per_sample) REQ(av_new_packet) REQ(av_packet_alloc)               \
  REQ(av_packet_free) REQ(av_packet_get_side_data) REQ(av_packet_make_refcounted)         \
  REQ(av_packet_move_ref) REQ(av_packet_new_side_data) REQ(av_packet_ref)                 \
  REQ(av_packet_rescale_ts) REQ(av_packet_unref) REQ(avcodec_alloc_context3)              \
  REQ(avcodec_close) REQ(avcodec_decode_subtitle2) REQ(avcodec_descriptor_get)            \
  REQ(avcodec_descriptor_get_by_name) REQ(avcodec_find_decoder) REQ(avcodec_find_encoder) \
  REQ(avcodec_find_decoder_by_name) REQ(avcodec_flush_buffers) REQ(avcodec_free_context)  \
  REQ(avcodec_get_class) REQ(avcodec_get_name)               \
  REQ(avcodec_open2) REQ(avcodec_parameters_alloc) REQ(avcodec_parameters_copy)           \
  REQ(avcodec_parameters_free) REQ(avcodec_parameters_from_context)                       \
  REQ(avcodec_parameters_to_context) REQ(avcodec_receive_frame) REQ(avcodec_send_packet)  \
  REQ(avcodec_string) REQ(avsubtitle_free)

// Ends with the only OPT entry in all the lists. ff_guess_image2_codec has its prototype declared
// by hand above so that decltype can take its type, and callers test its pointer for null.
// avio_size here is what InputSize asks first.
#define WL_AVFORMAT_FUNCTIONS(REQ, OPT)                                                   \
  REQ(av_dump_format) REQ(av_find_best_stream) REQ(av_find_input_format)                  \
  REQ(av_find_program_from_stream) REQ(av_format_inject_global_side_data)                 \
  REQ(av_guess_frame_rate) REQ(av_read_frame) REQ(av_read_pause) REQ(av_read_play)        \
  REQ(av_seek_frame) REQ(avformat_alloc_context) REQ(avformat_close_input)                \
  REQ(avformat_find_stream_info) REQ(avformat_free_context) REQ(avformat_get_class)       \
  REQ(avformat_match_stream_specifier) REQ(avformat_network_deinit)                       \
  REQ(avformat_network_init) REQ(avformat_open_input) REQ(avformat_seek_file)             \
  REQ(avio_feof) REQ(avio_find_protocol_name) REQ(avio_seek) REQ(avio_size)               \
  REQ(avio_open2) REQ(avio_closep) REQ(avio_read_partial) REQ(avio_alloc_context)         \
  REQ(avio_context_free) REQ(av_probe_input_buffer2)                                      \
  OPT(ff_guess_image2_codec)

// All avfilter entries are required: buffer source and sink helpers, graph building and filter
// commands.
#define WL_AVFILTER_FUNCTIONS(REQ, OPT)                                                   \
  REQ(av_buffersink_get_ch_layout) REQ(av_buffersink_get_channels)                        \
  REQ(av_buffersink_get_format) REQ(av_buffersink_get_frame_flags)                        \
  REQ(av_buffersink_get_sample_rate) REQ(av_buffersink_get_time_base)                     \
  REQ(av_buffersink_get_type) REQ(av_buffersink_set_frame_size)                           \
  REQ(av_buffersrc_add_frame) REQ(av_buffersrc_add_frame_flags)                           \
  REQ(av_buffersrc_get_nb_failed_requests) REQ(avfilter_get_by_name)                      \
  REQ(avfilter_graph_alloc) REQ(avfilter_graph_alloc_filter) REQ(avfilter_graph_config)   \
  REQ(avfilter_graph_create_filter) REQ(avfilter_graph_free) REQ(avfilter_graph_parse_ptr) \
  REQ(avfilter_graph_queue_command) REQ(avfilter_graph_send_command)                      \
  REQ(avfilter_init_str) REQ(avfilter_inout_alloc) REQ(avfilter_inout_free)               \
  REQ(avfilter_link)

// A single required entry; avdevice_register_all makes libavdevice's devices known to libavformat.
#define WL_AVDEVICE_FUNCTIONS(REQ, OPT) REQ(avdevice_register_all)

// SDL2 goes through the same pointer scheme. Every entry is required: threads, mutexes and
// condition variables, audio devices, driver queries, hints, the event queue and subsystem start
// and stop.
#define WL_SDL2_FUNCTIONS(REQ, OPT)                                                       \
  REQ(SDL_GetVersion) REQ(SDL_GetError) REQ(SDL_CreateThread) REQ(SDL_WaitThread)         \
  REQ(SDL_CreateMutex) REQ(SDL_LockMutex) REQ(SDL_UnlockMutex) REQ(SDL_DestroyMutex)      \
  REQ(SDL_CreateCond) REQ(SDL_DestroyCond) REQ(SDL_CondSignal) REQ(SDL_CondBroadcast)     \
  REQ(SDL_CondWait) REQ(SDL_CondWaitTimeout) REQ(SDL_Delay)                               \
  REQ(SDL_GetNumAudioDrivers) REQ(SDL_GetAudioDriver) REQ(SDL_GetCurrentAudioDriver)      \
  REQ(SDL_MixAudioFormat) REQ(SDL_GetNumAudioDevices) REQ(SDL_GetAudioDeviceName)         \
  REQ(SDL_OpenAudioDevice) REQ(SDL_PauseAudioDevice) REQ(SDL_CloseAudioDevice)            \
  REQ(SDL_LockAudioDevice) REQ(SDL_UnlockAudioDevice)                                     \
  REQ(SDL_GetNumVideoDrivers) REQ(SDL_GetVideoDriver) REQ(SDL_GetCurrentVideoDriver)      \
  REQ(SDL_GetHint) REQ(SDL_SetHint) REQ(SDL_SetHintWithPriority)                          \
  REQ(SDL_GetNumRenderDrivers) REQ(SDL_GetRenderDriverInfo)                               \
  REQ(SDL_PumpEvents) REQ(SDL_PeepEvents) REQ(SDL_PushEvent) REQ(SDL_EventState)          \
  REQ(SDL_AddEventWatch) REQ(SDL_DelEventWatch)                                           \
  REQ(SDL_Init) REQ(SDL_InitSubSystem) REQ(SDL_QuitSubSystem) REQ(SDL_WasInit)            \
  REQ(SDL_Quit) REQ(SDL_getenv) REQ(SDL_TLSCleanup)

// Joins, in this order, the eight lists whose prototypes come from the included headers. The C
// library, SoundTouch and libmfx lists below stay out because their pointers are declared by hand
// rather than through decltype.
#define WL_FF_ALL_FUNCTIONS(REQ, OPT)                                                     \
  WL_AVUTIL_FUNCTIONS(REQ, OPT) WL_SWSCALE_FUNCTIONS(REQ, OPT)                            \
  WL_SWRESAMPLE_FUNCTIONS(REQ, OPT) WL_AVCODEC_FUNCTIONS(REQ, OPT)                        \
  WL_AVFORMAT_FUNCTIONS(REQ, OPT) WL_AVFILTER_FUNCTIONS(REQ, OPT)                         \
  WL_AVDEVICE_FUNCTIONS(REQ, OPT) WL_SDL2_FUNCTIONS(REQ, OPT)

namespace fn {
// decltype(&::name) takes the exact type of the global prototype, so each pointer matches the
// header it is built against; the leading :: names the global function, not the variable being
// declared. inline lets every translation unit include this header and still share one pointer per
// function.
#define WL_DECLARE_FUNCTION_POINTER(name) inline decltype(&::name) name = nullptr;
// REQ and OPT expand alike here, so an optional function gets a pointer too; the two differ only
// when binding.
WL_FF_ALL_FUNCTIONS(WL_DECLARE_FUNCTION_POINTER, WL_DECLARE_FUNCTION_POINTER)
#undef WL_DECLARE_FUNCTION_POINTER
}  // namespace fn

// The C library, SoundTouch and libmfx have no decltype-friendly prototypes (several C
// functions are overloaded in C++), so their pointers are declared one by one.
namespace fn {
// Null until bound, like every pointer here. atoi cannot report text that is not a number; strtol
// with its end pointer can.
inline int (*atoi)(const char*) = nullptr;
// Returns 0 on success and EOF on failure; the FILE must not be used afterwards either way.
inline int (*fclose)(FILE*) = nullptr;
// The error flag stays set until cleared, so one check after a series of reads or writes covers
// them all.
inline int (*ferror)(FILE*) = nullptr;
inline FILE* (*fopen)(const char*, const char*) = nullptr;
// Variadic: arguments undergo default promotions, so a float arrives as double.
inline int (*fprintf)(FILE*, const char*, ...) = nullptr;
// Counts whole items, not bytes: asking for 3 items of 4 bytes when only 10 bytes remain returns
// 2.
inline size_t (*fread)(void*, size_t, size_t, FILE*) = nullptr;
// The offset is a long, so where long has 32 bits, positions past 2 GiB minus one are out of reach
// through fseek and ftell.
inline int (*fseek)(FILE*, long, int) = nullptr;
// Returns -1L on failure, which must be tested before the value is used as a size.
inline long (*ftell)(FILE*) = nullptr;
// A count below the number asked for means a write error, which ferror then reports.
inline size_t (*fwrite)(const void*, size_t, size_t, FILE*) = nullptr;
// Returns the length the full text needs without the terminator. A result of size or more means
// the text was cut: "Hello, world" into 8 bytes returns 12 and keeps 7 characters.
inline int (*snprintf)(char*, size_t, const char*, ...) = nullptr;
// Returns how many fields were assigned, or EOF when input ends before the first conversion.
inline int (*sscanf)(const char*, const char*, ...) = nullptr;
// Given the const char* result of the C++ const overload, because an overloaded name cannot go
// through decltype; strrchr and strstr take the same form.
inline const char* (*strchr)(const char*, int) = nullptr;
// Only the sign of the result carries meaning.
inline int (*strcmp)(const char*, const char*) = nullptr;
// Length of the leading run with no reject character: strcspn("key=val", "=") is 3.
inline size_t (*strcspn)(const char*, const char*) = nullptr;
// Compares at most n characters, so a length of 5 against "file:" tests that prefix.
inline int (*strncmp)(const char*, const char*, size_t) = nullptr;
inline const char* (*strrchr)(const char*, int) = nullptr;
inline const char* (*strstr)(const char*, const char*) = nullptr;
// When the end pointer equals the input, nothing was converted.
inline double (*strtod)(const char*, char**) = nullptr;
// Writes terminators into its argument and keeps its position between calls, so the text must be
// writable and two tokenising runs must not interleave.
inline char* (*strtok)(char*, const char*) = nullptr;
// Base 0 takes the base from the prefix: "0x1A" gives 26 and "010" gives 8.
inline long (*strtol)(const char*, char**, int) = nullptr;
// Has no size bound, so the buffer must hold the whole formatted text.
inline int (*vsprintf)(char*, const char*, va_list) = nullptr;
// Consumes the va_list, so a second pass over the same arguments needs a va_copy taken before the
// first.
inline int (*vsnprintf)(char*, size_t, const char*, va_list) = nullptr;

// SoundTouch's C interface (its DLL wrapper); a handle is an opaque pointer.
inline void* (*soundtouch_createInstance)() = nullptr;
// The handle is invalid once destroyed.
inline void (*soundtouch_destroyInstance)(void*) = nullptr;
inline const char* (*soundtouch_getVersionString)() = nullptr;
// Writes the version text into the caller's buffer, whose size in bytes is the second argument.
inline void (*soundtouch_getVersionString2)(char*, int) = nullptr;
inline unsigned (*soundtouch_getVersionId)() = nullptr;
// Rate changes speed and pitch together, tempo only speed; 1.0 leaves the sound unchanged.
inline void (*soundtouch_setRate)(void*, float) = nullptr;
inline void (*soundtouch_setTempo)(void*, float) = nullptr;
// The Change setters take a difference in percent: +10 means a factor of 1.1.
inline void (*soundtouch_setRateChange)(void*, float) = nullptr;
inline void (*soundtouch_setTempoChange)(void*, float) = nullptr;
// One octave is 12 semitones and a factor of 2, so setPitch(2), setPitchOctaves(1) and
// setPitchSemiTones(12) agree.
inline void (*soundtouch_setPitch)(void*, float) = nullptr;
inline void (*soundtouch_setPitchOctaves)(void*, float) = nullptr;
inline void (*soundtouch_setPitchSemiTones)(void*, float) = nullptr;
// Channel count and sample rate describe the interleaved float samples passed in.
inline void (*soundtouch_setChannels)(void*, unsigned) = nullptr;
inline void (*soundtouch_setSampleRate)(void*, unsigned) = nullptr;
// Pushes out the samples still held inside, so the tail of a stream can be received.
inline void (*soundtouch_flush)(void*) = nullptr;
// The count is per channel: 100 stereo samples are 200 floats in the buffer.
inline void (*soundtouch_putSamples)(void*, const float*, unsigned) = nullptr;
inline void (*soundtouch_clear)(void*) = nullptr;
inline int (*soundtouch_setSetting)(void*, int, int) = nullptr;
inline int (*soundtouch_getSetting)(void*, int) = nullptr;
// Counts input not yet processed; numSamples below counts output ready to receive.
inline unsigned (*soundtouch_numUnprocessedSamples)(void*) = nullptr;
// Returns how many per-channel samples were copied, at most the count asked for, and 0 when none
// are ready.
inline unsigned (*soundtouch_receiveSamples)(void*, float*, unsigned) = nullptr;
inline unsigned (*soundtouch_numSamples)(void*) = nullptr;
inline int (*soundtouch_isEmpty)(void*) = nullptr;

// libmfx: MFXInit(implementation, version, session out).
inline int (*MFXInit)(int, void*, void**) = nullptr;
}  // namespace fn

// The 22 names match the hand-declared C library pointers above one to one, and all are required.
#define WL_MYUTIL_FUNCTIONS(REQ, OPT)                                                     \
  REQ(atoi) REQ(fclose) REQ(ferror) REQ(fopen) REQ(fprintf) REQ(fread) REQ(fseek)         \
  REQ(ftell) REQ(fwrite) REQ(snprintf) REQ(sscanf) REQ(strchr) REQ(strcmp) REQ(strcspn)   \
  REQ(strncmp) REQ(strrchr) REQ(strstr) REQ(strtod) REQ(strtok) REQ(strtol) REQ(vsprintf) \
  REQ(vsnprintf)

// The 23 SoundTouch entries, all required, in the order of their pointers above.
#define WL_SOUNDTOUCH_FUNCTIONS(REQ, OPT)                                                 \
  REQ(soundtouch_createInstance) REQ(soundtouch_destroyInstance)                          \
  REQ(soundtouch_getVersionString) REQ(soundtouch_getVersionString2)                      \
  REQ(soundtouch_getVersionId) REQ(soundtouch_setRate) REQ(soundtouch_setTempo)           \
  REQ(soundtouch_setRateChange) REQ(soundtouch_setTempoChange) REQ(soundtouch_setPitch)   \
  REQ(soundtouch_setPitchOctaves) REQ(soundtouch_setPitchSemiTones)                       \
  REQ(soundtouch_setChannels) REQ(soundtouch_setSampleRate) REQ(soundtouch_flush)         \
  REQ(soundtouch_putSamples) REQ(soundtouch_clear) REQ(soundtouch_setSetting)             \
  REQ(soundtouch_getSetting) REQ(soundtouch_numUnprocessedSamples)                        \
  REQ(soundtouch_receiveSamples) REQ(soundtouch_numSamples) REQ(soundtouch_isEmpty)

// libmfx adds only MFXInit, required; its pointer takes plain int and void* parameters.
#define WL_MFX_FUNCTIONS(REQ, OPT) REQ(MFXInit)
