// What --version says. The version is the project's one number, CMake's
// project(VERSION ...), handed to this file's source as LM_FOCUS_VERSION.
#pragma once

#include <string>

#include "job/message.h"

// "1.0.0".
const char* ToolVersion();

// The text --version prints, in `language`:
//   lmfocus 1.0.0
//   filter: AVX2 (...)             (filterLine, a version-engine message:
//                                   the tool says which SIMD path it runs)
//   libpng 1.6.39
//   libjpeg-turbo 2.1.5 (libjpeg API 62; ...)
//   zlib 1.2.13
//   libtiff 4.5.0
//   libwebp 1.2.4
std::string VersionText(const std::string& program, const Message& filterLine, Language language);
