// Stand-in codecs for the tool layer's unit tests, so the streaming host and
// the whole job are tested without the real PNG/JPEG/BMP code:
//
//   MemoryDecoder / MemoryEncoder   rows from and to memory, failing at a
//                                   chosen row, counting what was asked
//   the "FK" file format            a header and raw rows, read and written
//                                   through the FILE* the job hands over,
//                                   with a codec table for SharpenFile
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imageio/image_codec.h"
#include "tests/support/test_pixels.h"


// Deterministic pixels with noise, gradients and hard edges, so the sharpen

// The filter's view of an image: grey as R = G = B, alpha left out.
std::vector<uint8_t> RgbOf(const Pixels& image);

struct MemoryDecoder : RowDecoder {
    const Pixels* image = nullptr;
    int32_t failAtRow = -1;  // ReadRow of this row fails
    int32_t next = 0;
    int32_t reads = 0;       // ReadRow calls, failed ones included
    int32_t restarts = 0;
    bool ReadRow(uint8_t* row, Message& error) override;
    bool Restart(Message& error) override;
};

struct MemoryEncoder : RowEncoder {
    int32_t failAtRow = -1;  // WriteRow of this row fails
    size_t rowBytes = 0;
    std::vector<uint8_t> written;
    int32_t writes = 0;      // WriteRow calls, failed ones included
    bool ReadyFor(const ImageHeader& header);
    bool WriteRow(const uint8_t* row, Message& error) override;
    bool Finish(Message&) override { return true; }
};

// The "FK" file: 'F' 'K', width and height (4 bytes each, little-endian),
// channels (1 byte), then the rows. Its decoder says "truncated FK file
// after row N" when the rows run out.
std::vector<uint8_t> FakeFileBytes(const Pixels& image);
bool ParseFakeFile(const std::vector<uint8_t>& bytes, Pixels& image);

// How the fake codecs behave for the next job (set by a test, reset by
// ResetFakeCodecs).
struct FakeCodecControl {
    std::vector<Message> decoderNotices;
    std::vector<Message> encoderNotices;
    bool refuseEncoder = false;     // OpenEncoder fails
    int32_t failWriteAtRow = -1;    // WriteRow fails with "No space left on device"
    bool failFinish = false;
    // Called before each row is written, with the row number.
    void (*onWrite)(int32_t row, void* context) = nullptr;
    void* onWriteContext = nullptr;
    int32_t restarts = 0;           // observed: decoder restarts in the last job
};
FakeCodecControl& FakeCodecs();
void ResetFakeCodecs();

// The FK file's openers, of the codec table's shape.
OpenedDecoder OpenFakeDecoder(std::FILE* file, const DecodeLimits& limits);
OpenedEncoder OpenFakeEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options);

// The codec table with the FK file in every format's place (names and
// extensions as the real table's), for SharpenFile: every input is opened
// as an FK file and every output written as one, behind the same checks
// as the real codecs.
std::vector<Codec> FakeCodecTable(decltype(Codec::openDecoder) openDecoder = OpenFakeDecoder,
                                  decltype(Codec::openEncoder) openEncoder = OpenFakeEncoder);
