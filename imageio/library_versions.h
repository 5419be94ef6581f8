// The image libraries this build was compiled with, as their own version
// macros say, for --version: libpng, libjpeg-turbo, zlib, libtiff, libwebp.
#pragma once

#include <vector>

#include "os/message.h"

// One line a library, as a message of the catalogue (job/catalogue.cpp's
// version-* rows):
//   "libpng 1.6.39"
//   "libjpeg-turbo 2.1.5 (libjpeg API 62; SIMD code built in and in use)"
//   "zlib 1.2.13"
//   "libtiff 4.5.0"
//   "libwebp 1.2.4"   (as the library says it: its headers carry no release)
// A library loaded at run time whose own version differs from the header's
// (a shared library upgraded since the build) says both. Whether
// libjpeg-turbo runs its SIMD code is known only where it is linked
// statically from source (its probes are not exported by a shared library).
std::vector<Message> ImageLibraryVersions();
