// File positions beyond 2 GiB on a borrowed FILE*, for every codec:
// _fseeki64/_ftelli64 on Windows (where long is 32 bits), fseeko/ftello
// elsewhere (file_position_win32.cpp, file_position_posix.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

// Moves to byte `offset` from the start. False when the system refuses.
bool SeekFile(std::FILE* file, uint64_t offset);

// The position from the start, or -1 when the system cannot tell.
int64_t FilePosition(std::FILE* file);

// The file's length in bytes, found by seeking to its end; the position is
// left at the end. False when the file cannot seek (a pipe).
bool FileLength(std::FILE* file, uint64_t& length);
