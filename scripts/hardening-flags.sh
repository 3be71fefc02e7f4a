#!/usr/bin/env bash
# Prints, one to a line, the CMake arguments that build with the distribution's compiler and
# linker flags, every hardening feature on, as a Debian package build uses them.
set -euo pipefail
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
# CMake has no preprocessor flags of its own: they go with the compiler's.
echo "-DCMAKE_C_FLAGS=$(flag CPPFLAGS) $(flag CFLAGS)"
echo "-DCMAKE_CXX_FLAGS=$(flag CPPFLAGS) $(flag CXXFLAGS)"
echo "-DCMAKE_EXE_LINKER_FLAGS=$(flag LDFLAGS)"
echo "-DCMAKE_SHARED_LINKER_FLAGS=$(flag LDFLAGS)"
