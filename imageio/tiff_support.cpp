// libtiff's client I/O over a borrowed FILE*, and its messages kept per handle.
#include "imageio/tiff_support.h"

#include <cstdarg>

#include "os/file_position.h"

namespace {

// Cap on the warnings kept for one handle: the eighth is stored, a ninth is dropped. This bounds
// what a file that warns on row after row can make the record grow to.
constexpr size_t kMaxWarnings = 8;

// OpenTiff hands the FILE* to libtiff as its opaque client handle, and libtiff passes that same
// pointer to each callback below. The cast undoes that step, so it holds as long as OpenTiff
// passes a std::FILE* and nothing else.
std::FILE* FileOf(thandle_t handle) { return static_cast<std::FILE*>(handle); }

// A short count is how libtiff learns of the file's end or a read error: it compares the result
// with the size it asked for. Nothing is retried here.
tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
    // tmsize_t is signed. A negative size cast to size_t would become a huge count and let fread
    // run past the buffer, so it is answered with 0 before the cast.
    if (size <= 0) return 0;
    return static_cast<tmsize_t>(std::fread(data, 1, static_cast<size_t>(size), FileOf(handle)));
}

// Mirrors ReadProc: the count fwrite took goes back as it is, and a count below `size` is what
// tells libtiff that the write failed, a full disk for example. Bytes may still sit in the
// stream's buffer when this returns, so a full count does not prove they reached the disk.
tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
    if (size <= 0) return 0;
    return static_cast<tmsize_t>(std::fwrite(data, 1, static_cast<size_t>(size), FileOf(handle)));
}

// Turns each kind of seek into an absolute position, since SeekFile takes one. SEEK_SET needs no
// branch of its own: `target` already holds the offset. Failure is (toff_t)-1, the value libtiff
// expects for it; success returns the new position, which libtiff checks against the one it asked
// for.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    std::FILE* file = FileOf(handle);
    uint64_t target = offset;
    if (whence == SEEK_CUR) {
        const int64_t at = FilePosition(file);
        if (at < 0) return static_cast<toff_t>(-1);
        // toff_t is unsigned, so a backward step arrives as a very large number and the 64-bit sum
        // wraps round to the right place. From position 1000, an offset of -8 comes in as 2^64 -
        // 8, and the sum is 992. The sum for SEEK_END below relies on the same wrapping.
        target = static_cast<uint64_t>(at) + offset;
    } else if (whence == SEEK_END) {
        uint64_t length = 0;
        if (!FileLength(file, length)) return static_cast<toff_t>(-1);
        target = length + offset;
    }
    if (!SeekFile(file, target)) return static_cast<toff_t>(-1);
    return target;
}

// libtiff calls this when the handle is closed. Returning 0 reports success while the FILE* stays
// open, so whoever opened the file must still close it, after the TIFF handle is closed and not
// before.
int CloseProc(thandle_t) { return 0; }  // the file is borrowed

// Gives libtiff the file's length without disturbing its reads and writes: the position is noted
// first and put back after the measuring, so the caller goes on where it was even if FileLength
// moves it. A length that cannot be found is reported as 0. When the position itself could not be
// told, there is nothing to put back and the seek is skipped.
toff_t SizeProc(thandle_t handle) {
    std::FILE* file = FileOf(handle);
    const int64_t at = FilePosition(file);
    uint64_t length = 0;
    if (!FileLength(file, length)) length = 0;
    if (at >= 0) SeekFile(file, static_cast<uint64_t>(at));
    return length;
}

// Returning 0 tells libtiff that no mapping was made, so it leaves the two output arguments alone
// and gets its data through ReadProc. UnmapProc then has nothing to undo.
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }  // never mapped
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// Expands a libtiff message into a fixed buffer. vsnprintf cuts a longer text at 255 characters
// and ends it with a zero byte, so a long message loses its tail but cannot overrun the buffer.
// `args` is used up by the call and must not be read again by the caller.
std::string Formatted(const char* format, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// libtiff calls this for an error on a handle, with the TiffMessages given to OpenTiff as `user`.
// The first error is kept and later ones are passed over, because one failure often sets off
// others that say less about the cause. TiffFailure later shows the text kept here.
int ErrorHandler(TIFF*, void* user, const char*, const char* format, va_list args) {
    TiffMessages* messages = static_cast<TiffMessages*>(user);
    if (messages->error.empty()) messages->error = Formatted(format, args);
    return 1;  // handled: libtiff's global handler (stderr) is not called
}

// Keeps warnings in the order they come until kMaxWarnings is reached. A warning past the cap
// still returns 1, so it counts as handled and does not go on to libtiff's global handler.
int WarningHandler(TIFF*, void* user, const char*, const char* format, va_list args) {
    TiffMessages* messages = static_cast<TiffMessages*>(user);
    if (messages->warnings.size() < kMaxWarnings) messages->warnings.push_back(Formatted(format, args));
    return 1;
}

}  // namespace

// Puts the callbacks above and the caller's `messages` together into one handle. The limit and the
// handlers are set in the options before the open call, because opening for reading already parses
// the header and the first directory, and an error found there must land in `messages` too. The
// caller closes the handle with libtiff and the FILE* by itself.
TIFF* OpenTiff(std::FILE* file, const char* mode, TiffMessages* messages) {
    // What libtiff says without a handle (none of its calls here should)
    // would go to its process-wide handlers, which print to stderr: none.
    static const bool kQuiet = (TIFFSetErrorHandler(nullptr), TIFFSetWarningHandler(nullptr), true);
    (void)kQuiet;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        // libtiff has no handle yet and so cannot report this through ErrorHandler. The flag
        // stands in for an error text, and TiffFailure looks at it first.
        messages->outOfMemory = true;
        return nullptr;
    }
    // 256u << 20 is 268435456 bytes, which fits the signed tmsize_t even where that has 32 bits.
    // The limit applies to one allocation at a time, not to the handle's total: a strip of 300 MiB
    // is refused, while two of 200 MiB each pass this check.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kTiffMaxSingleAlloc));
    TIFFOpenOptionsSetErrorHandlerExtR(options, ErrorHandler, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, WarningHandler, messages);
    // "m": no memory mapping (the procs above do not map).
    const std::string how = std::string(mode) + "m";
    // `file` goes in as the client handle that FileOf turns back into a FILE*. The result is null
    // when libtiff refuses the file, and it is passed on as it is: the reason, if libtiff gave
    // one, is in `messages`.
    TIFF* const tiff = TIFFClientOpenExt("", how.c_str(), file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                   MapProc, UnmapProc, options);
    // The open call has taken its own copy of the settings, so the options are released here
    // whether or not a handle came back. The `messages` pointer among those settings is still used
    // by the handle until it is closed.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Picks the message by what is known, the most certain first: a failed start of libtiff, then
// silence, then libtiff's own text. The record keeps the first error of the handle and is not
// cleared here, so the text shown is the earliest one, even when several calls failed after it.
// Both ids are looked up as message ids, so each needs a row in the catalogue, and the one given
// as `libraryId` should have a place for {library_text}.
Message TiffFailure(const TiffMessages& messages, const char* libraryId, const char* silentId) {
    if (messages.outOfMemory) return Msg("codec-out-of-memory");
    if (messages.error.empty()) return Msg(silentId);
    return Msg(libraryId, {{"library_text", messages.error}});
}
