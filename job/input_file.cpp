// INPUT opened for the decoder; a stream that cannot be read again is
// copied into an unnamed temporary file first (input_file.h).
#include "job/input_file.h"

#include <cerrno>
#include <vector>

#include "job/options.h"
#include "os/std_streams.h"

namespace {

// Copies the rest of `from` into `to` and rewinds `to`; at most `limit`
// bytes.
InputResult CopyAll(std::FILE* from, std::FILE* to, uint64_t limit, std::string& error) {
    std::vector<char> chunk(1 << 16);
    uint64_t copied = 0;
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), from);
        if (got == 0) break;
        copied += got;
        if (copied > limit) {
            error = "more than " + std::to_string(limit) + " bytes (--max-input-bytes)";
            return InputResult::TooLarge;
        }
        if (std::fwrite(chunk.data(), 1, got, to) != got) {
            error = "cannot copy it into a temporary file: " + ReasonOfErrno(errno);
            return InputResult::CopyFailed;
        }
    }
    if (std::ferror(from)) {
        error = "cannot be read: " + ReasonOfErrno(errno);
        return InputResult::CopyFailed;
    }
    if (std::fflush(to) != 0 || std::fseek(to, 0, SEEK_SET) != 0) {
        error = "cannot copy it into a temporary file: " + ReasonOfErrno(errno);
        return InputResult::CopyFailed;
    }
    return InputResult::Ok;
}

}  // namespace

InputResult OpenInput(const std::string& name, uint64_t maxCopyBytes, std::FILE*& file, FileIdentity& identity,
                      std::string& error) {
    file = nullptr;
    if (name == kStandardStream && InIsTerminal()) {
        // Nothing is piped in: reading would wait for a picture typed in.
        error = "cannot open: standard input is a terminal; pipe or redirect an image into it";
        return InputResult::Missing;
    }
    std::FILE* opened = nullptr;
    const OpenResult result = name == kStandardStream ? OpenStandardInput(opened, identity, error)
                                                      : OpenForReading(name, opened, identity, error);
    if (result != OpenResult::Ok) {
        error = "cannot open: " + error;
        return InputResult::Missing;
    }
    if (ReadableFromStart(opened)) {
        file = opened;
        return InputResult::Ok;
    }
    std::FILE* copy = nullptr;
    if (!CreateUnnamedTempFile(copy, error)) {
        std::fclose(opened);
        error = "cannot make a temporary file to copy it into: " + error;
        return InputResult::CopyFailed;
    }
    const InputResult copied = CopyAll(opened, copy, maxCopyBytes, error);
    std::fclose(opened);
    if (copied != InputResult::Ok) {
        std::fclose(copy);
        return copied;
    }
    file = copy;
    return InputResult::Ok;
}
