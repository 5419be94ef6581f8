// libjpeg's error handling as the JPEG codecs use it: an error, and a
// warning unless warnings are let pass, becomes one line in the handler and
// a longjmp back to the one small function that called into the library,
// which returns false. Those functions hold no C++ objects, so the jump
// skips no destructor.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorHandler {
    jpeg_error_mgr mgr;          // first member: libjpeg's err pointer is this record
    std::jmp_buf jump;           // set by the function now calling into libjpeg
    bool warningsStop = true;    // a warning ends the call as an error does
    bool stoppedByWarning = false;
    int code = 0;                // libjpeg's message code of what stopped the call; -1: our own
    char message[JMSG_LENGTH_MAX + 160] = {};
};

// Makes `handler` the error manager of `common` (jpeg_std_error plus the
// routines above; nothing is printed, nothing exits).
void InstallJpegErrorHandler(JpegErrorHandler& handler, jpeg_common_struct& common);

// The handler of a codec's libjpeg record.
inline JpegErrorHandler& JpegHandler(j_common_ptr common) {
    return *reinterpret_cast<JpegErrorHandler*>(common->err);
}
inline JpegErrorHandler& JpegHandler(j_decompress_ptr cinfo) {
    return JpegHandler(reinterpret_cast<j_common_ptr>(cinfo));
}
inline JpegErrorHandler& JpegHandler(j_compress_ptr cinfo) {
    return JpegHandler(reinterpret_cast<j_common_ptr>(cinfo));
}

// Stops the current libjpeg call with "`what`: <the system's reason>" (a
// failed read or write of the file: errno says why).
[[noreturn]] void StopJpegWithSystemError(j_common_ptr common, const char* what);

// Stops the current libjpeg call with `text` as it stands.
[[noreturn]] void StopJpeg(j_common_ptr common, const char* text);
