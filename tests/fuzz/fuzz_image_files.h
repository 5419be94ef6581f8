// In-memory files for the image fuzz targets: an input handed to a codec as
// a read-only FILE* (fmemopen over a private copy), an output collected in
// memory (fopencookie), and the hash the targets compare decodes with.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/codec_internals.h"
#include "job/message.h"
#include "tests/fuzz/fuzz_input.h"

// The hash is harness work, not code under test: without coverage
// instrumentation its loop would cost more than the decoding it checks.
#if defined(__has_attribute)
#if __has_attribute(no_sanitize_coverage)
#define FUZZ_NOT_COVERED __attribute__((no_sanitize_coverage))
#endif
#endif
#ifndef FUZZ_NOT_COVERED
#define FUZZ_NOT_COVERED
#endif

// A 64-bit hash in the manner of FNV-1a, eight bytes a step, continued
// from `hash`; for telling decodes apart, not for security.
FUZZ_NOT_COVERED inline uint64_t HashBytes(const uint8_t* bytes, size_t count,
                                           uint64_t hash = 14695981039346656037u) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 1099511628211u;
        hash ^= hash >> 29;
    }
    for (; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211u;
    return hash;
}

inline uint64_t HashString(const std::string& text, uint64_t hash) {
    hash = HashBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), hash);
    return HashBytes(reinterpret_cast<const uint8_t*>("\0"), 1, hash);  // ends the field
}

// The PNG chunk CRC (CRC-32 of type and data).
inline uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG input with every complete chunk's CRC made right, so that mutations
// of a chunk's contents reach the decoder instead of its CRC check.
inline std::vector<uint8_t> WithPngCrcs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 8;  // after the signature
    while (at + 12 <= bytes.size()) {
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12) break;
        const uint32_t crc = Crc32(bytes.data() + at + 4, 4 + size_t(length));
        uint8_t* end = bytes.data() + at + 8 + length;
        for (int i = 0; i < 4; ++i) end[i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + size_t(length);
    }
    return bytes;
}

// A FILE* reading a copy of `bytes`; the copy lives as long as the file.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    std::FILE* file = nullptr;

    MemoryFile(const uint8_t* data, size_t size) : bytes(data, data + size) {
        // fmemopen never writes in "rb" mode; the buffer is ours either way.
        file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
        FUZZ_CHECK(file != nullptr, "fmemopen of %zu bytes failed", size);
    }
    explicit MemoryFile(const std::vector<uint8_t>& data) : MemoryFile(data.data(), data.size()) {}
    ~MemoryFile() { std::fclose(file); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
};

// A FILE* whose bytes end up in memory, with a real file's seek semantics
// (open_memstream would cut the bytes at the last position: an encoder that
// seeks back to patch a header would lose its end). Writes past
// `writeBudget` bytes of file fail with ENOSPC, as on a full disk. Take()
// closes the file and returns its bytes.
struct MemoryOutput {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    size_t writeBudget = SIZE_MAX;
    bool writeRefused = false;  // a write ran into the budget
    std::FILE* file = nullptr;

    MemoryOutput() {
        const cookie_io_functions_t functions = {nullptr, Write, Seek, nullptr};
        file = fopencookie(this, "w+b", functions);
        FUZZ_CHECK(file != nullptr, "fopencookie failed");
    }
    ~MemoryOutput() {
        if (file != nullptr) std::fclose(file);
    }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    std::vector<uint8_t> Take() {
        std::fclose(file);  // its flush may fail at the budget: the caller checks writeRefused
        file = nullptr;
        return bytes;
    }

    static ssize_t Write(void* cookie, const char* data, size_t count) {
        MemoryOutput& out = *static_cast<MemoryOutput*>(cookie);
        if (count > out.writeBudget || out.position > out.writeBudget - count) {
            // 0, not -1: stdio takes a negative count for a huge one and reads
            // past the caller's buffer (fopencookie(3): "must not return a
            // negative value").
            out.writeRefused = true;
            errno = ENOSPC;
            return 0;
        }
        if (out.bytes.size() < out.position + count) out.bytes.resize(out.position + count);
        std::memcpy(out.bytes.data() + out.position, data, count);
        out.position += count;
        return static_cast<ssize_t>(count);
    }

    static int Seek(void* cookie, off64_t* offset, int whence) {
        MemoryOutput& out = *static_cast<MemoryOutput*>(cookie);
        const int64_t base = whence == SEEK_SET ? 0
                             : whence == SEEK_CUR ? int64_t(out.position)
                                                  : int64_t(out.bytes.size());
        const int64_t target = base + *offset;
        if (target < 0 || target > (int64_t(1) << 40)) {
            errno = EINVAL;
            return -1;
        }
        out.position = size_t(target);
        *offset = target;
        return 0;
    }
};

// A checked decoder of one format (CheckedOpener<format>), as the codec
// table opens it.
using OpenDecoderFn = OpenedDecoder (*)(std::FILE*, const DecodeLimits&);

template <FileFormat kFormat>
OpenedDecoder CheckedOpener(std::FILE* file, const DecodeLimits& limits) {
    return OpenDecoderOf(kFormat, file, limits);
}

// A codec's message in English, for a check's words and comparisons.
inline std::string Said(const Message& message) { return message.empty() ? std::string() : Render(message, Language::English); }
inline std::vector<std::string> Said(const std::vector<Message>& messages) {
    std::vector<std::string> said;
    for (const Message& message : messages) said.push_back(Said(message));
    return said;
}

// Everything about a header that two opens of one file must agree on.
inline uint64_t HashHeader(const ImageHeader& header, const std::vector<std::string>& notices) {
    const int64_t numbers[] = {header.width, header.height, header.channels, header.sourceBits,
                               header.wholeImageHeld, static_cast<int>(header.meta.density.unit),
                               header.meta.density.x, header.meta.density.y};
    uint64_t hash = HashBytes(reinterpret_cast<const uint8_t*>(numbers), sizeof numbers);
    const ImageMetadata& meta = header.meta;
    hash = HashBytes(meta.icc.data(), meta.icc.size(), hash ^ meta.icc.size());
    hash = HashBytes(meta.exif.data(), meta.exif.size(), hash ^ meta.exif.size());
    hash = HashString(meta.xmp, hash);
    for (const TextEntry& entry : meta.text) {
        hash = HashString(entry.text, HashString(entry.keyword, hash));
    }
    for (const std::string& notice : notices) hash = HashString(notice, hash);
    return hash;
}
