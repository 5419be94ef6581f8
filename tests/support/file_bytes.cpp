// Numbers in file bytes, and a PNG chunk's CRC (file_bytes.h).
#include "tests/support/file_bytes.h"

#include <zlib.h>

using Bytes = std::vector<uint8_t>;

uint32_t Get32BE(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void Put32BE(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

uint32_t Get16LE(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

uint32_t Get32LE(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

void Put16LE(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32LE(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void FixCrc(Bytes& png, size_t chunk) {
    const uint32_t length = Get32BE(png, chunk);
    Put32BE(png, chunk + 8 + length, uint32_t(crc32(0, &png[chunk + 4], 4 + length)));
}
