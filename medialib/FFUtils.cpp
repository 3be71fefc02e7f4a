/*
 * Supplies text for FFmpeg, errno and Windows socket error codes from a fixed table. It decides
 * whether a file name belongs to an image sequence and converts such names between UTF-8 and the
 * locale's code page before and after FFmpeg sees them. SetIntListOption passes a terminated
 * integer list to FFmpeg as a binary option. The rest keeps process-wide state in atomics: an
 * optional main-thread dispatcher consulted by RunInMainThread and ProcessPendingMessages, plus
 * terminating and event-sync switches that any thread may read and set.
 */
#include "medialib/FFUtils.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "medialib/FFFunctions.h"

namespace {

// One table row: a negative error code and the message ErrorText returns for it.
struct TErrorItem {
  int err;
  const char* msg;
};

// First match wins. The socket part keeps the negated Windows socket numbers (they never
// collide with errno values); the C-runtime part uses this platform's errno numbers, since
// a Windows number read on Linux would name the wrong error.
constexpr TErrorItem kErrorTable[] = {
    {-10004, "Interrupted function call"},
    {-10009, "Bad file number"},
    {-10013, "Permission denied"},
    {-10014, "Bad address"},
    {-10022, "Invalid argument / Invalid data found when processing input"},
    {-10024, "Too many open files"},
    {-10063, "File name too long"},
    {-10066, "Directory not empty"},
    {-10062, "Too many symbolic links encountered"},
    {-10071, "Too many levels of remote in path"},
    {-10068, "Too many users"},
    {-10038, "Socket operation on non-socket"},
    {-10039, "Destination address required"},
    {-10040, "Message too long"},
    {-10041, "Protocol wrong type for socket"},
    {-10042, "Protocol not available"},
    {-10043, "Protocol not supported"},
    {-10044, "Socket type not supported"},
    {-10045, "Operation not supported on transport endpoint"},
    {-10046, "Protocol family not supported"},
    {-10047, "Address family not supported by protocol"},
    {-10048, "Address already in use"},
    {-10049, "Cannot assign requested address"},
    {-10050, "Network is down"},
    {-10051, "Network is unreachable"},
    {-10052, "Network dropped connection because of reset"},
    {-10053, "Software caused connection abort"},
    {-10054, "Connection reset by peer"},
    {-10055, "No buffer space available"},
    {-10056, "Transport endpoint is already connected"},
    {-10057, "Transport endpoint is not connected"},
    {-10058, "Cannot send after transport endpoint shutdown"},
    {-10059, "Too many references: cannot splice"},
    {-10060, "Connection timed out"},
    {-10061, "Connection refused"},
    {-10064, "Host is down"},
    {-10065, "No route to host"},
    {-10037, "Operation already in progress"},
    {-10036, "Operation now in progress"},
    {-10070, "Stale NFS file handle"},
    {-10069, "Quota exceeded"},
    {-10035, "WSAEWOULDBLOCK"},
    {-10067, "WSAEPROCLIM"},
    {-10101, "WSAEDISCON"},
    {-10091, "WSASYSNOTREADY"},
    {-10092, "WSAVERNOTSUPPORTED"},
    {-10093, "WSANOTINITIALISED"},
    {-11001, "WSAHOST_NOT_FOUND"},
    {-11002, "WSATRY_AGAIN"},
    {-11003, "WSANO_RECOVERY"},
    {-11004, "WSANO_DATA"},
    {-10102, "WSAENOMORE"},
    {-10103, "WSAECANCELLED"},
    {-10104, "WSAEINVALIDPROCTABLE"},
    {-10105, "WSAEINVALIDPROVIDER"},
    {-10106, "WSAEPROVIDERFAILEDINIT"},
    {-10107, "WSASYSCALLFAILURE"},
    {-10108, "WSASERVICE_NOT_FOUND"},
    {-10109, "WSATYPE_NOT_FOUND"},
    {-10110, "WSA_E_NO_MORE"},
    {-10111, "WSA_E_CANCELLED"},
    {-10112, "WSAEREFUSED"},

    {AVERROR_BSF_NOT_FOUND, "Bitstream filter not found"},
    {AVERROR_BUG, "Internal bug, should not have happened"},
    {AVERROR_BUG2, "Internal bug, should not have happened"},
    {AVERROR_BUFFER_TOO_SMALL, "Buffer too small"},
    {AVERROR_DECODER_NOT_FOUND, "Decoder not found"},
    {AVERROR_DEMUXER_NOT_FOUND, "Demuxer not found"},
    {AVERROR_ENCODER_NOT_FOUND, "Encoder not found"},
    {AVERROR_EOF, "End of file"},
    {AVERROR_EXIT, "Immediate exit requested"},
    {AVERROR_EXTERNAL, "Generic error in an external library"},
    {AVERROR_FILTER_NOT_FOUND, "Filter not found"},
    {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
    {AVERROR_MUXER_NOT_FOUND, "Muxer not found"},
    {AVERROR_OPTION_NOT_FOUND, "Option not found"},
    {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg, patches welcome"},
    {AVERROR_PROTOCOL_NOT_FOUND, "Protocol not found"},
    {AVERROR_STREAM_NOT_FOUND, "Stream not found"},
    {AVERROR_UNKNOWN, "Unknown error occurred"},
    {AVERROR_EXPERIMENTAL,
     "Requested feature is flagged experimental. Set strict_std_compliance if you really want "
     "to use it."},
    {AVERROR_INPUT_CHANGED,
     "Input changed between calls. Reconfiguration is required. (can be OR-ed with "
     "AVERROR_OUTPUT_CHANGED)"},
    {AVERROR_OUTPUT_CHANGED,
     "Output changed between calls. Reconfiguration is required. (can be OR-ed with "
     "AVERROR_INPUT_CHANGED)"},
    {AVERROR_HTTP_BAD_REQUEST, "HTTP or RTSP error: bad request(400)"},
    {AVERROR_HTTP_UNAUTHORIZED, "HTTP or RTSP error: unauthorized(401)"},
    {AVERROR_HTTP_FORBIDDEN, "HTTP or RTSP error: forbidden(403)"},
    {AVERROR_HTTP_NOT_FOUND, "HTTP or RTSP error: not found(404)"},
    {AVERROR_HTTP_OTHER_4XX, "HTTP or RTSP error: other error(4xx)"},
    {AVERROR_HTTP_SERVER_ERROR, "HTTP or RTSP error: server error(5xx)"},

    {-ENOENT, "No such file or directory"},
    {-ESRCH, "No such process"},
    {-EINTR, "Interrupted function call"},
    {-EIO, "I/O error"},
    {-ENXIO, "No such device or address"},
    {-E2BIG, "Argument list too long"},
    {-ENOEXEC, "Exec format error"},
    {-EBADF, "Bad file number"},
    {-ECHILD, "No child processes"},
    {-EAGAIN, "Resource temporarily unavailable / Try again"},
    {-ENOMEM, "Not enough space / Out of memory"},
    {-EACCES, "Permission denied"},
    {-EFAULT, "Bad address"},
    {-EBUSY, "Device or resource busy"},
    {-EEXIST, "File exists"},
    {-EXDEV, "Cross-device link"},
    {-ENODEV, "No such device"},
    {-ENOTDIR, "Not a directory"},
    {-EISDIR, "Is a directory"},
    {-EINVAL, "Invalid argument / Invalid data found when processing input"},
    {-ENFILE, "Too many open files in system / File table overflow"},
    {-EMFILE, "Too many open files"},
    {-ENOTTY, "Inappropriate I/O control operation / Not a typewriter"},
    {-EFBIG, "File too large"},
    {-ENOSPC, "No space left on device"},
    {-ESPIPE, "Illegal seek"},
    {-EROFS, "Read-only file system"},
    {-EMLINK, "Too many links"},
    {-EPIPE, "Broken pipe"},
    {-EDOM, "Math argument out of domain of func"},
    {-ERANGE, "Math result not representable"},
    {-EDEADLK, "Resource deadlock avoided"},
    {-ENAMETOOLONG, "File name too long"},
    {-ENOLCK, "No locks available"},
    {-ENOSYS, "Function not implemented"},
    {-ENOTEMPTY, "Directory not empty"},
    {-ELOOP, "Too many symbolic links encountered"},
    {-EPROTO, "Protocol error"},
    {-EOVERFLOW, "Value too large for defined data type"},
    {-EILSEQ, "Illegal byte sequence"},
    {-ENOTSOCK, "Socket operation on non-socket"},
    {-EDESTADDRREQ, "Destination address required"},
    {-EMSGSIZE, "Message too long"},
    {-EPROTOTYPE, "Protocol wrong type for socket"},
    {-ENOPROTOOPT, "Protocol not available"},
    {-EPROTONOSUPPORT, "Protocol not supported"},
    {-EOPNOTSUPP, "Operation not supported on transport endpoint"},
    {-EAFNOSUPPORT, "Address family not supported by protocol"},
    {-EADDRINUSE, "Address already in use"},
    {-EADDRNOTAVAIL, "Cannot assign requested address"},
    {-ENETDOWN, "Network is down"},
    {-ENETUNREACH, "Network is unreachable"},
    {-ENETRESET, "Network dropped connection because of reset"},
    {-ECONNABORTED, "Software caused connection abort"},
    {-ECONNRESET, "Connection reset by peer"},
    {-ENOBUFS, "No buffer space available"},
    {-EISCONN, "Transport endpoint is already connected"},
    {-ENOTCONN, "Transport endpoint is not connected"},
    {-ETIMEDOUT, "Connection timed out"},
    {-ECONNREFUSED, "Connection refused"},
    {-EHOSTUNREACH, "No route to host"},
    {-EALREADY, "Operation already in progress"},
    {-EINPROGRESS, "Operation now in progress"},
    {-ECANCELED, "Operation Canceled"},
    {-EOWNERDEAD, "Owner died"},
    {-ENOTRECOVERABLE, "State not recoverable"},
};

// FFmpeg's image-sequence extensions; only membership matters.
constexpr const char* kStillImageExtensions[] = {
    "jpeg", "jpg",    "jps",    "mpo",      "ljpg",     "jls",      "png",      "pns",
    "mng",  "ppm",    "pnm",    "pgm",      "pgmyuv",   "pbm",      "pam",      "pix",
    "dds",  "mpg1-img", "mpg2-img", "mpg4-img", "ffv1-img", "y",      "raw",      "bmp",
    "tga",  "tiff",   "tif",    "sgi",      "ptx",      "pcx",      "pic",      "pct",
    "pict", "sun",    "ras",    "rs",       "im1",      "im8",      "im24",     "im32",
    "sunras", "svg",  "svgz",   "j2c",      "jp2",      "jpc",      "j2k",      "dpx",
    "exr",  "yuv10",  "webp",   "xbm",      "xface",    "xwd",
};

// Not owned: the pointer is only stored and read, so the installed dispatcher has to outlive its
// use here. Null means no dispatcher, and every thread then counts as the main thread.
std::atomic<IMainThreadDispatcher*> gDispatcher{nullptr};
// Only stored and returned through Terminating and SetTerminating; nothing in this file acts on
// it.
std::atomic<bool> gTerminating{false};
// Starts true; while false, RunInMainThread runs its function on the calling thread.
std::atomic<bool> gEventSync{true};

}  // namespace

// Linear scan in table order, so for a code listed twice only the first text is used. Example:
// ErrorText("Open", AVERROR_EOF) gives "Open: End of file"; a code absent from the table, such as
// 12345, gives "Error number 12345 occurred". An empty prefix drops the "prefix: " part.
std::string ErrorText(const std::string& prefix, int code) {
  std::string text;
  for (const TErrorItem& item : kErrorTable) {
    if (item.err == code) {
      text = item.msg;
      break;
    }
  }
  if (text.empty()) text = "Error number " + std::to_string(code) + " occurred";
  return prefix.empty() ? text : prefix + ": " + text;
}

bool IsStillImageName(const std::string& name) {
  // When FFmpeg's own guesser is bound, its answer is final; the extension table serves only
  // without it.
  if (fn::ff_guess_image2_codec != nullptr) {
    return fn::ff_guess_image2_codec(name.c_str()) != AV_CODEC_ID_NONE;
  }
  // Example: "shot.PNG" gives "PNG", which matches "png" ignoring case. A name without a dot is
  // not an image, and a dot only in a directory part, as in "a.d/file", yields "d/file", which
  // matches nothing.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  for (const char* known : kStillImageExtensions) {
    if (strcasecmp(ext.c_str(), known) == 0) return true;
  }
  return false;
}

namespace {

// Converts between UTF-8 and the locale's 8-bit code page. Identity when the locale is
// UTF-8 (the usual case here); the input unchanged when a character has no counterpart.
std::string ConvertCodePage(const std::string& text, bool toLocale) {
  const std::string codeset = nl_langinfo(CODESET);
  // Identity for an empty text or a codeset spelled UTF-8 in any case; any other codeset name goes
  // through iconv.
  if (strcasecmp(codeset.c_str(), "UTF-8") == 0 || text.empty()) return text;
  // toLocale converts UTF-8 into the locale's codeset, otherwise the reverse; an iconv_open
  // failure returns the text unchanged.
  iconv_t cd = toLocale ? iconv_open(codeset.c_str(), "UTF-8") : iconv_open("UTF-8", codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  // Four output bytes per input byte as room for the conversion; out is trimmed afterwards to what
  // was written.
  std::string out(text.size() * 4, '\0');
  // The POSIX iconv signature takes a non-const char**, though the input is only read.
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  // A single call converts the whole text; any failure, including an output buffer too small,
  // returns the original text instead of a partial result.
  const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return text;
  // outLeft is the unused tail, so the buffer size minus it is the converted length.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

// Returns nullopt when the converted name plus its terminating zero exceeds kMaxFFmpegNameBytes;
// other names pass unchanged apart from the code-page step.
std::optional<std::string> NameToFFmpeg(const std::string& name) {
  // Addresses travel as UTF-8; a still-image file name in the system's 8-bit code page,
  // as the image-sequence reader opens it as a plain local file name.
  std::string converted = IsStillImageName(name) ? ConvertCodePage(name, true) : name;
  // The + 1 counts the zero byte that a C buffer of that size must also hold.
  if (converted.size() + 1 > kMaxFFmpegNameBytes) return std::nullopt;
  return converted;
}

std::string NameFromFFmpeg(const std::string& name) {
  // Reverses NameToFFmpeg's conversion, chosen by the same still-image test; other names come back
  // as given.
  return IsStillImageName(name) ? ConvertCodePage(name, false) : name;
}

int SetIntListOption(void* obj, const char* name, const void* list, unsigned elementSize,
                     uint64_t term, int searchFlags) {
  // Example: three 4-byte elements before term give count 3 and bytes 12, passed as the binary
  // length; the terminator itself is not included.
  const unsigned count = fn::av_int_list_length_for_size(elementSize, list, term);
  // Widened to 64 bits so count times elementSize does not wrap before the INT_MAX check that
  // av_opt_set_bin's int length needs.
  const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
  if (bytes > static_cast<uint64_t>(INT_MAX)) return AVERROR(EINVAL);
  return fn::av_opt_set_bin(obj, name, static_cast<const uint8_t*>(list), static_cast<int>(bytes),
                            searchFlags);
}

// Stores the dispatcher without taking ownership; passing null uninstalls it.
void InstallMainThreadDispatcher(IMainThreadDispatcher* dispatcher) { gDispatcher.store(dispatcher); }

bool IsMainThread() {
  IMainThreadDispatcher* dispatcher = gDispatcher.load();
  return dispatcher == nullptr || dispatcher->IsMainThread();
}

// Goes through RunSync only when a dispatcher is installed, event sync is on and the caller is off
// the main thread; in every other case fn runs right here on the calling thread before this
// returns.
void RunInMainThread(const std::function<void()>& fn) {
  IMainThreadDispatcher* dispatcher = gDispatcher.load();
  if (dispatcher != nullptr && gEventSync.load() && !dispatcher->IsMainThread()) {
    dispatcher->RunSync(fn);
  } else {
    fn();
  }
}

void ProcessPendingMessages() {
  IMainThreadDispatcher* dispatcher = gDispatcher.load();
  // Only the main thread drains pending work; from any other thread, or with no dispatcher, this
  // does nothing.
  if (dispatcher != nullptr && dispatcher->IsMainThread()) dispatcher->ProcessPending();
}

// Each accessor is a single atomic load or store with no further locking or waiting.
bool Terminating() { return gTerminating.load(); }
void SetTerminating(bool value) { gTerminating.store(value); }
bool EventSyncEnabled() { return gEventSync.load(); }
void SetEventSyncEnabled(bool value) { gEventSync.store(value); }
