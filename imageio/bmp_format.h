// Facts of the BMP file layout that the decoder and the encoder share: the
// header sizes, the compression codes, the colour-space tags, the field
// offsets of the info header, little-endian fields and the row stride.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kBmpFileHeaderSize = 14;   // "BM", file size, reserved, pixel offset
constexpr uint32_t kBmpCoreHeaderSize = 12;   // BITMAPCOREHEADER (OS/2 1.x): 16-bit sizes
constexpr uint32_t kBmpOs2ShortSize = 16;     // OS/2 2.x header cut after the bit depth
constexpr uint32_t kBmpInfoHeaderSize = 40;   // BITMAPINFOHEADER
constexpr uint32_t kBmpV2HeaderSize = 52;     // + red, green, blue masks
constexpr uint32_t kBmpV3HeaderSize = 56;     // + alpha mask
constexpr uint32_t kBmpOs2HeaderSize = 64;    // OS/2 2.x, BITMAPINFOHEADER2
constexpr uint32_t kBmpV4HeaderSize = 108;    // + colour space, end points, gamma
constexpr uint32_t kBmpV5HeaderSize = 124;    // + intent, embedded profile

// biCompression.
constexpr uint32_t kBmpRgb = 0;
constexpr uint32_t kBmpRle8 = 1;
constexpr uint32_t kBmpRle4 = 2;
constexpr uint32_t kBmpBitfields = 3;
constexpr uint32_t kBmpJpeg = 4;
constexpr uint32_t kBmpPng = 5;
constexpr uint32_t kBmpAlphaBitfields = 6;

// bV5CSType, bV5Intent.
constexpr uint32_t kBmpProfileEmbedded = 0x4D424544;  // 'MBED'
constexpr uint32_t kBmpProfileLinked = 0x4C494E4B;    // 'LINK'
constexpr uint32_t kBmpSrgb = 0x73524742;             // 'sRGB'
constexpr uint32_t kBmpIntentImages = 4;              // LCS_GM_IMAGES

// Field offsets from the start of a BITMAPINFOHEADER and its successors.
constexpr uint32_t kBmpAtWidth = 4;
constexpr uint32_t kBmpAtHeight = 8;
constexpr uint32_t kBmpAtPlanes = 12;
constexpr uint32_t kBmpAtBitCount = 14;
constexpr uint32_t kBmpAtCompression = 16;
constexpr uint32_t kBmpAtSizeImage = 20;
constexpr uint32_t kBmpAtXPelsPerMeter = 24;
constexpr uint32_t kBmpAtYPelsPerMeter = 28;
constexpr uint32_t kBmpAtClrUsed = 32;
constexpr uint32_t kBmpAtClrImportant = 36;
constexpr uint32_t kBmpAtMasks = 40;          // red, green, blue, alpha: 4 bytes each
constexpr uint32_t kBmpAtCsType = 56;
constexpr uint32_t kBmpAtIntent = 108;
constexpr uint32_t kBmpAtProfileData = 112;   // from the start of the info header
constexpr uint32_t kBmpAtProfileSize = 116;

inline uint16_t BmpGet16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t BmpGet32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void BmpPut16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void BmpPut32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Whether `bytes` (the first `count` of a file, at least 16 needed) start a
// DIB without its 14-byte file header, as a clipboard's .dib file holds it:
// a BITMAPINFOHEADER, V4 or V5 header size at offset 0, a width above 0, a
// height not 0, one plane and a bit count BMP has. No PNG or JPEG starts so
// (their first four bytes make no such size).
inline bool IsHeaderlessDib(const uint8_t* bytes, size_t count) {
    if (count < 16) return false;
    const uint32_t size = BmpGet32(bytes);
    const int32_t width = static_cast<int32_t>(BmpGet32(bytes + kBmpAtWidth));
    const int32_t height = static_cast<int32_t>(BmpGet32(bytes + kBmpAtHeight));
    const uint32_t bits = BmpGet16(bytes + kBmpAtBitCount);
    const bool knownSize = size == kBmpInfoHeaderSize || size == kBmpV4HeaderSize || size == kBmpV5HeaderSize;
    const bool knownBits = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return knownSize && width > 0 && height != 0 && BmpGet16(bytes + kBmpAtPlanes) == 1 && knownBits;
}

// Bytes of one stored row: whole 32-bit words. width < 2^31 and bits <= 32,
// so the product fits 64 bits with room to spare.
inline uint64_t BmpRowStride(uint64_t width, uint32_t bits) {
    return (width * bits + 31) / 32 * 4;
}
