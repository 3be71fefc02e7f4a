/*
 * Holds the media components' licence notice as a raw string literal and hands it out as bytes
 * with CR LF line ends.
 */
#include "platform/LicenseText.h"

namespace {

// Kept with LF here for readability; written out with CR LF.
constexpr char kNotice[] = R"(Mediaforge and Mediaforge Lite media components
================================================

These components are part of Wavelark U. They open network audio streams, decode them and
play them through the sound device, using two libraries that are not part of them and are
loaded while the program runs:

  * FFmpeg (libavutil, libavcodec, libavformat, libavfilter, libavdevice, libswscale,
    libswresample), distributed under the GNU Lesser General Public License, version 2.1
    or later, or, depending on how it was built, under the GNU General Public License;
  * SDL2, distributed under the zlib licence.

Neither library is contained in these components or modified by them. Each may be
replaced by any compatible build of the same major version; the terms of its licence are
those given by its authors with its own distribution.

Permission is granted to use, copy and pass on the Mediaforge components, with or without
changes, as part of Wavelark U or on their own, provided that this notice stays with every
copy.

THE COMPONENTS ARE PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED,
INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR
PURPOSE AND NON-INFRINGEMENT. IN NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY CLAIM,
DAMAGES OR OTHER LIABILITY ARISING FROM THE USE OF THE COMPONENTS OR OTHER DEALINGS IN THEM.
)";

}  // namespace

// The notice starts right after R"( with no leading newline and ends with the newline before )",
// so every line, the last included, is terminated. The QByteArray takes the bytes up to the
// terminating NUL, and replace turns each LF into CR LF: "...DEALINGS IN THEM.\n" ends in "\r\n".
// The literal is kept with LF so each line ending in source becomes exactly one CR LF pair.
QByteArray MediaforgeLicenseText() {
  QByteArray text(kNotice);
  return text.replace("\n", "\r\n");
}
