// 64-bit seeking, position and length of a borrowed FILE*.
#include "imageio/file_position.h"

#if !defined(_WIN32)
#include <sys/types.h>
#endif

bool SeekFile(std::FILE* file, uint64_t offset) {
    // A larger offset would turn negative in the signed types the seek calls take, so it is
    // refused before the file is touched.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
#if defined(_WIN32)
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

int64_t FilePosition(std::FILE* file) {
#if defined(_WIN32)
    const __int64 position = _ftelli64(file);
#else
    const off_t position = ftello(file);
#endif
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

// Measures by seeking to the end and leaves the position there: a caller that goes on reading must
// seek back. `length` is written only on success.
bool FileLength(std::FILE* file, uint64_t& length) {
#if defined(_WIN32)
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
#endif
    const int64_t end = FilePosition(file);
    if (end < 0) return false;
    length = static_cast<uint64_t>(end);
    return true;
}
