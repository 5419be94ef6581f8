// Reading and checking a BMP file's headers, bit-field masks and palette.
// Every offset and size is worked out in 64 bits and compared with the
// file's real length before anything is read or allocated from it.
#include "imageio/bmp_header.h"

#include <algorithm>

#include "os/file_position.h"
#include "imageio/bmp_format.h"

namespace {

// Turns the start of a BMP, or of a DIB without a file header, into a checked BmpLayout and
// ImageHeader. ReadBmpHeader drives the helpers: size fields first, then the pixel kind, masks,
// palette, pixel extent and finally the embedded profile. Later steps rest on earlier ones, since
// the palette is sized from the end of the headers and masks and from the pixel offset. The
// helpers fill the shared layout as they go, so a false return can leave it partly filled. Fatal
// problems end up in error, while an unusable profile only adds a notice.
constexpr uint64_t kMaxIccBytes = 16u << 20;  // profiles are kilobytes; more is not a profile

// The seek is absolute, so a read never depends on where the previous one stopped. A short read
// counts as failure, though some of bytes may already be overwritten.
bool ReadAt(std::FILE* file, uint64_t offset, uint8_t* bytes, size_t count) {
    return SeekFile(file, offset) && std::fread(bytes, 1, count, file) == count;
}

bool KnownHeaderSize(uint32_t size) {
    switch (size) {
        case kBmpCoreHeaderSize:
        case kBmpOs2ShortSize:
        case kBmpInfoHeaderSize:
        case kBmpV2HeaderSize:
        case kBmpV3HeaderSize:
        case kBmpOs2HeaderSize:
        case kBmpV4HeaderSize:
        case kBmpV5HeaderSize: return true;
        default: return false;
    }
}

// A mask must be one run of set bits inside the pixel's bits.
bool MakeMask(uint32_t value, uint32_t bitCount, BmpMask& mask) {
    // The reset makes a zero value succeed as an absent channel, with bits 0.
    mask = BmpMask{};
    if (value == 0) return true;
    // Shifting a 32-bit value by 32 is undefined, so the test is skipped at 32 bits, where no mask
    // can reach outside the pixel.
    if (bitCount < 32 && (value >> bitCount) != 0) return false;
    // The value is not zero here, which is what lets the search for the lowest set bit end.
    uint32_t shift = 0;
    while (((value >> shift) & 1u) == 0) ++shift;
    // 64 bits matter for a mask of 0xFFFFFFFF: run + 1 does not wrap, and the loop below may shift
    // by 32.
    const uint64_t run = static_cast<uint64_t>(value >> shift);
    // Adding 1 to an unbroken run carries through all its bits, leaving none in common. 0x7C00
    // gives shift 10 and run 0x1F, and 0x1F & 0x20 is 0, so it passes with 5 bits. A run of 5
    // (binary 101) gives 5 & 6 = 4 and is refused.
    if ((run & (run + 1)) != 0) return false;
    uint32_t bits = 0;
    while ((run >> bits) != 0) ++bits;
    mask.mask = value;
    mask.shift = shift;
    mask.bits = bits;
    return true;
}

// Takes the values in the order red, green, blue, alpha, the order of layout.masks.
bool SetMasks(const uint32_t (&values)[4], uint32_t bitCount, BmpLayout& layout,
              Message& error) {
    static const char* const kNames[4] = {"bmp-mask-red", "bmp-mask-green", "bmp-mask-blue", "bmp-mask-alpha"};
    for (int c = 0; c < 4; ++c) {
        if (!MakeMask(values[c], bitCount, layout.masks[c])) {
            error = Msg("bmp-mask-not-a-run", {Nested("channel", Msg(kNames[c])), {"bits", std::to_string(bitCount)}});
            return false;
        }
        // Comparing with the earlier channels alone still covers each pair once. Absent channels
        // are zero and so cannot overlap.
        for (int d = 0; d < c; ++d) {
            if ((values[c] & values[d]) != 0) {
                error = Msg("bmp-masks-overlap", {Nested("first", Msg(kNames[d])), Nested("second", Msg(kNames[c]))});
                return false;
            }
        }
    }
    // An alpha mask alone is not enough, as the pixel would carry no colour.
    if ((values[0] | values[1] | values[2]) == 0) {
        error = Msg("bmp-masks-zero");
        return false;
    }
    return true;
}

// The stored-pixel kind for a compression and bit depth, or false with why.
bool PickPixels(uint32_t compression, uint32_t bitCount, bool os2, BmpPixels& pixels,
                Message& error) {
    const std::string depth = std::to_string(bitCount);
    // OS/2 2.x headers give the codes from 3 up other meanings than Windows does, so they must not
    // reach the switch. The codes 0 to 2 are shared.
    if (os2 && compression >= kBmpBitfields) {
        error = Msg("bmp-os2-compression", {{"compression", std::to_string(compression)}});
        return false;
    }
    switch (compression) {
        case kBmpRgb:
            // A depth that fits none of these branches breaks out of the switch to the bit-depth
            // error at the end.
            if (bitCount == 1 || bitCount == 4 || bitCount == 8) pixels = BmpPixels::Palette;
            else if (bitCount == 24) pixels = BmpPixels::Bgr24;
            else if (bitCount == 16 || bitCount == 32) pixels = BmpPixels::Masked;
            else break;
            return true;
        case kBmpRle8:
            if (bitCount != 8) {
                error = Msg("bmp-rle8-depth", {{"bits", depth}});
                return false;
            }
            pixels = BmpPixels::Rle8;
            return true;
        case kBmpRle4:
            if (bitCount != 4) {
                error = Msg("bmp-rle4-depth", {{"bits", depth}});
                return false;
            }
            pixels = BmpPixels::Rle4;
            return true;
        case kBmpBitfields:
        case kBmpAlphaBitfields:
            if (bitCount != 16 && bitCount != 32) {
                error = Msg("bmp-bitfields-depth", {{"bits", depth}});
                return false;
            }
            pixels = BmpPixels::Masked;
            return true;
        case kBmpJpeg: error = Msg("bmp-embedded-jpeg"); return false;
        case kBmpPng: error = Msg("bmp-embedded-png"); return false;
        default:
            error = Msg("bmp-compression", {{"compression", std::to_string(compression)}});
            return false;
    }
    error = Msg("bmp-bit-depth", {{"bits", depth}});
    return false;
}

// The palette's size: biClrUsed when it is set and below 2^bits; else 2^bits,
// or as many entries as fit before the pixel data when that leaves less room
// (OS/2 and older Windows writers store short palettes so).
uint32_t PaletteCount(uint32_t bitCount, uint32_t colours, uint64_t start, uint32_t entrySize,
                      const BmpLayout& layout) {
    // PickPixels has left only 1, 4 or 8 bits for images with a palette, so this is 2, 16 or 256
    // and never exceeds the 256 entries of layout.palette.
    const uint32_t full = 1u << bitCount;
    if (colours != 0 && colours < full) return colours;
    // An 8-bit core-header file has its table at 26; with pixels at 74 and 3-byte entries, (74 -
    // 26) / 3 leaves room for 16 colours. The comparison keeps the unsigned subtraction from
    // wrapping.
    const uint64_t room = layout.pixelOffset > start ? (layout.pixelOffset - start) / entrySize : 0;
    // Only an unset count shrinks to the room. A stated count of 2^bits or more gives the full
    // size, and ReadPalette then refuses it if it runs into the pixels.
    return colours == 0 && room < full ? static_cast<uint32_t>(room) : full;
}

// Expects paletteCount and pixelOffset to be settled. Besides the colours it sets layout.channels,
// which decides how many bytes a decoded pixel takes.
bool ReadPalette(std::FILE* file, uint64_t start, uint32_t entrySize, BmpLayout& layout,
                 Message& error) {
    // PaletteCount yields 0 when the pixel data starts right where the palette should.
    if (layout.paletteCount == 0) {
        error = Msg("bmp-no-palette", {{"bits", std::to_string(layout.bitCount)}});
        return false;
    }
    const uint64_t end = start + static_cast<uint64_t>(layout.paletteCount) * entrySize;
    if (end > layout.fileLength) {
        error = Msg("bmp-palette-truncated");
        return false;
    }
    if (end > layout.pixelOffset) {
        error = Msg("bmp-palette-overlaps", {{"colours", std::to_string(layout.paletteCount)},
                                             {"offset", std::to_string(layout.pixelOffset)}});
        return false;
    }
    // Large enough for the biggest case, 256 entries of 4 bytes; core headers use 3-byte entries.
    uint8_t bytes[256 * 4];
    if (!ReadAt(file, start, bytes, layout.paletteCount * entrySize)) {
        error = Msg("bmp-palette-unreadable");
        return false;
    }
    // A single entry with unequal components turns the whole image to 3 channels. If all are grey,
    // one channel holds everything, and the RLE writer then stores only the first palette
    // component.
    bool grey = true;
    for (uint32_t i = 0; i < layout.paletteCount; ++i) {
        const uint8_t* entry = bytes + i * entrySize;  // blue, green, red (, unused)
        layout.palette[i][0] = entry[2];
        layout.palette[i][1] = entry[1];
        layout.palette[i][2] = entry[0];
        grey = grey && entry[0] == entry[1] && entry[1] == entry[2];
    }
    layout.channels = grey ? 1 : 3;
    return true;
}

// The V5 header's embedded profile, if it lies inside the file.
void ReadIcc(std::FILE* file, const uint8_t* info, const BmpLayout& layout, ImageHeader& header,
             std::vector<Message>& notices) {
    const uint32_t csType = BmpGet32(info + kBmpAtCsType);
    if (csType == kBmpProfileLinked) {
        notices.push_back(Msg("bmp-icc-linked"));
        return;
    }
    if (csType != kBmpProfileEmbedded) return;
    // The stored offset counts from the info header, not from the file's start: with a file
    // header, a stored 200 means file position 214. Both operands are widened, so the sum with the
    // size below cannot wrap.
    const uint64_t offset = layout.infoStart + uint64_t{BmpGet32(info + kBmpAtProfileData)};
    const uint64_t size = BmpGet32(info + kBmpAtProfileSize);
    if (size == 0 || offset + size > layout.fileLength) {
        notices.push_back(Msg("bmp-icc-outside"));
        return;
    }
    // The cap comes before the allocation, so a large file cannot demand a buffer of gigabytes
    // through its size field.
    if (size > kMaxIccBytes) {
        notices.push_back(Msg("bmp-icc-too-large", {{"bytes", std::to_string(size)}}));
        return;
    }
    std::vector<uint8_t> icc(static_cast<size_t>(size));
    if (!ReadAt(file, offset, icc.data(), icc.size())) {
        notices.push_back(Msg("bmp-icc-unreadable"));
        return;
    }
    header.meta.icc = std::move(icc);
}

}  // namespace

// Clears layout and header first, but only appends to notices, so earlier entries stay. The stream
// is left at no particular position.
bool ReadBmpHeader(std::FILE* file, const DecodeLimits& limits, BmpLayout& layout,
                   ImageHeader& header, std::vector<Message>& notices, Message& error) {
    layout = BmpLayout{};
    header = ImageHeader{};
    if (!FileLength(file, layout.fileLength)) {
        error = Msg("bmp-cannot-seek");
        return false;
    }
    // 18 bytes reach the header size field in both forms, at offset 14 or at 0, and cover the 16
    // bytes that IsHeaderlessDib needs.
    uint8_t start[kBmpFileHeaderSize + 4] = {};
    if (layout.fileLength < sizeof start || !ReadAt(file, 0, start, sizeof start)) {
        error = layout.fileLength == 0 ? Msg("codec-empty-file") : Msg("bmp-truncated-header");
        return false;
    }
    // A file header, or a DIB that starts with its info header (a .dib from
    // the clipboard): its pixels follow the header, masks and palette.
    const bool fileHeader = start[0] == 'B' && start[1] == 'M';
    if (!fileHeader && !IsHeaderlessDib(start, sizeof start)) {
        error = Msg("bmp-not-bmp");
        return false;
    }
    layout.infoStart = fileHeader ? kBmpFileHeaderSize : 0;
    // Without a file header there is no stored offset; the 0 is a placeholder until masks and
    // palette size are known.
    layout.pixelOffset = fileHeader ? BmpGet32(start + 10) : 0;
    const uint32_t headerSize = BmpGet32(start + layout.infoStart);
    if (!KnownHeaderSize(headerSize)) {
        error = Msg("bmp-header-size", {{"size", std::to_string(headerSize)}});
        return false;
    }
    // Zero-filled and as long as the largest known header, so a shorter header cannot overrun it.
    uint8_t info[kBmpV5HeaderSize] = {};
    if (layout.infoStart + uint64_t{headerSize} > layout.fileLength ||
        !ReadAt(file, layout.infoStart, info, headerSize)) {
        error = Msg("bmp-truncated-header");
        return false;
    }

    // The header's fields; absent ones stay 0 (BI_RGB, no palette count).
    const bool core = headerSize == kBmpCoreHeaderSize;
    const bool os2 = headerSize == kBmpOs2ShortSize || headerSize == kBmpOs2HeaderSize;
    int64_t width = 0;
    int64_t height = 0;
    uint32_t planes = 0;
    uint32_t compression = kBmpRgb;
    uint32_t colours = 0;
    if (core) {
        // Core sizes are unsigned 16-bit values, so such an image is never top-down.
        width = BmpGet16(info + 4);
        height = BmpGet16(info + 6);
        planes = BmpGet16(info + 8);
        layout.bitCount = BmpGet16(info + 10);
    } else {
        width = static_cast<int32_t>(BmpGet32(info + kBmpAtWidth));
        height = static_cast<int32_t>(BmpGet32(info + kBmpAtHeight));
        planes = BmpGet16(info + kBmpAtPlanes);
        layout.bitCount = BmpGet16(info + kBmpAtBitCount);
        // The 16-byte OS/2 header ends after the bit count, so compression and colours keep their
        // defaults.
        if (headerSize >= kBmpInfoHeaderSize) {
            compression = BmpGet32(info + kBmpAtCompression);
            colours = BmpGet32(info + kBmpAtClrUsed);
        }
    }
    if (planes != 1) {
        error = Msg("bmp-planes", {{"planes", std::to_string(planes)}});
        return false;
    }
    if (width <= 0) {
        error = width == 0 ? Msg("bmp-width-zero") : Msg("bmp-width-negative", {{"width", std::to_string(width)}});
        return false;
    }
    // INT32_MIN has no positive counterpart in 32 bits, so the sign change below could not be
    // stored in layout.height.
    if (height == 0 || height == INT32_MIN) {
        error = Msg("bmp-height-range", {{"height", std::to_string(height)}});
        return false;
    }
    // The sign carries the row order and must be read before it is dropped: -480 becomes 480 rows,
    // top row first.
    layout.bottomUp = height > 0;
    if (height < 0) height = -height;
    layout.width = static_cast<int32_t>(width);
    layout.height = static_cast<int32_t>(height);
    if (!PickPixels(compression, layout.bitCount, os2, layout.pixels, error)) return false;
    const bool rle = layout.pixels == BmpPixels::Rle8 || layout.pixels == BmpPixels::Rle4;
    // The RLE walk counts rows upward from the bottom, as its delta and end-of-line codes do.
    if (rle && !layout.bottomUp) {
        error = Msg("bmp-top-down-rle");
        return false;
    }
    if (width > limits.maxWidth) {
        error = Msg("bmp-too-wide", {{"width", std::to_string(width)}, {"limit", std::to_string(limits.maxWidth)}});
        return false;
    }
    // Both factors are below 2^31, so the product fits 64 bits.
    const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixelCount > limits.maxPixels) {
        error = Msg("bmp-too-many-pixels", {{"width", std::to_string(width)}, {"height", std::to_string(height)},
                                            {"limit", std::to_string(limits.maxPixels)}});
        return false;
    }

    // Masks: in the header from V2 on, else the three or four words after it.
    uint64_t tableStart = layout.infoStart + uint64_t{headerSize};
    if (layout.pixels == BmpPixels::Masked) {
        static const uint32_t kRgb555[4] = {0x7C00, 0x03E0, 0x001F, 0};
        static const uint32_t kRgb888[4] = {0xFF0000, 0xFF00, 0xFF, 0};  // the fourth byte unused
        uint32_t values[4] = {};
        if (compression == kBmpRgb) {
            // Uncompressed 16-bit pixels are 5-5-5 with the top bit ignored. Any masks in the
            // header are not consulted for this compression.
            std::copy_n(layout.bitCount == 16 ? kRgb555 : kRgb888, 4, values);
        } else if (headerSize >= kBmpV2HeaderSize) {
            // A V2 header ends after the blue mask, so alpha stays 0. The 64-byte OS/2 header also
            // passes the size test, but PickPixels has already refused bit fields for it.
            const int count = headerSize >= kBmpV3HeaderSize ? 4 : 3;
            for (int c = 0; c < count; ++c) values[c] = BmpGet32(info + kBmpAtMasks + 4 * c);
        } else {
            const uint32_t count = compression == kBmpAlphaBitfields ? 4 : 3;
            uint8_t words[16] = {};
            if (tableStart + 4 * count > layout.fileLength ||
                !ReadAt(file, tableStart, words, 4 * count)) {
                error = Msg("bmp-masks-missing");
                return false;
            }
            for (uint32_t c = 0; c < count; ++c) values[c] = BmpGet32(words + 4 * c);
            // The palette or pixels can only begin after these words; without this step an offset
            // pointing into the masks would be accepted.
            tableStart += 4 * count;
        }
        if (!SetMasks(values, layout.bitCount, layout, error)) return false;
        layout.channels = layout.masks[3].bits != 0 ? 4 : 3;
        uint32_t widest = 0;
        for (const BmpMask& mask : layout.masks) widest = mask.bits > widest ? mask.bits : widest;
        if (widest > 8) {
            // Decoded samples are 8 bits, so the original depth is recorded. A red mask of
            // 0x3FF00000 gives 10 here.
            header.sourceBits = static_cast<int>(widest);
            notices.push_back(Msg("codec-samples-reduced", {{"bits", std::to_string(widest)}}));
        }
    }
    const uint32_t entrySize = core ? 3 : 4;
    if (!fileHeader) {
        const uint32_t full = layout.bitCount <= 8 ? 1u << layout.bitCount : 0;
        // Above 8 bits a file may still list colours, which are skipped but not read. With a
        // 40-byte header, 8 bits and no count, pixels start at 40 + 256 * 4 = 1064; 24 bits with
        // no count starts them at 40.
        const uint32_t listed = colours != 0 && (full == 0 || colours < full) ? colours : full;
        layout.pixelOffset = tableStart + uint64_t{listed} * entrySize;
    }
    // A stored offset may point anywhere, so it is checked before the palette is measured against
    // it.
    if (layout.pixelOffset < tableStart) {
        error = Msg("bmp-offset-in-headers", {{"offset", std::to_string(layout.pixelOffset)}});
        return false;
    }
    if (layout.bitCount <= 8) {
        layout.paletteCount = PaletteCount(layout.bitCount, colours, tableStart, entrySize, layout);
        if (!ReadPalette(file, tableStart, entrySize, layout, error)) return false;
    }

    // What the pixel data needs: every row but the last whole, the last one
    // without its padding (some writers leave it off). RLE data needs at
    // least its end-of-bitmap code.
    layout.stride = BmpRowStride(layout.width, layout.bitCount);
    // For 3 x 2 pixels at 24 bits the stride is 12, and the last row needs only 9 bytes, so 21
    // bytes are enough.
    const uint64_t needed =
        rle ? 2
            : layout.stride * (static_cast<uint64_t>(layout.height) - 1) +
                  (static_cast<uint64_t>(layout.width) * layout.bitCount + 7) / 8;
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow that
    // adding needed to the offset could cause.
    if (layout.pixelOffset > layout.fileLength ||
        needed > layout.fileLength - layout.pixelOffset) {
        error = Msg("bmp-too-short", {{"width", std::to_string(width)}, {"height", std::to_string(height)},
                                      {"bytes", std::to_string(layout.fileLength)}});
        return false;
    }

    if (!core && headerSize >= kBmpInfoHeaderSize) {
        const int32_t x = static_cast<int32_t>(BmpGet32(info + kBmpAtXPelsPerMeter));
        const int32_t y = static_cast<int32_t>(BmpGet32(info + kBmpAtYPelsPerMeter));
        // Density is taken only when both axes are positive; otherwise the header keeps its
        // default.
        if (x > 0 && y > 0) {
            header.meta.density.unit = DensityUnit::PerMetre;
            header.meta.density.x = static_cast<uint32_t>(x);
            header.meta.density.y = static_cast<uint32_t>(y);
        }
    }
    // Only the V5 header has the profile fields. Running this last means no profile is loaded for
    // an image that is refused.
    if (headerSize == kBmpV5HeaderSize) ReadIcc(file, info, layout, header, notices);

    header.width = layout.width;
    header.height = layout.height;
    header.channels = layout.channels;
    header.wholeImageHeld = false;
    return true;
}
