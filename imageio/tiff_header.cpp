// The TIFF header EXIF starts with, as both PNG's eXIf and JPEG's APP1 hold it.
#include "imageio/codec_internals.h"

#include <cstring>

bool IsTiffHeader(const uint8_t* bytes, size_t count) {
    return count >= 8 && (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0);
}
