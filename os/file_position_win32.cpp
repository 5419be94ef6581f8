// 64-bit seeking, position and length of a borrowed FILE*: _fseeki64 and
// _ftelli64, since long (what fseek and ftell take) is 32 bits on Windows.
#include "os/file_position.h"

bool SeekFile(std::FILE* file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

int64_t FilePosition(std::FILE* file) {
    const __int64 position = _ftelli64(file);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

bool FileLength(std::FILE* file, uint64_t& length) {
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    const int64_t end = FilePosition(file);
    if (end < 0) return false;
    length = static_cast<uint64_t>(end);
    return true;
}
