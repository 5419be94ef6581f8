// The short-handle file routines the settings file goes through, one
// implementation per platform: file_win32.cpp calls kernel32's _lopen,
// _lcreat, _lread, _lwrite and _lclose; file_posix.cpp is a stand-in of the
// same shape over POSIX files, so the settings logic runs natively on real
// files too.
#pragma once

#include <cstdint>

using ShortFile = int32_t;                  // HFILE
constexpr ShortFile kShortFileError = -1;   // HFILE_ERROR
constexpr uint32_t kShortIoError = 0xFFFFFFFFu;  // (UINT)HFILE_ERROR from read/write

// Opens an existing file for reading, denying others write access
// (_lopen with OF_READ | OF_SHARE_DENY_WRITE).
ShortFile OpenShortFileForRead(const char* path);

// Creates a file with normal attributes, truncating any existing one
// (_lcreat with attribute 0).
ShortFile CreateShortFile(const char* path);

// Reads or writes up to `count` bytes; the byte count done, or kShortIoError.
uint32_t ReadShortFile(ShortFile file, void* buffer, uint32_t count);
uint32_t WriteShortFile(ShortFile file, const void* buffer, uint32_t count);

void CloseShortFile(ShortFile file);
