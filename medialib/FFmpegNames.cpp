#include "medialib/FFmpegNames.h"

#include <langinfo.h>
#include <strings.h>
#include <iconv.h>

#include "medialib/FFFunctions.h"

namespace {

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

}  // namespace

bool IsStillImageName(const std::string& name) {
  if (fn::ff_guess_image2_codec != nullptr) {
    return fn::ff_guess_image2_codec(name.c_str()) != AV_CODEC_ID_NONE;
  }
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
  if (strcasecmp(codeset.c_str(), "UTF-8") == 0 || text.empty()) return text;
  iconv_t cd = toLocale ? iconv_open(codeset.c_str(), "UTF-8") : iconv_open("UTF-8", codeset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::optional<std::string> NameToFFmpeg(const std::string& name) {
  // Addresses travel as UTF-8; a still-image file name in the system's 8-bit code page,
  // as the image-sequence reader opens it as a plain local file name.
  std::string converted = IsStillImageName(name) ? ConvertCodePage(name, true) : name;
  if (converted.size() + 1 > kMaxFFmpegNameBytes) return std::nullopt;
  return converted;
}

std::string NameFromFFmpeg(const std::string& name) {
  return IsStillImageName(name) ? ConvertCodePage(name, false) : name;
}
