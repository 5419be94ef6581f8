// libjpeg's error handling as the JPEG codecs use it: an error, and a
// warning the failure level does not let pass (imageio/decode_warnings.h),
// is noted in the handler (libjpeg's code and its words, or our own
// reason's catalogue id) and ends in a longjmp back to the one small
// function that called into the library, which returns false. Those
// functions hold no C++ objects, so the jump skips no destructor; nothing
// is allocated inside libjpeg's call, and the codec makes its message from
// the handler once the call is over (JpegOwnMessage). A warning let pass is
// noted by one bit of its row in the table of flaws; the decoder words the
// notices later.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "imageio/image_codec.h"

struct JpegErrorHandler {
    jpeg_error_mgr mgr;          // first member: libjpeg's err pointer is this record
    std::jmp_buf jump;           // set by the function now calling into libjpeg
    bool warningsStop = true;    // false: every warning passes unnoted (the ICC chunks' read)
    FailLevel failOn = FailLevel::Warning;  // which warnings stop; the encoder's: all
    bool afterLastRow = false;   // reading on to the end marker once every row is decoded
    bool multiScan = false;      // the scans are all read before the first row (JpegFlaw::heldEffect)
    int32_t row = 0;             // the row being decoded, for FailLevel::None
    uint32_t passed = 0;         // bits by JpegFlawIndex: flaws let pass in the pixels' data
    uint32_t passedAfterLastRow = 0;  // ... and after the last row
    int32_t firstDamagedRow = -1;     // FailLevel::None: the row of the first damage let pass
    int damagedIndex = -1;            // and its row in the table
    bool stoppedByWarning = false;
    int code = 0;                // libjpeg's message code of what stopped the call; -1: our own
    char message[JMSG_LENGTH_MAX] = {};  // libjpeg's words for `code`, as it wrote them
    // Code -1: our own reason, a catalogue id, and whether it is said with
    // the system's reason for `ownErrno` (a failed read or write).
    const char* ownId = nullptr;
    bool ownSystemText = false;
    int ownErrno = 0;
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

// Stops the current libjpeg call with our own reason `id` (a catalogue
// id), said with the system's reason for errno (a failed read or write of
// the file: errno says why).
[[noreturn]] void StopJpegWithSystemError(j_common_ptr common, const char* id);

// Stops the current libjpeg call with our own reason `id`, which takes no
// argument.
[[noreturn]] void StopJpeg(j_common_ptr common, const char* id);

// Our own reason that stopped a call (code -1), as a message.
Message JpegOwnMessage(const JpegErrorHandler& handler);
