// 64-bit seeking and length of a borrowed FILE*.
#include "imageio/bmp_file.h"

#include <cstdint>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

// Positions a borrowed FILE* by absolute 64-bit offset and measures its length, reporting failure
// as false.
bool BmpSeek(std::FILE* file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
#if defined(_WIN32)
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Measures by seeking to the end and leaves the stream there, so a caller must seek again before
// reading. On failure length keeps its old value.
bool BmpFileLength(std::FILE* file, uint64_t& length) {
#if defined(_WIN32)
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    const __int64 end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file);
#endif
    if (end < 0) return false;
    length = static_cast<uint64_t>(end);
    return true;
}
