// Texts of FFmpeg-style error codes.
#pragma once

#include <string>

// Text of an FFmpeg-style error code; "prefix: text" when prefix is not empty. Codes no
// entry knows read "Error number %d occurred". C-runtime codes are this platform's errno
// numbers: -110 reads "Connection timed out".
std::string ErrorText(const std::string& prefix, int code);
