// 64-bit seeking, position and length of a borrowed FILE*: fseeko/ftello.
#include "os/file_position.h"

#include <sys/types.h>

// Seeks and tells in bytes from the start; FileLength seeks to the end and asks FilePosition,
// turning its -1 into false.
bool SeekFile(std::FILE* file, uint64_t offset) {
    // A larger offset would not fit the signed off_t.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t FilePosition(std::FILE* file) {
    const off_t position = ftello(file);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

bool FileLength(std::FILE* file, uint64_t& length) {
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    const int64_t end = FilePosition(file);
    // Cast unchecked, -1 would become a length of 2^64 - 1; `length` is left untouched instead.
    if (end < 0) return false;
    length = static_cast<uint64_t>(end);
    return true;
}
