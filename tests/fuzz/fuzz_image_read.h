// The checks the image-file read targets share: one input file, decoded
// several times by one codec, must give one well-formed, repeatable result.
//
// CheckDecoder(input, format, open) checks, for any input:
//   - with FUZZ_EXPECT_REFUSAL set in the environment (the replay of
//     hostile files), the file is refused without limits, at the open or
//     at a row;
//   - the open either fails with a message, or gives a header inside the
//     limits (width, height >= 1; width * height <= maxPixels; width <=
//     maxWidth; 1..4 channels) with well-formed metadata (EXIF from a TIFF
//     header, text keywords of 1..79 bytes);
//   - limits exactly at the image's size admit it, one pixel or one column
//     less refuse it with a message (checked for a quarter of the inputs);
//   - ReadRow either delivers exactly `height` rows and then refuses a
//     further one, or fails at some row with a message and keeps failing;
//   - Restart part way (anywhere from row 0 to past the end or the failure)
//     gives the same rows and the same outcome as the first pass;
//   - a second decoder of the same file (through OpenDecoder when the
//     signature names this format, on 2 to 4 threads where the decoder
//     can use them) gives the same header, notices, rows,
//     failure row and message, although every pass fills the row buffer
//     with a different pattern before each call: a byte the decoder did not
//     write shows up as a difference.
// Rows go into an exactly sized heap buffer, so AddressSanitizer sees a
// write past a row's end.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imageio/image_codec.h"
#include "tests/fuzz/fuzz_image_files.h"
#include "tests/fuzz/fuzz_input.h"

// Limits small enough to keep one run fast; a few inputs in every sixteen
// (chosen by the input's hash, so every mutation may change them) get tight
// ones instead. The failure level, too, comes from the hash: each input is
// read under one of the three.
inline DecodeLimits FuzzLimits(uint64_t inputHash, uint64_t maxPixels) {
    DecodeLimits limits;
    limits.maxPixels = maxPixels;
    const FailLevel levels[3] = {FailLevel::Warning, FailLevel::Damage, FailLevel::None};
    limits.failOn = levels[(inputHash >> 40) % 3];
    if ((inputHash >> 8) % 16 == 0) {
        limits.maxPixels = 1 + (inputHash >> 12) % 4096;
        limits.maxWidth = static_cast<int32_t>(1 + (inputHash >> 24) % 96);
    }
    return limits;
}

inline void CheckHeader(const ImageHeader& header, const DecodeLimits& limits) {
    FUZZ_CHECK(header.width >= 1 && header.height >= 1, "size %d x %d", header.width,
               header.height);
    FUZZ_CHECK(header.width <= limits.maxWidth, "width %d over the limit %d", header.width,
               limits.maxWidth);
    FUZZ_CHECK(uint64_t(header.width) * uint64_t(header.height) <= limits.maxPixels,
               "%d x %d over the limit of %llu pixels", header.width, header.height,
               (unsigned long long)limits.maxPixels);
    FUZZ_CHECK(header.channels >= 1 && header.channels <= 4, "%d channels", header.channels);
    FUZZ_CHECK(header.sourceBits >= 1 && header.sourceBits <= 32, "%d source bits",
               header.sourceBits);
    const ImageMetadata& meta = header.meta;
    FUZZ_CHECK(meta.density.unit <= DensityUnit::PerMetre, "density unit %d",
               static_cast<int>(meta.density.unit));
    if (!meta.exif.empty()) {
        const bool intel = meta.exif.size() >= 4 && std::memcmp(meta.exif.data(), "II*\0", 4) == 0;
        const bool motorola =
            meta.exif.size() >= 4 && std::memcmp(meta.exif.data(), "MM\0*", 4) == 0;
        FUZZ_CHECK(intel || motorola, "EXIF of %zu bytes does not start with a TIFF header",
                   meta.exif.size());
    }
    for (const TextEntry& entry : meta.text) {
        FUZZ_CHECK(!entry.keyword.empty() && entry.keyword.size() <= 79,
                   "text keyword of %zu bytes", entry.keyword.size());
    }
}

// What reading rows gave: how many, how it ended, and a hash of the rows.
struct RowsRead {
    int64_t rows = 0;
    bool failed = false;     // a ReadRow before the last row returned false
    std::string error;       // its message
    uint64_t hash = 14695981039346656037u;  // of every delivered row, in order
};

// Reads on until `read` holds `upTo` rows (at most the image's height) or a
// row fails, each row into `row` filled with `pattern` first. With
// `pastEnd`, a complete read also asks for one row more, which must be
// refused with a message.
inline void ReadRows(RowDecoder& decoder, const ImageHeader& header, int64_t upTo, bool pastEnd,
                     uint8_t pattern, std::vector<uint8_t>& row, RowsRead& read) {
    const int64_t rows = upTo < header.height ? upTo : header.height;
    while (!read.failed && read.rows < rows) {
        std::memset(row.data(), pattern, row.size());
        Message error;
        if (!decoder.ReadRow(row.data(), error)) {
            FUZZ_CHECK(!error.empty(), "row %lld of %d failed without a message",
                       (long long)read.rows, header.height);
            read.failed = true;
            read.error = Said(error);
            // A failed decoder stays failed: no row comes out of broken state.
            Message again;
            FUZZ_CHECK(!decoder.ReadRow(row.data(), again) && !again.empty(),
                       "a row after the failure \"%s\" at row %lld", Said(error).c_str(),
                       (long long)read.rows);
            return;
        }
        read.hash = HashBytes(row.data(), row.size(), read.hash);
        ++read.rows;
    }
    if (pastEnd && !read.failed && read.rows == header.height) {
        Message error;
        FUZZ_CHECK(!decoder.ReadRow(row.data(), error), "a row past the last of %d",
                   header.height);
        FUZZ_CHECK(!error.empty(), "the row past the end was refused without a message");
    }
}

inline void CheckSameRows(const RowsRead& a, const RowsRead& b, const char* what) {
    FUZZ_CHECK(a.rows == b.rows && a.failed == b.failed && a.error == b.error && a.hash == b.hash,
               "%s: %lld rows (failed %d \"%s\") against %lld rows (failed %d \"%s\"), same "
               "pixels %d",
               what, (long long)a.rows, a.failed, a.error.c_str(), (long long)b.rows, b.failed,
               b.error.c_str(), a.hash == b.hash);
}

// Opens `input` with `limits`, through OpenDecoder when `sniff` is set.
inline OpenedDecoder OpenInput(MemoryFile& input, OpenDecoderFn open, bool sniff, FileFormat format,
                               const DecodeLimits& limits) {
    if (!sniff) return open(input.file, limits);
    OpenedDecoder opened = OpenDecoder(input.file, limits);
    FUZZ_CHECK(opened.format == format, "OpenDecoder sniffed %s", FormatName(opened.format));
    return opened;
}

// The size limits at their edges: exactly the image admits it, one pixel or
// one column less refuses it (at the failure level it was opened with).
inline void CheckLimitEdges(const uint8_t* data, size_t size, OpenDecoderFn open, FailLevel failOn,
                            const ImageHeader& expected, const std::vector<std::string>& notices) {
    const uint64_t pixels = uint64_t(expected.width) * uint64_t(expected.height);
    struct Case {
        uint64_t maxPixels;
        int32_t maxWidth;
        bool admitted;
    };
    const Case cases[] = {{pixels, expected.width, true},
                          {pixels - 1, INT32_MAX, false},
                          {UINT64_MAX, expected.width - 1, false}};
    for (const Case& c : cases) {
        MemoryFile input(data, size);
        DecodeLimits limits;
        limits.maxPixels = c.maxPixels;
        limits.maxWidth = c.maxWidth;
        limits.failOn = failOn;
        const OpenedDecoder got = open(input.file, limits);
        const bool opened = got.decoder != nullptr;
        FUZZ_CHECK(opened == c.admitted, "%d x %d with limits %llu pixels, width %d: opened %d (%s)",
                   expected.width, expected.height, (unsigned long long)c.maxPixels, c.maxWidth,
                   opened, Said(got.error).c_str());
        if (opened) {
            FUZZ_CHECK(HashHeader(got.header, Said(got.notices)) == HashHeader(expected, notices),
                       "another header under limits at the image's size");
        } else {
            FUZZ_CHECK(!got.error.empty(), "refused by the limits without a message");
        }
    }
}

// Set by the replay of the hostile-file folders (tests/fuzz/CMakeLists.txt).
inline bool ExpectRefusal() { return std::getenv("FUZZ_EXPECT_REFUSAL") != nullptr; }

// A hostile file (the replay of regressions/<target>/refused) must be
// refused even without limits, only by what the file can hold: at the open
// or at some row, with a message.
inline void CheckRefused(const uint8_t* data, size_t size, OpenDecoderFn open) {
    MemoryFile input(data, size);
    const DecodeLimits limits;
    OpenedDecoder opened = open(input.file, limits);
    if (!opened.decoder) {
        FUZZ_CHECK(!opened.error.empty(), "open without limits failed without a message");
        return;
    }
    RowDecoder* decoder = opened.decoder.get();
    const ImageHeader& header = opened.header;
    CheckHeader(header, limits);
    std::vector<uint8_t> row(size_t(header.width) * size_t(header.channels));
    RowsRead read;
    ReadRows(*decoder, header, header.height, false, 0, row, read);
    FUZZ_CHECK(read.failed, "a hostile file was accepted: %d x %d, all rows delivered",
               header.width, header.height);
}

inline void CheckDecoder(const uint8_t* data, size_t size, FileFormat format, OpenDecoderFn open,
                         uint64_t maxPixels) {
    if (ExpectRefusal()) CheckRefused(data, size, open);

    const uint64_t inputHash = HashBytes(data, size);
    const DecodeLimits limits = FuzzLimits(inputHash, maxPixels);

    MemoryFile first(data, size);
    OpenedDecoder opened = open(first.file, limits);
    if (!opened.decoder) {
        FUZZ_CHECK(!opened.error.empty(), "open failed without a message");
        return;
    }
    std::unique_ptr<RowDecoder> decoder = std::move(opened.decoder);
    const ImageHeader header = opened.header;
    const std::vector<std::string> notices = Said(opened.notices);
    Message error;
    CheckHeader(header, limits);
    const uint64_t headerHash = HashHeader(header, notices);
    std::vector<uint8_t> row(size_t(header.width) * size_t(header.channels));

    // A first pass up to a point chosen by the input (0 .. past the end),
    // then Restart: the same rows again, and on to the end.
    const int64_t stop = int64_t((inputHash >> 32) % (uint64_t(header.height) + 2));
    RowsRead before;
    ReadRows(*decoder, header, stop, stop > header.height, 0xA5, row, before);
    FUZZ_CHECK(decoder->Restart(error), "Restart after %lld rows failed: %s",
               (long long)before.rows, Said(error).c_str());
    RowsRead again;
    ReadRows(*decoder, header, before.rows, false, 0x3C, row, again);
    FUZZ_CHECK(again.rows == before.rows && !again.failed && again.hash == before.hash,
               "after Restart at row %lld: %lld rows (failed %d \"%s\"), same pixels %d",
               (long long)before.rows, (long long)again.rows, again.failed, again.error.c_str(),
               again.hash == before.hash);
    ReadRows(*decoder, header, header.height, true, 0x3C, row, again);
    decoder.reset();

    // A second decoder of the same file, read whole, with another pattern.
    const bool sniff = SniffFormat(data, size) == format;
    MemoryFile second(data, size);
    // It may decode on 2 to 4 threads (a JPEG with restart markers in
    // parallel bands): the rows and the outcome must not change.
    DecodeLimits threaded = limits;
    threaded.threads = 2 + int((inputHash >> 52) % 3);
    const OpenedDecoder opened2 = OpenInput(second, open, sniff, format, threaded);
    FUZZ_CHECK(opened2.decoder != nullptr, "a second open failed: %s", Said(opened2.error).c_str());
    FUZZ_CHECK(HashHeader(opened2.header, Said(opened2.notices)) == headerHash,
               "a second open gave another header");
    RowsRead reference;
    ReadRows(*opened2.decoder, opened2.header, opened2.header.height, true, 0x00, row, reference);
    CheckSameRows(again, reference, "restarted decoder against a fresh one");
    if (before.failed) CheckSameRows(before, reference, "first pass against a fresh one");

    if ((inputHash & 3) == 0) CheckLimitEdges(data, size, open, limits.failOn, header, notices);
}
