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
InputResult CopyAll(std::FILE* from, std::FILE* to, uint64_t limit, Message& error) {
    std::vector<char> chunk(1 << 16);
    uint64_t copied = 0;
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), from);
        if (got == 0) break;
        copied += got;
        if (copied > limit) {
            error = Msg("input-too-large", {{"limit", std::to_string(limit)}});
            return InputResult::TooLarge;
        }
        if (std::fwrite(chunk.data(), 1, got, to) != got) {
            error = Msg("input-copy-failed", {Nested("why", ErrnoMessage(errno))});
            return InputResult::CopyFailed;
        }
    }
    if (std::ferror(from)) {
        error = Msg("input-unreadable", {Nested("why", ErrnoMessage(errno))});
        return InputResult::CopyFailed;
    }
    if (std::fflush(to) != 0 || std::fseek(to, 0, SEEK_SET) != 0) {
        error = Msg("input-copy-failed", {Nested("why", ErrnoMessage(errno))});
        return InputResult::CopyFailed;
    }
    return InputResult::Ok;
}

}  // namespace

InputResult OpenInput(const std::string& name, uint64_t maxCopyBytes, std::FILE*& file, FileIdentity& identity,
                      Message& error) {
    file = nullptr;
    Message why;
    if (name == kStandardStream && InIsTerminal()) {
        // Nothing is piped in: reading would wait for a picture typed in.
        error = Msg("input-terminal");
        return InputResult::Missing;
    }
    std::FILE* opened = nullptr;
    const OpenResult result = name == kStandardStream ? OpenStandardInput(opened, identity, why)
                                                      : OpenForReading(name, opened, identity, why);
    if (result != OpenResult::Ok) {
        error = Msg("input-unopened", {Nested("why", why)});
        return InputResult::Missing;
    }
    if (ReadableFromStart(opened)) {
        file = opened;
        return InputResult::Ok;
    }
    std::FILE* copy = nullptr;
    if (!CreateUnnamedTempFile(copy, why)) {
        std::fclose(opened);
        error = Msg("input-copy-no-temporary", {Nested("why", why)});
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
