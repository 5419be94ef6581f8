// The short-handle file routines on Windows: kernel32 itself.
#include <windows.h>

#include "settings/short_file.h"

// Hands each call straight to kernel32, so handles, byte counts and error values reach the caller
// unchanged, and failures equal kShortFileError or kShortIoError without any translation.
ShortFile OpenShortFileForRead(const char* path) {
    return _lopen(path, OF_READ | OF_SHARE_DENY_WRITE);
}

ShortFile CreateShortFile(const char* path) { return _lcreat(path, 0); }

uint32_t ReadShortFile(ShortFile file, void* buffer, uint32_t count) {
    return _lread(file, buffer, count);
}

uint32_t WriteShortFile(ShortFile file, const void* buffer, uint32_t count) {
    return _lwrite(file, static_cast<LPCCH>(buffer), count);
}

void CloseShortFile(ShortFile file) { _lclose(file); }
