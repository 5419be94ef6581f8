// The PNG codec against files made here with libpng's own classic writer
// from formula pictures, and its output read back with libpng's simplified
// and classic readers.
#include "tests/imageio/png_pictures.h"
#include "tests/support/codec_harness.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Making fixture files with libpng ----------------------------------

// What a fixture PNG is made of: its size, colour type, bit depth,
// interlacing and transparency.
struct PngFixture {
    // The default 13 x 11 leaves the last byte of a packed row part empty: 13 pixels of 4 bits are
    // 52 bits in 7 bytes. The test of exact decode limits below states this size as literals, so a
    // change here must be made there too.
    int width = 13;
    int height = 11;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    bool transparency = false;  // tRNS: palette alphas or a colour key
};

// The stored sample of channel c at (x, y), in 0 .. 2^bitDepth - 1.
uint32_t StoredSample(const PngFixture& fixture, int x, int y, int c) {
    // Palette fixtures store an index. The remainder keeps it below 2^bitDepth, which is also the
    // number of entries MakePng writes, so no pixel points outside the palette. At 4 bits, pixel
    // (4, 2) gives 22 % 16 = 6.
    if (fixture.colorType == PNG_COLOR_TYPE_PALETTE) return uint32_t(x * 3 + y * 5) % (1u << fixture.bitDepth);
    if (fixture.bitDepth == 16) {
        // Near a multiple of 257, so scaling to 8 bits has one right answer.
        const uint32_t v8 = uint32_t(x * 19 + y * 7 + c * 61) % 256;
        // The wobble runs from -60 to 60 in steps of 20, well under half of 257, so rounding still
        // lands on v8. With v8 = 10 the sample lies in 2510 .. 2630, and (2510 + 128) / 257 and
        // (2630 + 128) / 257 both give 10.
        const int wobble = int((x + 2 * y + c) % 7) * 20 - 60;
        // The clamp is needed at both ends: v8 = 0 with a negative wobble would wrap as unsigned,
        // and v8 = 255 is already 65535. The clamped values still reduce to 0 and 255.
        return uint32_t(std::max(0, std::min(65535, int(v8 * 257) + wobble)));
    }
    // The same formula at every smaller depth, cut to the depth by the remainder. Since 19 is odd,
    // two neighbours in a row always differ, even at 1 bit, where the pixels simply alternate.
    return uint32_t(x * 19 + y * 7 + c * 61) % (1u << fixture.bitDepth);
}

// Counts the samples stored per pixel in the file, not the channels after decoding. A palette
// pixel is one index here but three or four channels in ExpectedPixels, and a colour key adds no
// stored sample although it adds an alpha channel.
int StoredChannels(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;  // palette index
    }
}

// The casts wrap each value modulo 256, so any index from 0 to 255 is valid. Entry 5 is (190, 200,
// 25); at entry 24 the green value 255 - 264 = -9 wraps to 247.
png_color PaletteEntry(int i) {
    return png_color{uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * i)};
}
uint8_t PaletteAlpha(int i) { return uint8_t(i * 40 + 15); }  // first few entries only
// The tRNS chunk is shorter than most of the palettes. Indices from 3 on have no alpha of their
// own and count as opaque, which ExpectedPixels mirrors with 255. The first three alphas are 15,
// 55 and 95.
constexpr int kPaletteAlphas = 3;

// The colour key of a colour-keyed fixture: the stored value of (1, 0).
uint32_t KeySample(const PngFixture& fixture, int c) { return StoredSample(fixture, 1, 0, c); }

struct WriteState {
    Bytes* out;
};
// libpng calls this for each piece of the file it writes. The io pointer is the vector given to
// png_set_write_fn, so that vector must live until the write struct is destroyed.
void AppendBytes(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
// An explicit function that does nothing is required: given a null flush function, libpng installs
// its own, which would treat the io pointer as a FILE* instead of a vector.
void NoFlush(png_structp) {}

// Extra chunks a fixture carries, before or after its image data.
struct FixtureExtras {
    // The entries borrow their strings, so the caller keeps the characters alive until MakePng
    // returns. The first list is written with the header information, the second after the last
    // IDAT.
    std::vector<png_text> textBefore, textAfter;
    Bytes exifAfter;
    Bytes iccBefore;
    // A separate flag, because physX, physY and physUnit have no value that means absent. Without
    // it the three are ignored.
    bool physBefore = false;
    png_uint_32 physX = 0, physY = 0;
    int physUnit = 0;
    // Colour chunks (0 / -1 / false: none).
    png_fixed_point gamma = 0;
    bool chrm = false;
    // In the order png_set_cHRM_fixed takes them: white x and y, then red, green and blue, each
    // times 100000. A white x of 0.3127 is stored as 31270.
    png_fixed_point chromaticities[8] = {};
    // Absence is -1 because 0 is itself a valid rendering intent.
    int srgbIntent = -1;
    bool sbit = false;
    png_color_8 significantBits = {};
    bool bkgd = false;
    png_color_16 background = {};
};

// A whole PNG made by libpng's classic writer.
Bytes MakePng(const PngFixture& fixture, const FixtureExtras& extras = FixtureExtras()) {
    // Collects what AppendBytes receives. It stays empty of use to the caller on failure, where a
    // fresh empty vector is returned instead.
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // Two info structs separate the chunks by place: png_write_info writes what `info` holds ahead
    // of the image data, png_write_end writes what `endInfo` holds after it.
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    // Rows built before the jump point; nothing below longjmps in a test.
    const int samples = StoredChannels(fixture.colorType);
    // Rounds the bits of a row up to whole bytes. 13 grey pixels of 1 bit give (13 + 7) / 8 = 2
    // bytes; 13 RGB pixels of 16 bits give 78.
    const size_t rowBytes = (size_t(fixture.width) * samples * fixture.bitDepth + 7) / 8;
    // The zero fill matters: samples under 8 bits are merged in with |=, and the unused bits at
    // the end of a row stay 0.
    std::vector<Bytes> rows(fixture.height, Bytes(rowBytes, 0));
    for (int y = 0; y < fixture.height; ++y) {
        for (int x = 0; x < fixture.width; ++x) {
            for (int c = 0; c < samples; ++c) {
                const uint32_t v = StoredSample(fixture, x, y, c);
                // The position of the sample in bits from the start of the row. Dividing by 8
                // gives its byte, the remainder its place within that byte.
                const size_t bit = (size_t(x) * samples + c) * fixture.bitDepth;
                if (fixture.bitDepth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    rows[y][bit / 8] = uint8_t(v >> 8);
                    rows[y][bit / 8 + 1] = uint8_t(v);
                } else {
                    // Samples are packed from the high bits down. At 2 bits, pixel 1 starts at bit
                    // 2 and is shifted by 8 - 2 - 2 = 4, next to pixel 0, which is shifted by 6.
                    // At 8 bits the shift is 0.
                    rows[y][bit / 8] |= uint8_t(v << (8 - fixture.bitDepth - bit % 8));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    // These point into the buffers of `rows`, so `rows` must not be resized or freed before
    // png_write_image returns.
    for (Bytes& row : rows) pointers.push_back(row.data());
    std::vector<png_color> palette;
    // All 256 entries are always built, but png_set_PLTE is told to take just the first
    // 2^bitDepth.
    for (int i = 0; i < 256; ++i) palette.push_back(PaletteEntry(i));
    std::vector<png_byte> alphas;
    // tRNS may not have more entries than the palette, so a 1-bit palette gets two alphas instead
    // of three.
    for (int i = 0; i < kPaletteAlphas && i < (1 << fixture.bitDepth); ++i) alphas.push_back(PaletteAlpha(i));
    png_color_16 key{};
    // The key is the stored sample of pixel (1, 0) at full depth, not its 8-bit form. In any
    // fixture at least two pixels wide, some pixel therefore matches it and must decode as
    // transparent.
    if (fixture.colorType == PNG_COLOR_TYPE_GRAY) key.gray = png_uint_16(KeySample(fixture, 0));
    if (fixture.colorType == PNG_COLOR_TYPE_RGB) {
        key.red = png_uint_16(KeySample(fixture, 0));
        key.green = png_uint_16(KeySample(fixture, 1));
        key.blue = png_uint_16(KeySample(fixture, 2));
    }
    // A libpng error in any call below jumps back here, with a non-zero result this time. The test
    // is marked as failed and an empty file is returned, so a decode that follows fails as well
    // instead of using half a fixture.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng failed to write the fixture";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    // IHDR comes first because png_set_PLTE and other setters check their values against the
    // colour type and bit depth already stored in `info`.
    png_set_IHDR(png, info, fixture.width, fixture.height, fixture.bitDepth, fixture.colorType,
                 fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (fixture.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), 1 << fixture.bitDepth);
        // For a palette, tRNS is a list of alphas by index. For grey and RGB it is one colour key,
        // passed in the other argument below.
        if (fixture.transparency) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    } else if (fixture.transparency) {
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (!extras.iccBefore.empty()) {
        png_set_iCCP(png, info, "test", 0, extras.iccBefore.data(), png_uint_32(extras.iccBefore.size()));
    }
    if (extras.physBefore) png_set_pHYs(png, info, extras.physX, extras.physY, extras.physUnit);
    if (extras.srgbIntent >= 0) png_set_sRGB(png, info, extras.srgbIntent);
    if (extras.gamma != 0) png_set_gAMA_fixed(png, info, extras.gamma);
    if (extras.chrm) {
        const png_fixed_point* c = extras.chromaticities;
        png_set_cHRM_fixed(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
    if (extras.sbit) png_set_sBIT(png, info, &extras.significantBits);
    if (extras.bkgd) png_set_bKGD(png, info, &extras.background);
    if (!extras.textBefore.empty()) {
        png_set_text(png, info, extras.textBefore.data(), int(extras.textBefore.size()));
    }
    // Everything meant to stand before the image data must be in `info` by now, as this call
    // writes those chunks out.
    png_write_info(png, info);
    if (fixture.interlaced) png_set_interlace_handling(png);
    // Takes full-size rows in either layout. For an interlaced file libpng goes over the whole
    // image once per Adam7 pass and picks out the pixels of that pass itself.
    png_write_image(png, pointers.data());
    if (!extras.textAfter.empty()) {
        // Attached to `endInfo`, not `info`, so that the entries land after the IDAT chunks.
        png_set_text(png, endInfo, extras.textAfter.data(), int(extras.textAfter.size()));
    }
    if (!extras.exifAfter.empty()) {
        png_set_eXIf_1(png, endInfo, png_uint_32(extras.exifAfter.size()),
                       const_cast<png_bytep>(extras.exifAfter.data()));
    }
    png_write_end(png, endInfo);
    // The extra info struct has to go first, since freeing it needs the write struct that the next
    // call destroys.
    png_destroy_info_struct(png, &endInfo);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The 8-bit pixels the decoder must give for a fixture, and their channels.
Bytes ExpectedPixels(const PngFixture& fixture, int& channels) {
    // The expected pixels come from the same formulas as the stored samples and never from a
    // decoder, so a mistake shared by libpng and the codec would still show up.
    const bool palette = fixture.colorType == PNG_COLOR_TYPE_PALETTE;
    const bool hasAlpha = fixture.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ||
                          fixture.colorType == PNG_COLOR_TYPE_RGB_ALPHA || fixture.transparency;
    const int colours = (palette || fixture.colorType == PNG_COLOR_TYPE_RGB ||
                         fixture.colorType == PNG_COLOR_TYPE_RGB_ALPHA) ? 3 : 1;
    // Transparency adds an alpha channel to any type without one: grey with a key gives 2
    // channels, RGB with a key or a palette with tRNS gives 4.
    channels = colours + (hasAlpha ? 1 : 0);
    // Used below for depths up to 8. There max is 1, 3, 15 or 255, each a divisor of 255, so
    // widening is exact: a 4-bit sample of 5 becomes 5 * 255 / 15 = 85.
    const uint32_t max = (1u << fixture.bitDepth) - 1;
    Bytes pixels;
    for (int y = 0; y < fixture.height; ++y) {
        for (int x = 0; x < fixture.width; ++x) {
            if (palette) {
                const int i = int(StoredSample(fixture, x, y, 0));
                const png_color entry = PaletteEntry(i);
                pixels.insert(pixels.end(), {entry.red, entry.green, entry.blue});
                if (hasAlpha) pixels.push_back(i < kPaletteAlphas ? PaletteAlpha(i) : 255);
                // A palette pixel is complete here. The key comparison below is for grey and RGB
                // samples and must not run on an index.
                continue;
            }
            // Starts as true only if the file has a key, and one differing colour sample clears
            // it. A pixel is transparent only if all its colour samples match.
            bool isKey = fixture.transparency;
            for (int c = 0; c < StoredChannels(fixture.colorType); ++c) {
                const uint32_t v = StoredSample(fixture, x, y, c);
                // Compares stored samples before any reduction. Two 16-bit samples that differ by
                // 20 may give the same 8-bit value, yet only the exact key is transparent.
                if (c < colours && v != KeySample(fixture, c)) isKey = false;
                // 16-bit samples are rounded to the nearest multiple of 257, not cut to the high
                // byte: 65407 gives 65535 / 257 = 255, and 2510 gives 2638 / 257 = 10.
                pixels.push_back(fixture.bitDepth == 16 ? uint8_t((v + 128) / 257) : uint8_t(v * 255 / max));
            }
            if (fixture.transparency) pixels.push_back(isKey ? 0 : 255);
        }
    }
    return pixels;
}

// ---- Running the codec over bytes in memory ----------------------------

// A decode by the checked PNG decoder: the whole image, or up to the
// first failure.
DecodedImage Decode(const Bytes& bytes, const DecodeLimits& limits = DecodeLimits()) {
    return DecodeImage(FileFormat::Png, bytes, limits);
}

// Encodes width x height pixels of `channels`; empty on failure.
Bytes Encode(const ImageHeader& header, const Bytes& pixels, const EncodeOptions& options = EncodeOptions(),
             std::vector<std::string>* notices = nullptr) {
    std::FILE* file = OpenTemporaryFile();
    OpenedEncoder opened = OpenEncoder(FileFormat::Png, file, header, options);
    // The notices come from opening the encoder, before any row. The caller's list is replaced,
    // not added to, so one vector can serve several calls.
    if (notices != nullptr) *notices = English(opened.notices);
    Message error = opened.error;
    std::unique_ptr<RowEncoder> encoder = std::move(opened.encoder);
    EXPECT_NE(encoder, nullptr) << error;
    if (!encoder) {
        std::fclose(file);
        return {};
    }
    // Rows are tightly packed 8-bit samples with no padding: 300 pixels of 3 channels step by 900
    // bytes.
    const size_t rowBytes = size_t(header.width) * header.channels;
    for (int y = 0; y < header.height; ++y) {
        EXPECT_TRUE(encoder->WriteRow(pixels.data() + y * rowBytes, error)) << error;
    }
    // Must come before the length is taken, since the rest of the file is not sure to be written
    // until Finish has returned.
    EXPECT_TRUE(encoder->Finish(error)) << error;
    // After writing, the position is the length of the file. The rewind that follows is also what
    // C requires between writing to a stream and reading from it.
    Bytes out(size_t(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), file), out.size());
    std::fclose(file);
    return out;
}

// ---- Chunk surgery on a finished file ----------------------------------

// Offset of the first chunk of `type` (its length field), or 0.
size_t FindChunk(const Bytes& png, const char* type, size_t from = 8) {
    // Starts after the 8-byte signature and steps over 12 bytes plus the data: length, type and
    // CRC take 4 each. IHDR at 8 has 13 data bytes, so the next chunk is at 33. The bound covers
    // reading the length and type even in a cut file. No CRC is checked, and `from` must be the
    // start of a chunk.
    for (size_t at = from; at + 12 <= png.size(); at += 12 + Get32BE(png, at)) {
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    }
    // Offset 0 lies in the signature and can never be a chunk, so it is free to mean not found.
    return 0;
}

// Gives the types in file order with repeats kept, IEND included, so that positions in the list
// can be compared to check the order of chunks.
std::vector<std::string> ChunkTypes(const Bytes& png) {
    std::vector<std::string> types;
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + Get32BE(png, at)) {
        types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    }
    return types;
}

Bytes Chunk(const char* type, const Bytes& data) {
    // Length at 0, type at 4, data at 8, CRC in the last four bytes. FixCrc comes last because the
    // CRC covers both the type and the data.
    Bytes chunk(12 + data.size());
    Put32BE(chunk, 0, uint32_t(data.size()));
    std::memcpy(&chunk[4], type, 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    FixCrc(chunk, 0);
    return chunk;
}

// A chunk's data: `head` (keyword and such), then `tail`.
Bytes Joined(const char* head, size_t headSize, const Bytes& tail) {
    // The size is passed because the head contains NUL bytes, where strlen would stop. Callers
    // also count the terminator of the literal: "Big\0" with size 5 is the keyword, its NUL and
    // the compression method 0.
    Bytes joined(headSize + tail.size());
    std::memcpy(joined.data(), head, headSize);
    std::copy(tail.begin(), tail.end(), joined.begin() + long(headSize));
    return joined;
}

// Inserts a chunk before the chunk at `at`.
void InsertChunk(Bytes& png, size_t at, const Bytes& chunk) { png.insert(png.begin() + at, chunk.begin(), chunk.end()); }

Bytes Deflate(const Bytes& data) {
    // compressBound gives the worst case for this input, so compress2 cannot run out of room. It
    // then sets `size` to the bytes really used, and the vector is cut to that.
    uLongf size = compressBound(data.size());
    Bytes out(size);
    compress2(out.data(), &size, data.data(), data.size(), 9);
    out.resize(size);
    return out;
}

// A zlib stream of `prefix` then `zeros` zero bytes, made without holding
// the zeros.
Bytes DeflateWithZeros(const Bytes& prefix, uint64_t zeros) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_RLE);  // fast on runs, the same ratio
    Bytes out;
    Bytes buffer(1u << 16);
    // One block of 1 MiB is fed again and again, so memory use does not grow with `zeros`, only
    // with the small compressed result.
    const Bytes block(1u << 20, 0);
    auto run = [&](const uint8_t* data, size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(size);
        // Repeats while the output buffer comes back full, as deflate may then hold more. Room
        // left over means that all the input has been taken, which is needed before next_in is
        // replaced by the next call.
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.insert(out.end(), buffer.data(), z.next_out);
        } while (z.avail_out == 0);
    };
    run(prefix.data(), prefix.size(), Z_NO_FLUSH);
    // The comparison is > and not >=, so a last piece is left over for the call with Z_FINISH. For
    // 256 MiB the loop feeds 255 blocks and the final call the 256th.
    for (; zeros > block.size(); zeros -= block.size()) run(block.data(), block.size(), Z_NO_FLUSH);
    run(block.data(), size_t(zeros), Z_FINISH);
    deflateEnd(&z);
    return out;
}

// An ICC profile libpng accepts: display class, D50, one tag of filler
// (libpng reads back only profiles that compress to some 80 bytes or more).
Bytes IccProfile(const char* colourSpace) {
    Bytes icc(600, 0);
    // The size field at the start of the header must agree with the real length, or libpng rejects
    // the profile. One test below overwrites it on purpose with a far larger value.
    Put32BE(icc, 0, uint32_t(icc.size()));
    Put32BE(icc, 128, 1);
    std::memcpy(&icc[132], "cprt", 4);
    Put32BE(icc, 136, 144);
    // The tag table starts at 128 with its count, and its one entry takes 132 .. 143. The data of
    // the tag therefore starts at 144 and fills the remaining 456 bytes.
    Put32BE(icc, 140, uint32_t(icc.size() - 144));
    // Values without long runs keep the compressed profile above the minimum named above; 456
    // zeros would shrink to almost nothing.
    for (size_t i = 144; i < icc.size(); ++i) icc[i] = uint8_t(i * i * 31 + i / 7);
    std::memcpy(&icc[12], "mntr", 4);
    // Copies exactly four characters, so shorter names need padding: "RGB " and not "RGB".
    std::memcpy(&icc[16], colourSpace, 4);
    std::memcpy(&icc[20], "XYZ ", 4);
    Put32BE(icc, 8, 0x02100000);
    std::memcpy(&icc[36], "acsp", 4);
    // The D50 white point as X, Y and Z in 16.16 fixed point: 0xF6D6 / 65536 is about 0.9642, then
    // 1.0, and 0xD32D / 65536 is about 0.8249.
    Put32BE(icc, 68, 0x0000F6D6);
    Put32BE(icc, 72, 0x00010000);
    Put32BE(icc, 76, 0x0000D32D);
    return icc;
}

// ---- Every kind of PNG -------------------------------------------------

struct KindCase {
    const char* name;
    int colorType;
    int bitDepth;
    bool transparency;
};

// The 15 pairs of colour type and bit depth that PNG allows, plus eight with tRNS. Types with an
// alpha channel have no such variant because PNG forbids tRNS there.
const KindCase kKinds[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false},        {"grey2", PNG_COLOR_TYPE_GRAY, 2, false},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, false},        {"grey8", PNG_COLOR_TYPE_GRAY, 8, false},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false},      {"grey2_key", PNG_COLOR_TYPE_GRAY, 2, true},
    {"grey8_key", PNG_COLOR_TYPE_GRAY, 8, true},     {"grey16_key", PNG_COLOR_TYPE_GRAY, 16, true},
    {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, {"greyalpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false},          {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
    {"rgb8_key", PNG_COLOR_TYPE_RGB, 8, true},       {"rgb16_key", PNG_COLOR_TYPE_RGB, 16, true},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},   {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false},  {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false},
    {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false},  {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false},
    {"palette1_trns", PNG_COLOR_TYPE_PALETTE, 1, true}, {"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, true},
    {"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, true},
};

// Each of the 23 kinds is written plain and interlaced, 46 files in all, and the pixels are
// compared with formulas that do not depend on libpng's reader.
TEST(PngDecoder, EveryKindPlainAndInterlacedGivesTheFormulaPixels) {
    for (const KindCase& kind : kKinds) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (interlaced ? " interlaced" : ""));
            PngFixture fixture;
            fixture.colorType = kind.colorType;
            fixture.bitDepth = kind.bitDepth;
            fixture.transparency = kind.transparency;
            fixture.interlaced = interlaced;
            int channels = 0;
            const Bytes expected = ExpectedPixels(fixture, channels);
            const DecodedImage decoded = Decode(MakePng(fixture));
            ASSERT_TRUE(decoded.opened) << decoded.error;
            EXPECT_EQ(decoded.header.width, fixture.width);
            EXPECT_EQ(decoded.header.height, fixture.height);
            EXPECT_EQ(decoded.header.channels, channels);
            // In an interlaced file a finished row needs samples from several passes, so the
            // decoder is expected to hold the whole image. A plain file must not cause that.
            EXPECT_EQ(decoded.header.wholeImageHeld, interlaced);
            // Depths below 8 report 8, since their samples are widened without loss. Only 16-bit
            // files report 16, and only they get the notice about reduction.
            EXPECT_EQ(decoded.header.sourceBits, kind.bitDepth == 16 ? 16 : 8);
            EXPECT_EQ(HasNotice(decoded.notices, "16-bit samples reduced to 8 bits"), kind.bitDepth == 16);
            EXPECT_EQ(decoded.error, "");
            EXPECT_EQ(decoded.pixels, expected);
        }
    }
}

// Interlace passes are empty in small images: every size up to 9 x 9.
TEST(PngDecoder, InterlacedSmallSizes) {
    // Adam7 repeats every 8 pixels, so 9 reaches into a second tile. The second pass starts at
    // column 4 and is empty up to width 4; the third starts at row 4. A 1 x 1 image has pixels in
    // the first pass alone.
    for (int width = 1; width <= 9; ++width) {
        for (int height = 1; height <= 9; ++height) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            PngFixture fixture;
            fixture.width = width;
            fixture.height = height;
            fixture.colorType = PNG_COLOR_TYPE_GRAY;
            // At 4 bits the rows of a pass can also end in the middle of a byte, so these sizes
            // cover packing as well as empty passes.
            fixture.bitDepth = 4;
            fixture.interlaced = true;
            int channels = 0;
            const Bytes expected = ExpectedPixels(fixture, channels);
            const DecodedImage decoded = Decode(MakePng(fixture));
            ASSERT_TRUE(decoded.opened) << decoded.error;
            EXPECT_EQ(decoded.error, "");
            EXPECT_EQ(decoded.pixels, expected);
        }
    }
}

// Restart must bring the decoder back to row 0 from any position, both when rows are read as they
// come and when the image is held whole.
TEST(PngDecoder, RestartMidImageGivesTheSameRows) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        PngFixture fixture;
        fixture.width = 40;
        fixture.height = 30;
        fixture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        fixture.interlaced = interlaced;
        int channels = 0;
        const Bytes expected = ExpectedPixels(fixture, channels);
        FixtureExtras extras;
        png_text text{};
        // The compressed text sits ahead of the image data, so a restarted decoder does not find
        // the pixels straight after IHDR.
        text.compression = PNG_TEXT_COMPRESSION_zTXt;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("kept across restarts");
        extras.textBefore.push_back(text);
        MemoryFile memory(MakePng(fixture, extras));
        OpenedDecoder opened = OpenDecoderOf(FileFormat::Png, memory.file, DecodeLimits());
        Message error = opened.error;
        // A plain pointer into `opened`, which keeps ownership. Both `opened` and `memory` have to
        // outlive the reads below.
        RowDecoder* decoder = opened.decoder.get();
        ASSERT_NE(decoder, nullptr) << error;
        const size_t rowBytes = size_t(fixture.width) * 4;
        Bytes row(rowBytes);
        // Stops after 7 of the 30 rows, so the first restart happens with the compressed stream
        // only partly read.
        for (int y = 0; y < 7; ++y) ASSERT_TRUE(decoder->ReadRow(row.data(), error)) << error;
        for (int round = 0; round < 2; ++round) {  // mid-image, then after the last row
            ASSERT_TRUE(decoder->Restart(error)) << error;
            Bytes pixels;
            for (int y = 0; y < fixture.height; ++y) {
                ASSERT_TRUE(decoder->ReadRow(row.data(), error)) << error;
                pixels.insert(pixels.end(), row.begin(), row.end());
            }
            EXPECT_EQ(pixels, expected);
            // Reading past the last row must fail and not repeat or invent one. In the first round
            // this also means that the next Restart follows a failed read and must still work.
            EXPECT_FALSE(decoder->ReadRow(row.data(), error));
        }
    }
}

// ---- Metadata read from files libpng wrote -----------------------------

png_text Text(int compression, const char* key, const char* value) {
    // The struct borrows the strings and libpng measures them itself, so a value cannot contain a
    // NUL. The language fields matter only to the iTXt kinds.
    png_text text{};
    text.compression = compression;
    text.key = const_cast<char*>(key);
    text.text = const_cast<char*>(value);
    text.lang = const_cast<char*>("");
    text.lang_key = const_cast<char*>("");
    return text;
}

TEST(PngDecoder, MetadataBeforeAndAfterTheImageData) {
    PngFixture fixture;
    FixtureExtras extras;
    extras.iccBefore = IccProfile("RGB ");
    extras.physBefore = true;
    extras.physX = 3780;
    extras.physY = 3779;
    extras.physUnit = PNG_RESOLUTION_METER;
    extras.textBefore.push_back(Text(PNG_TEXT_COMPRESSION_NONE, "Title", "caf\xe9"));  // Latin-1
    // This keyword marks an XMP packet. The decoder is expected to move it to meta.xmp, so it does
    // not appear among the text entries.
    extras.textBefore.push_back(Text(PNG_ITXT_COMPRESSION_NONE, "XML:com.adobe.xmp", "<x:xmpmeta/>"));
    extras.textAfter.push_back(Text(PNG_TEXT_COMPRESSION_zTXt, "Comment", "after the pixels"));
    extras.textAfter.push_back(Text(PNG_ITXT_COMPRESSION_zTXt, "Author", "\xe5\xb1\xb1\xe7\x94\xb0"));
    extras.exifAfter = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    const Bytes png = MakePng(fixture, extras);
    // Makes sure the test exercises what it is meant to. A missing chunk gives offset 0 and fails
    // here too.
    ASSERT_GT(FindChunk(png, "eXIf"), FindChunk(png, "IDAT"));  // the fixture is what it claims
    ASSERT_GT(FindChunk(png, "zTXt"), FindChunk(png, "IDAT"));
    const DecodedImage decoded = Decode(png);
    ASSERT_TRUE(decoded.opened) << decoded.error;
    const ImageMetadata& meta = decoded.header.meta;
    EXPECT_EQ(meta.icc, extras.iccBefore);
    EXPECT_EQ(meta.exif, extras.exifAfter);
    EXPECT_EQ(meta.xmp, "<x:xmpmeta/>");
    EXPECT_EQ(meta.density.unit, DensityUnit::PerMetre);
    EXPECT_EQ(meta.density.x, 3780u);
    EXPECT_EQ(meta.density.y, 3779u);
    // Four entries were written, but the XMP one is kept apart. The other three follow in file
    // order, whether they stood before or after the pixels.
    ASSERT_EQ(meta.text.size(), 3u);
    EXPECT_EQ(meta.text[0].keyword, "Title");
    // The tEXt byte 0xE9 is Latin-1 and becomes the two bytes C3 A9. The iTXt value further down
    // is UTF-8 already and must pass through unchanged.
    EXPECT_EQ(meta.text[0].text, "caf\xc3\xa9");  // now UTF-8
    EXPECT_EQ(meta.text[1].keyword, "Comment");
    EXPECT_EQ(meta.text[1].text, "after the pixels");
    EXPECT_EQ(meta.text[2].keyword, "Author");
    EXPECT_EQ(meta.text[2].text, "\xe5\xb1\xb1\xe7\x94\xb0");
    int channels = 0;
    EXPECT_EQ(decoded.pixels, ExpectedPixels(fixture, channels));
}

// Rows 8-bit RGB as libpng's classic reader gives them, untransformed.
Bytes ClassicRgbPixels(const Bytes& bytes);

// A file from another program, with its EXIF and text after the image data.
TEST(PngDecoder, ImageMagickFileWithExifAndTextAfterTheImageData) {
    // The macro is a string literal from the build that joins with the file name. The file is
    // opened in binary mode so that no byte is translated on Windows.
    std::FILE* file = std::fopen(LM_PNG_FIXTURES "/im_exif_after_idat.png", "rb");
    ASSERT_NE(file, nullptr);
    // Reads at most 1 MiB and then shrinks the vector to what was really read. A larger fixture
    // would need a larger buffer here.
    Bytes png(1u << 20);
    png.resize(std::fread(png.data(), 1, png.size(), file));
    std::fclose(file);
    ASSERT_GT(FindChunk(png, "eXIf"), FindChunk(png, "IDAT"));
    const DecodedImage decoded = Decode(png);
    ASSERT_TRUE(decoded.opened) << decoded.error;
    EXPECT_EQ(decoded.header.channels, 3);
    const size_t exif = FindChunk(png, "eXIf");
    // The expected EXIF is cut straight from the file: the data starts 8 bytes after the chunk's
    // offset and runs for its length field, so no second EXIF parser is involved.
    EXPECT_EQ(decoded.header.meta.exif, Bytes(png.begin() + long(exif + 8),
                                              png.begin() + long(exif + 8 + Get32BE(png, exif))));
    ASSERT_EQ(decoded.header.meta.text.size(), 2u);
    EXPECT_EQ(decoded.header.meta.text[0].keyword, "date:create");
    EXPECT_EQ(decoded.header.meta.text[1].keyword, "date:modify");
    EXPECT_EQ(decoded.header.meta.density.unit, DensityUnit::PerMetre);
    EXPECT_EQ(decoded.header.meta.density.x, 2834u);
    EXPECT_EQ(decoded.pixels, ClassicRgbPixels(png));
}

TEST(PngDecoder, DensityOfUnknownUnitIsAnAspectRatio) {
    FixtureExtras extras;
    extras.physBefore = true;
    extras.physX = 2;
    extras.physY = 3;
    // With an unknown unit pHYs gives only the shape of a pixel. The two numbers must arrive
    // unchanged as the ratio 2 : 3 and not be taken for a density.
    extras.physUnit = PNG_RESOLUTION_UNKNOWN;
    const DecodedImage decoded = Decode(MakePng(PngFixture(), extras));
    ASSERT_TRUE(decoded.opened) << decoded.error;
    EXPECT_EQ(decoded.header.meta.density.unit, DensityUnit::Aspect);
    EXPECT_EQ(decoded.header.meta.density.x, 2u);
    EXPECT_EQ(decoded.header.meta.density.y, 3u);
}

// ---- Damaged, truncated and hostile files ------------------------------

TEST(PngDecoder, TruncatedFilesFailAtTheRowWhereTheDataEnds) {
    PngFixture fixture;
    fixture.width = 64;
    fixture.height = 64;
    const Bytes whole = MakePng(fixture);
    const size_t idat = FindChunk(whole, "IDAT");
    const size_t idatEnd = idat + 12 + Get32BE(whole, idat);
    struct Cut {
        size_t length;
        const char* openError;  // empty: opens, then a row fails
    };
    // At 20 the file ends inside IHDR, after the width. With idat - 3 it ends in the CRC of the
    // chunk before. idat + 10 leaves two bytes of image data, idatEnd - 5 drops the whole CRC and
    // one data byte, and idatEnd - 1 drops one byte of the CRC.
    const Cut cuts[] = {
        {0, "not a PNG file"},          {7, "not a PNG file"},      {20, "truncated PNG header"},
        {idat - 3, "truncated PNG"},    {idat + 10, ""},            {idat + (idatEnd - idat) / 2, ""},
        {idatEnd - 5, ""},               {idatEnd - 1, ""},
    };
    // Under --fail-on warning: a cut after the last row's data (the end of
    // the compressed stream, the IDAT's CRC) fails too; the other levels
    // keep those rows (decode_flaws_test.cpp).
    DecodeLimits warning;
    warning.failOn = FailLevel::Warning;
    for (const Cut& cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut.length));
        const DecodedImage decoded = Decode(Bytes(whole.begin(), whole.begin() + long(cut.length)), warning);
        if (*cut.openError != '\0') {
            EXPECT_FALSE(decoded.opened);
            EXPECT_NE(decoded.error.find(cut.openError), std::string::npos) << decoded.error;
            continue;
        }
        ASSERT_TRUE(decoded.opened) << decoded.error;
        // Even where just the CRC is cut, a row must be missing at this level: the error has to
        // reach the caller through a row that fails.
        EXPECT_LT(decoded.rowsRead, fixture.height);
        // rfind with position 0 is a test for how the message starts, stricter than the search for
        // the row number below.
        EXPECT_EQ(decoded.error.rfind("truncated PNG ", 0), 0u) << decoded.error;
        const std::string where = decoded.rowsRead == 0 ? "before the first row"
                                                        : "after row " + std::to_string(decoded.rowsRead);
        EXPECT_NE(decoded.error.find(where), std::string::npos) << decoded.error;
    }
}

TEST(PngDecoder, TruncatedInterlacedFileFailsAtItsFirstRow) {
    PngFixture fixture;
    fixture.width = 30;
    fixture.height = 30;
    fixture.interlaced = true;
    const Bytes whole = MakePng(fixture);
    const size_t idat = FindChunk(whole, "IDAT");
    // Keeps the 8 bytes of length and type and half of the compressed data, which ends the file
    // somewhere inside the passes.
    const DecodedImage decoded = Decode(Bytes(whole.begin(), whole.begin() + long(idat + 8 + Get32BE(whole, idat) / 2)));
    ASSERT_TRUE(decoded.opened) << decoded.error;
    // No row can be given out before the passes are complete, so the failure comes at the first
    // row and the message names a pass instead of a row.
    EXPECT_EQ(decoded.rowsRead, 0);
    EXPECT_NE(decoded.error.find("truncated PNG in interlace pass"), std::string::npos) << decoded.error;
}

TEST(PngDecoder, DamageInTheImageDataIsAnErrorNamingIt) {
    PngFixture fixture;
    fixture.width = 50;
    fixture.height = 40;
    const Bytes whole = MakePng(fixture);
    const size_t idat = FindChunk(whole, "IDAT");
    const size_t ihdr = FindChunk(whole, "IHDR");
    struct Damage {
        const char* name;
        size_t at;
        bool fixCrc;  // make the CRC match, so only the deflate data is wrong
        const char* message;
    };
    // The three places are a byte in the middle of the data, the third byte of the CRC, and the
    // first byte after the two-byte zlib header. Only the last gets a matching CRC, so there the
    // inflater itself has to notice the damage.
    const Damage damages[] = {
        {"IDAT byte", idat + 8 + 40, false, "damaged PNG after row "},  // found before the CRC
        {"IDAT crc", idat + 8 + Get32BE(whole, idat) + 2, false, "PNG CRC error in IDAT"},
        {"deflate data", idat + 8 + 2, true, "damaged PNG"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Bytes png = whole;
        // An XOR with a non-zero value always changes the byte, whatever the compressed data
        // happens to be.
        png[damage.at] ^= 0x5a;
        if (damage.fixCrc) FixCrc(png, idat);
        const DecodedImage decoded = Decode(png);
        ASSERT_TRUE(decoded.opened) << decoded.error;
        EXPECT_LT(decoded.rowsRead, fixture.height);
        EXPECT_NE(decoded.error.find(damage.message), std::string::npos) << decoded.error;
    }
    Bytes badHeader = whole;
    // The colour type is byte 9 of the IHDR data, after two 4-byte sizes and the bit depth. RGB,
    // 2, becomes 3, a palette file; the expected message shows that the CRC is judged before the
    // value is used.
    badHeader[ihdr + 8 + 9] ^= 1;  // colour type, CRC now wrong
    const DecodedImage header = Decode(badHeader);
    EXPECT_FALSE(header.opened);
    EXPECT_EQ(header.error, "PNG CRC error in IHDR");
}

TEST(PngDecoder, AncillaryChunkWithBadCrcIsDroppedWithANotice) {
    FixtureExtras extras;
    extras.textBefore.push_back(Text(PNG_TEXT_COMPRESSION_NONE, "Title", "damaged"));
    extras.textBefore.push_back(Text(PNG_TEXT_COMPRESSION_NONE, "Author", "fine"));
    Bytes png = MakePng(PngFixture(), extras);
    const size_t text = FindChunk(png, "tEXt");
    // The data starts at 8, so this changes the third letter of the keyword "Title" and leaves the
    // CRC as it was. The first tEXt is the one hit because entries are written in the order given.
    png[text + 10] ^= 0x20;
    const DecodedImage decoded = Decode(png);
    ASSERT_TRUE(decoded.opened) << decoded.error;
    EXPECT_TRUE(HasNotice(decoded.notices, "tEXt chunk damaged (CRC): dropped"));
    ASSERT_EQ(decoded.header.meta.text.size(), 1u);
    EXPECT_EQ(decoded.header.meta.text[0].keyword, "Author");
    // Damage in a chunk that the pixels do not depend on must not cost any row.
    EXPECT_EQ(decoded.rowsRead, PngFixture().height);
}

// Ancillary chunks over the 8 MiB limit are left out: a metadata chunk
// with a notice, a private one quietly; the image still decodes.
TEST(PngDecoder, OversizedAncillaryChunksAreSkipped) {
    Bytes png = MakePng(PngFixture());
    const size_t idat = FindChunk(png, "IDAT");
    Bytes text = {'B', 'i', 'g', 0};
    // 9 MiB in total with the keyword included, which is the 9437184 bytes the notice must name.
    text.resize((9u << 20), 'x');
    InsertChunk(png, idat, Chunk("tEXt", text));
    // A lower-case first letter marks a chunk as ancillary and a lower-case second one as private,
    // so the decoder may skip it. Every insertion uses the same offset, so the chunks end up in
    // reverse order and the small text comes first.
    InsertChunk(png, idat, Chunk("prVt", Bytes(9u << 20, 7)));
    InsertChunk(png, idat, Chunk("tEXt", {'S', 'm', 'a', 'l', 'l', 0, 'o', 'k'}));
    const DecodedImage decoded = Decode(png);
    ASSERT_TRUE(decoded.opened) << decoded.error;
    EXPECT_TRUE(HasNotice(decoded.notices, "PNG tEXt chunk of 9437184 bytes ignored"));
    EXPECT_FALSE(HasNotice(decoded.notices, "prVt"));
    ASSERT_EQ(decoded.header.meta.text.size(), 1u);
    EXPECT_EQ(decoded.header.meta.text[0].text, "ok");
    int channels = 0;
    EXPECT_EQ(decoded.pixels, ExpectedPixels(PngFixture(), channels));
}

// An IHDR declaring `width` x `height`, with a tiny valid IDAT and IEND.
Bytes Declaring(uint32_t width, uint32_t height) {
    Bytes png = MakePng(PngFixture());
    const size_t ihdr = FindChunk(png, "IHDR");
    Put32BE(png, ihdr + 8, width);
    Put32BE(png, ihdr + 12, height);
    // Without a new CRC the decoder would stop at the checksum and never judge the declared size.
    // The image data still belongs to a 13 x 11 picture.
    FixCrc(png, ihdr);
    return png;
}

TEST(PngDecoder, HeaderSizesAreCheckedBeforeAnyPixel) {
    // Lifts the limit on pixels, so that 65535 x 65535 gets past it and is refused for another
    // reason: the file is far too small for such a picture.
    DecodeLimits unlimited;
    unlimited.maxPixels = UINT64_MAX;
    DecodeLimits small;
    small.maxPixels = 1000;
    small.maxWidth = 20;
    struct SizeCase {
        uint32_t width, height;
        DecodeLimits limits;
        const char* message;
    };
    // 65535 x 65535 is about 4.29 thousand million pixels, over the default limit; 40000 x 40000
    // is 1.6 thousand million and passes it, so the size of the data decides. 21 x 10 breaks only
    // the width limit, and 20 x 51 = 1020 only the limit of 1000 pixels.
    const SizeCase cases[] = {
        {0, 0, DecodeLimits(), "the image is 0x0 pixels"},
        {0, 10, DecodeLimits(), "the image is 0x10 pixels"},
        {65535, 65535, unlimited, "cannot fit in its"},
        {40000, 40000, DecodeLimits(), "cannot fit in its"},
        {65535, 65535, DecodeLimits(), "exceeds the limit of 2147483647 pixels"},
        {0x80000000u, 1, DecodeLimits(), "exceeds PNG's limit"},
        {21, 10, small, "PNG width 21 exceeds the limit 20"},
        {20, 51, small, "exceeds the limit of 1000 pixels"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const DecodedImage decoded = Decode(Declaring(c.width, c.height), c.limits);
        EXPECT_FALSE(decoded.opened);
        EXPECT_NE(decoded.error.find(c.message), std::string::npos) << decoded.error;
    }
    // At the limits it opens.
    EXPECT_TRUE(Decode(MakePng(PngFixture()), [] {
                    // The default fixture has exactly this width and 143 pixels, so the case shows
                    // that a value equal to the limit is allowed.
                    DecodeLimits exact;
                    exact.maxPixels = 13 * 11;
                    exact.maxWidth = 13;
                    return exact;
                }()).opened);
}

TEST(PngDecoder, NotAPngAndNoIhdr) {
    Bytes png = MakePng(PngFixture());
    Bytes jpegLike = {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(Decode(jpegLike).error, "not a PNG file (bad signature)");
    Bytes noIhdr = png;
    // Offset 12 is the type of the first chunk: 8 bytes of signature and 4 of length come before
    // it. The CRC is left wrong, so the expected message also shows that the type is checked
    // first.
    std::memcpy(&noIhdr[12], "IHDX", 4);
    EXPECT_EQ(Decode(noIhdr).error, "bad PNG: the first chunk is not IHDR");
}

// A 1x1 image that carries far more compressed data than it needs: in
// zTXt chunks and an iCCP that inflate to 64 MiB each, and after its pixel
// in the image data itself (256 MiB). None of it is inflated to its end.
TEST(PngDecoder, OneByOneWithHugeCompressedDataCostsLittle) {
    PngFixture fixture;
    fixture.width = 1;
    fixture.height = 1;
    const uint64_t kBomb = 64u << 20;
    const Bytes ztxt = Joined("Bomb\0", 6, DeflateWithZeros({}, kBomb));  // keyword, method 0
    Bytes iccHeader = IccProfile("RGB ");
    Put32BE(iccHeader, 0, uint32_t(kBomb));  // the profile's header claims 64 MiB
    // The prefix is the 600-byte profile, and the zeros fill up to kBomb, so the inflated length
    // agrees with the size its header claims. The profile is thus refused for its size and not for
    // a mismatch.
    const Bytes iccp = Joined("icc\0", 5, DeflateWithZeros(iccHeader, kBomb - iccHeader.size()));
    Bytes png = MakePng(fixture);
    const size_t idat = FindChunk(png, "IDAT");
    // Twenty copies would inflate to 1280 MiB together. All are inserted at the offset of the old
    // IDAT, so the iCCP added afterwards comes before them.
    for (int i = 0; i < 20; ++i) InsertChunk(png, idat, Chunk("zTXt", ztxt));
    InsertChunk(png, idat, Chunk("iCCP", iccp));
    const DecodedImage decoded = Decode(png);
    ASSERT_TRUE(decoded.opened) << decoded.error;
    EXPECT_TRUE(decoded.header.meta.icc.empty());
    EXPECT_TRUE(decoded.header.meta.text.empty());
    EXPECT_TRUE(HasNotice(decoded.notices, "zTXt"));
    EXPECT_TRUE(HasNotice(decoded.notices, "iCCP"));
    EXPECT_EQ(decoded.rowsRead, 1);

    // Image data: the pixel's row (filter byte, R, G, B), then 256 MiB of zeros.
    Bytes huge = MakePng(fixture);
    const size_t at = FindChunk(huge, "IDAT");
    const Bytes chunk = Chunk("IDAT", DeflateWithZeros({0, 1, 2, 3}, uint64_t{256} << 20));
    // Removes the whole original chunk, its data and the 12 bytes around it. The replacement then
    // goes in at the same offset, so IHDR before it and IEND after it are untouched.
    huge.erase(huge.begin() + long(at), huge.begin() + long(at + 12 + Get32BE(huge, at)));
    huge.insert(huge.begin() + long(at), chunk.begin(), chunk.end());
    // Makes sure the position check at the end means something: the data must be about twice as
    // long as the decoder is allowed to read.
    ASSERT_GT(chunk.size(), 240u << 10);
    MemoryFile memory(huge);
    // Uses the decoder directly instead of Decode, because the position in the file has to be
    // looked at right after the one row.
    OpenedDecoder opened = OpenDecoderOf(FileFormat::Png, memory.file, DecodeLimits());
    Message error = opened.error;
    RowDecoder* decoder = opened.decoder.get();
    ASSERT_NE(decoder, nullptr) << error;
    uint8_t pixel[3] = {};
    ASSERT_TRUE(decoder->ReadRow(pixel, error)) << error;
    EXPECT_EQ(pixel[0], 1);
    EXPECT_EQ(pixel[1], 2);
    EXPECT_EQ(pixel[2], 3);
    // The decoder reads from this same stream, so its position shows how much was taken. The row
    // needs just the start of the data, and the rest may not be read to the end.
    EXPECT_LT(std::ftell(memory.file), long(at + (120u << 10)));  // of some 250 KiB of image data
}

// A valid file whose last row takes far more compressed bytes than its
// size (every byte in a block of its own): all of it is read, so the
// bound on data after the last row must start only once the row is done.
TEST(PngDecoder, LastRowSpreadOverManyDeflateBlocksDecodes) {
    PngFixture fixture;
    fixture.width = 20000;
    fixture.height = 2;
    fixture.colorType = PNG_COLOR_TYPE_GRAY;
    Bytes raw;
    for (int y = 0; y < fixture.height; ++y) {
        // Each raw row starts with its filter byte, so a row is 20001 bytes and the two together
        // 40002.
        raw.push_back(0);  // filter: none
        for (int x = 0; x < fixture.width; ++x) raw.push_back(uint8_t(StoredSample(fixture, x, y, 0)));
    }
    z_stream z{};
    deflateInit(&z, 6);
    // Sixteen bytes of room for each raw byte, since the flushes below make the stream larger than
    // the data.
    Bytes stream(raw.size() * 16);
    z.next_out = stream.data();
    z.avail_out = uInt(stream.size());
    // The start of the second row. The first goes in as one normal piece, and only the second is
    // spread out.
    const size_t lastRow = raw.size() / 2;
    z.next_in = raw.data();
    z.avail_in = uInt(lastRow);
    deflate(&z, Z_NO_FLUSH);
    // deflate moves next_in on by itself, so setting avail_in to 1 offers the next byte.
    // Z_FULL_FLUSH ends the block after it, which costs several bytes each time, and the last byte
    // uses Z_FINISH to close the stream.
    for (size_t i = lastRow; i < raw.size(); ++i) {
        z.avail_in = 1;
        deflate(&z, i + 1 < raw.size() ? Z_FULL_FLUSH : Z_FINISH);
    }
    stream.resize(z.total_out);
    deflateEnd(&z);
    // 20001 bytes at 6 or more each come to over 120000. Should a zlib build pack them tighter,
    // the test stops here instead of passing without testing anything.
    ASSERT_GT(stream.size(), 120000u);  // the last row alone takes 6 bytes a pixel or more
    Bytes png = MakePng(fixture);
    const size_t at = FindChunk(png, "IDAT");
    const Bytes chunk = Chunk("IDAT", stream);
    png.erase(png.begin() + long(at), png.begin() + long(at + 12 + Get32BE(png, at)));
    png.insert(png.begin() + long(at), chunk.begin(), chunk.end());
    const DecodedImage decoded = Decode(png);
    ASSERT_TRUE(decoded.opened) << decoded.error;
    EXPECT_EQ(decoded.error, "");
    int channels = 0;
    EXPECT_EQ(decoded.pixels, ExpectedPixels(fixture, channels));
}

// Many text chunks, each under the per-chunk limit, together far over what
// is kept: the decoder keeps a bounded total and says it dropped the rest.
TEST(PngDecoder, ManyLargeTextChunksAreBoundedInTotal) {
    // 6 MiB of one letter is under the limit for a single chunk, so only the sum over all chunks
    // can make the decoder drop some.
    const Bytes text(6u << 20, 'a');
    const Bytes packed = Deflate(text);
    const Bytes ztxt = Joined("Big\0", 5, packed);
    Bytes png = MakePng(PngFixture());
    const size_t idat = FindChunk(png, "IDAT");
    for (int i = 0; i < 20; ++i) InsertChunk(png, idat, Chunk("zTXt", ztxt));  // 120 MiB of text
    const DecodedImage decoded = Decode(png);
    ASSERT_TRUE(decoded.opened) << decoded.error;
    size_t kept = 0;
    for (const TextEntry& entry : decoded.header.meta.text) {
        // An entry is kept whole or dropped; none may be cut short to fit the total.
        EXPECT_EQ(entry.text.size(), text.size());
        kept += entry.text.size();
    }
    EXPECT_GE(decoded.header.meta.text.size(), 1u);
    // With 6 MiB each, at most five entries fit in 32 MiB (30 MiB), so at least 15 of the 20 are
    // dropped and the notice must say so.
    EXPECT_LE(kept, size_t(32u << 20));
    EXPECT_TRUE(HasNotice(decoded.notices, "zTXt"));
    EXPECT_EQ(decoded.rowsRead, PngFixture().height);
}

// ---- Encoder -----------------------------------------------------------

Bytes FormulaPixels(int width, int height, int channels) {
    Bytes pixels(size_t(width) * height * channels);
    // Depends on the index alone, so two calls with the same sizes give the same bytes. The part i
    // / 13 shifts the pattern slowly, so it does not simply repeat every 256 bytes.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 13);
    return pixels;
}

TEST(PngEncoder, RoundTripThroughLibpngEveryChannelCountAndOddSizes) {
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {17, 5}, {300, 7}};
    for (int channels = 1; channels <= 4; ++channels) {
        for (const auto& size : sizes) {
            for (const int compression : {-1, 0, 9}) {
                SCOPED_TRACE(std::to_string(channels) + " channels " + std::to_string(size[0]) + "x" +
                             std::to_string(size[1]) + " compression " + std::to_string(compression));
                ImageHeader header;
                header.width = size[0];
                header.height = size[1];
                header.channels = channels;
                EncodeOptions options;
                options.pngCompression = compression;
                const Bytes pixels = FormulaPixels(size[0], size[1], channels);
                const Bytes png = Encode(header, pixels, options);
                int width = 0, height = 0;
                Bytes back;
                // Read back by libpng and not by the project's decoder, so an error made alike on
                // both sides of the codec cannot cancel out.
                ASSERT_TRUE(DecodeWithLibpng(png, channels, width, height, back));
                EXPECT_EQ(width, size[0]);
                EXPECT_EQ(height, size[1]);
                EXPECT_EQ(back, pixels);
                // 8-bit, the colour type of the channels, not interlaced.
                EXPECT_EQ(png[8 + 8 + 8], 8);
                // Indexed by the number of channels; entry 0 is filler. The fixed offsets are 8
                // bytes of signature, 8 of length and type, then the IHDR fields: bit depth at 8,
                // colour type at 9, interlacing at 12.
                static const int kTypes[5] = {0, 0, 4, 2, 6};
                EXPECT_EQ(png[8 + 8 + 9], kTypes[channels]);
                EXPECT_EQ(png[8 + 8 + 12], 0);
            }
        }
    }
}

TEST(PngEncoder, SameRowsGiveTheSameBytesAndNoTimeChunk) {
    ImageHeader header;
    header.width = 200;
    header.height = 50;
    header.channels = 3;
    header.meta.text.push_back({"Comment", "same"});
    const Bytes pixels = FormulaPixels(200, 50, 3);
    const Bytes first = Encode(header, pixels);
    // Encodes the same input twice in one run. A tIME chunk would break this as soon as the clock
    // moves on, which two quick runs may not show, so its absence is checked on its own.
    EXPECT_EQ(Encode(header, pixels), first);
    for (const std::string& type : ChunkTypes(first)) EXPECT_NE(type, "tIME");
}

// Reads a PNG's metadata with libpng's classic reader.
struct LibpngMeta {
    Bytes icc, exif;
    std::string iccName;
    bool hasPhys = false;
    png_uint_32 physX = 0, physY = 0;
    int physUnit = -1;
    struct Entry {
        std::string key, text;
        // Tells which chunk held the text: -1 is tEXt, 0 zTXt, 1 plain iTXt and 2 compressed iTXt.
        int compression;
    };
    std::vector<Entry> text;
};

struct ReadCursor {
    const Bytes* bytes;
    size_t at;
};
// libpng expects exactly `count` bytes or an error, as the callback cannot report a short read.
// png_error does not return but jumps to the caller's setjmp, so the copy below never runs past
// the end.
void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (cursor->at + count > cursor->bytes->size()) png_error(png, "short");
    std::memcpy(out, cursor->bytes->data() + cursor->at, count);
    cursor->at += count;
}

bool ReadWithLibpng(const Bytes& bytes, LibpngMeta& meta) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadCursor cursor{&bytes, 0};
    // Any libpng error, including "short" from the callback, ends here: the read struct is freed
    // and the caller gets false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &cursor, ReadFromMemory);
    // Reads only as far as the first IDAT. Metadata placed after the image data would therefore be
    // missing from the result, which the encoder tests rely on.
    png_read_info(png, info);
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 length;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0) {
        // The name and the profile point into memory owned by `info`, so they are copied before
        // the read struct is destroyed at the end.
        meta.icc.assign(profile, profile + length);
        meta.iccName = name;
    }
    png_bytep exif;
    png_uint_32 exifLength;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0) meta.exif.assign(exif, exif + exifLength);
    meta.hasPhys = png_get_pHYs(png, info, &meta.physX, &meta.physY, &meta.physUnit) != 0;
    png_textp text;
    // Stays 0 if the file has no text, in which case the loop never looks at `text`.
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i) {
        // libpng keeps the length of an iTXt value in a field of its own and sets the usual one to
        // 0, so the wrong choice here would give empty strings.
        const size_t size = text[i].compression > 0 ? text[i].itxt_length : text[i].text_length;
        meta.text.push_back({text[i].key, std::string(text[i].text, size), text[i].compression});
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Bytes ClassicRgbPixels(const Bytes& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadCursor cursor{&bytes, 0};
    Bytes pixels;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &cursor, ReadFromMemory);
    png_read_info(png, info);
    // No transform is set up, so the rows come in the file's own format. The result compares with
    // decoded pixels only for an 8-bit RGB file without interlacing.
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels.resize(rowBytes * png_get_image_height(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) {
        png_read_row(png, pixels.data() + y * rowBytes, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

TEST(PngEncoder, MetadataIsWrittenBeforeTheImageDataAndReadsBack) {
    ImageHeader header;
    header.width = 5;
    header.height = 4;
    header.channels = 3;
    ImageMetadata& meta = header.meta;
    meta.icc = IccProfile("RGB ");
    meta.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 1, 2, 3};
    meta.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    meta.density = {DensityUnit::PerInch, 72, 300};
    // Long enough to be worth compressing, so it is expected as zTXt, while the short Latin-1
    // values stay tEXt.
    const std::string longLatin1(3000, 'x');
    meta.text = {{"Title", "plain"},
                 {"Description", "na\xc3\xafve"},               // Latin-1 representable
                 {"Comment", longLatin1},
                 {"Author", "\xe5\xb1\xb1\xe7\x94\xb0"},       // needs UTF-8
                 {"Software", std::string(2000, 'y') + "\xe2\x82\xac"}};  // long, needs UTF-8
    std::vector<std::string> notices;
    const Bytes png = Encode(header, FormulaPixels(5, 4, 3), EncodeOptions(), &notices);
    // The message after << is evaluated only if the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(notices.empty()) << notices.front();

    const std::vector<std::string> types = ChunkTypes(png);
    // Finds the first IDAT in the list of types; each metadata chunk must have a smaller index.
    size_t idat = 0;
    while (idat < types.size() && types[idat] != "IDAT") ++idat;
    for (const char* type : {"iCCP", "eXIf", "pHYs", "tEXt", "zTXt", "iTXt"}) {
        SCOPED_TRACE(type);
        const auto found = std::find(types.begin(), types.end(), type);
        ASSERT_NE(found, types.end());
        EXPECT_LT(size_t(found - types.begin()), idat);
    }

    LibpngMeta read;
    ASSERT_TRUE(ReadWithLibpng(png, read));
    EXPECT_EQ(read.icc, meta.icc);
    EXPECT_EQ(read.iccName, "ICC profile");
    EXPECT_EQ(read.exif, meta.exif);
    EXPECT_TRUE(read.hasPhys);
    EXPECT_EQ(read.physX, 2835u);   // 72 / 0.0254, rounded
    EXPECT_EQ(read.physY, 11811u);  // 300 / 0.0254, rounded
    EXPECT_EQ(read.physUnit, PNG_RESOLUTION_METER);
    // The five text entries plus the XMP packet, which the encoder stores as an iTXt after them.
    ASSERT_EQ(read.text.size(), 6u);
    // The chunk kind follows from the text: Latin-1 goes into tEXt or, if long, zTXt; anything
    // else needs iTXt, compressed if long. The UTF-8 bytes C3 AF are written as the single Latin-1
    // byte EF.
    const LibpngMeta::Entry expected[] = {
        {"Title", "plain", PNG_TEXT_COMPRESSION_NONE},
        {"Description", "na\xefve", PNG_TEXT_COMPRESSION_NONE},
        {"Comment", longLatin1, PNG_TEXT_COMPRESSION_zTXt},
        {"Author", "\xe5\xb1\xb1\xe7\x94\xb0", PNG_ITXT_COMPRESSION_NONE},
        {"Software", std::string(2000, 'y') + "\xe2\x82\xac", PNG_ITXT_COMPRESSION_zTXt},
        {"XML:com.adobe.xmp", meta.xmp, PNG_ITXT_COMPRESSION_NONE},
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(read.text[i].key, expected[i].key);
        EXPECT_EQ(read.text[i].text, expected[i].text);
        EXPECT_EQ(read.text[i].compression, expected[i].compression);
    }

    // And through the decoder: the same metadata, density now per metre.
    const DecodedImage decoded = Decode(png);
    ASSERT_TRUE(decoded.opened) << decoded.error;
    EXPECT_EQ(decoded.header.meta.icc, meta.icc);
    EXPECT_EQ(decoded.header.meta.exif, meta.exif);
    EXPECT_EQ(decoded.header.meta.xmp, meta.xmp);
    // PNG has no unit for inches, so the density comes back per metre: the values are converted,
    // not lost.
    EXPECT_EQ(decoded.header.meta.density.unit, DensityUnit::PerMetre);
    EXPECT_EQ(decoded.header.meta.density.x, 2835u);
    // The sizes agree again because the decoder takes the XMP packet back out of the text.
    ASSERT_EQ(decoded.header.meta.text.size(), meta.text.size());
    for (size_t i = 0; i < meta.text.size(); ++i) {
        EXPECT_EQ(decoded.header.meta.text[i].keyword, meta.text[i].keyword);
        EXPECT_EQ(decoded.header.meta.text[i].text, meta.text[i].text);
    }
}

// A PNG's colour chunks as libpng's plain reader finds them, with the
// order of the file's chunks.
struct ColourChunks {
    std::vector<std::string> types;
    bool gama = false, chrm = false, srgb = false, sbit = false, bkgd = false;
    png_fixed_point gamma = 0;
    png_fixed_point c[8] = {};
    int intent = -1;
    png_color_8 bits = {};
    png_color_16 background = {};
    int colorType = -1;
    Bytes cicp;  // the cICP chunk's data
    struct Itxt {
        std::string key, language, translated, text;
    };
    std::vector<Itxt> itxt;
};

ColourChunks ReadColourChunks(const Bytes& bytes) {
    ColourChunks found;
    found.types = ChunkTypes(bytes);
    const size_t cicp = FindChunk(bytes, "cICP");
    // Cut straight from the bytes, since libpng may not know this chunk and would then offer no
    // getter for it.
    if (cicp != 0) found.cicp.assign(bytes.begin() + long(cicp) + 8, bytes.begin() + long(cicp) + 8 + Get32BE(bytes, cicp));
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadCursor cursor{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng cannot read the file";
        png_destroy_read_struct(&png, &info, nullptr);
        return found;
    }
    png_set_read_fn(png, &cursor, ReadFromMemory);
    png_read_info(png, info);
    found.colorType = png_get_color_type(png, info);
    // libpng derives gAMA and cHRM from sRGB: the chunk list says what is there.
    auto has = [&](const char* type) {
        return std::find(found.types.begin(), found.types.end(), type) != found.types.end();
    };
    // The chunk list is asked first. If the chunk is absent, && skips the getter and the value
    // keeps its default, even where libpng has derived one from sRGB.
    found.gama = has("gAMA") && png_get_gAMA_fixed(png, info, &found.gamma) != 0;
    found.chrm = has("cHRM") && png_get_cHRM_fixed(png, info, &found.c[0], &found.c[1], &found.c[2], &found.c[3],
                                                    &found.c[4], &found.c[5], &found.c[6], &found.c[7]) != 0;
    found.srgb = has("sRGB") && png_get_sRGB(png, info, &found.intent) != 0;
    png_color_8p bits = nullptr;
    found.sbit = png_get_sBIT(png, info, &bits) != 0;
    // The getter returns a pointer into `info`, so the struct is copied while the read struct
    // still exists.
    if (found.sbit) found.bits = *bits;
    png_color_16p background = nullptr;
    found.bkgd = png_get_bKGD(png, info, &background) != 0;
    if (found.bkgd) found.background = *background;
    png_textp text;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i) {
        // Values up to 0 are tEXt and zTXt, which have no language or translated keyword.
        if (text[i].compression <= 0) continue;
        found.itxt.push_back({text[i].key, text[i].lang, text[i].lang_key, std::string(text[i].text, text[i].itxt_length)});
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return found;
}

// The file decoded and encoded again, as PNG -> PNG does.
Bytes ThroughTheCodecs(const Bytes& png, std::vector<std::string>* notices = nullptr) {
    // The header goes on to the encoder unchanged, metadata included, so whatever the decoder
    // fails to record is missing from the output.
    const DecodedImage decoded = Decode(png);
    EXPECT_TRUE(decoded.complete) << decoded.error;
    return Encode(decoded.header, decoded.pixels, EncodeOptions(), notices);
}

// Whether every chunk of `types` comes before the first PLTE / IDAT.
bool BeforeImageData(const std::vector<std::string>& all, const char* type) {
    // A missing PLTE or IDAT gives end(), which every real position precedes, so an RGB file
    // without a palette passes the PLTE condition by itself. If the type itself is missing the
    // answer is false.
    const auto at = std::find(all.begin(), all.end(), type);
    const auto plte = std::find(all.begin(), all.end(), "PLTE");
    const auto idat = std::find(all.begin(), all.end(), "IDAT");
    return at != all.end() && at < plte && at < idat;
}

// PNG -> PNG keeps gAMA, cHRM, sRGB, cICP, sBIT and bKGD, each converted as
// the pixels are (16 to 8 bits, palette to RGB), and iTXt whole; read back
// chunk by chunk with libpng's plain reader.
TEST(PngCodecs, ColourChunksSurvivePngToPng) {
    const png_fixed_point chromaticities[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    struct Case {
        const char* what;
        PngFixture fixture;
        FixtureExtras extras;
        int outColorType;
        // What the output must hold.
        png_fixed_point gamma;  // 0: no gAMA
        bool chrm;
        int intent;             // -1: no sRGB
        png_color_8 bits;       // all 0: no sBIT
        bool bkgd;
        png_color_16 background;
    };
    std::vector<Case> cases;
    {
        // The initialiser gives the expected output in field order; the lines after it fill in the
        // input. Fields left alone stand for the default RGB fixture and no extra chunks.
        Case c{"gamma and chromaticities", {}, {}, PNG_COLOR_TYPE_RGB, 45455, true, -1, {}, false, {}};
        c.extras.gamma = 45455;
        c.extras.chrm = true;
        std::copy_n(chromaticities, 8, c.extras.chromaticities);
        cases.push_back(c);
    }
    {
        Case c{"gamma 0.35 alone", {}, {}, PNG_COLOR_TYPE_RGB, 35000, false, -1, {}, false, {}};
        c.extras.gamma = 35000;
        cases.push_back(c);
    }
    {
        // Also checks that no gAMA or cHRM appears in the output, which libpng would report for
        // any file with sRGB.
        Case c{"sRGB alone stays alone", {}, {}, PNG_COLOR_TYPE_RGB, 0, false, 1, {}, false, {}};
        c.extras.srgbIntent = 1;
        cases.push_back(c);
    }
    {
        // 16-bit RGB: sBIT capped at 8, bKGD scaled as the samples are.
        Case c{"16-bit RGB", {}, {}, PNG_COLOR_TYPE_RGB, 0, false, -1, {8, 8, 8, 0, 0}, true, {}};
        c.fixture.bitDepth = 16;
        c.extras.sbit = true;
        // Significant bits above 8 mean nothing in 8-bit output: 12 and 11 become 8, while 6 is
        // kept.
        c.extras.significantBits = {12, 11, 6, 0, 0};
        c.extras.bkgd = true;
        c.extras.background = {0, 0x1234, 0xABCD, 0xFF7F, 0};
        c.bits = {8, 8, 6, 0, 0};
        // Rounded like the samples: 0x1234 is 4660, and (4660 + 128) / 257 = 18 = 0x12; 0xFF7F is
        // 65407 and gives exactly 255.
        c.background = {0, 0x12, 0xAB, 0xFF, 0};
        cases.push_back(c);
    }
    {
        // Palette with transparency: RGBA out, bKGD the entry's colour,
        // alpha (from tRNS) of all 8 bits.
        Case c{"palette with tRNS", {}, {}, PNG_COLOR_TYPE_RGB_ALPHA, 0, false, -1, {5, 6, 5, 0, 8}, true, {}};
        c.fixture.colorType = PNG_COLOR_TYPE_PALETTE;
        c.fixture.transparency = true;
        c.extras.sbit = true;
        c.extras.significantBits = {5, 6, 5, 0, 0};
        c.extras.bkgd = true;
        // In a palette file bKGD is an index. The output has no palette, so the expected value is
        // the colour of entry 5: (190, 200, 25).
        c.extras.background.index = 5;
        const png_color entry = PaletteEntry(5);
        c.background = {0, entry.red, entry.green, entry.blue, 0};
        cases.push_back(c);
    }
    {
        Case c{"16-bit grey", {}, {}, PNG_COLOR_TYPE_GRAY, 0, false, -1, {0, 0, 0, 8, 0}, true, {}};
        c.fixture.colorType = PNG_COLOR_TYPE_GRAY;
        c.fixture.bitDepth = 16;
        c.extras.sbit = true;
        c.extras.significantBits.gray = 13;
        c.extras.bkgd = true;
        c.extras.background.gray = 0x8081;
        // The middle case of rounding: 0x8081 is 32897, and (32897 + 128) / 257 is 128.5, cut to
        // 128 = 0x80.
        c.background = {0, 0, 0, 0, 0x80};
        cases.push_back(c);
    }
    {
        Case c{"2-bit grey", {}, {}, PNG_COLOR_TYPE_GRAY, 0, false, -1, {0, 0, 0, 2, 0}, true, {}};
        c.fixture.colorType = PNG_COLOR_TYPE_GRAY;
        c.fixture.bitDepth = 2;
        c.extras.sbit = true;
        c.extras.significantBits.gray = 2;
        c.extras.bkgd = true;
        c.extras.background.gray = 2;
        c.background = {0, 0, 0, 0, 170};  // as 2-bit samples widen: 2 * 255 / 3
        cases.push_back(c);
    }
    {
        Case c{"grey + alpha", {}, {}, PNG_COLOR_TYPE_GRAY_ALPHA, 0, false, -1, {0, 0, 0, 7, 6}, false, {}};
        c.fixture.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        c.extras.sbit = true;
        c.extras.significantBits.gray = 7;
        c.extras.significantBits.alpha = 6;
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes input = MakePng(c.fixture, c.extras);
        std::vector<std::string> notices;
        const Bytes output = ThroughTheCodecs(input, &notices);
        // All these chunks fit into PNG, so any notice at all is a failure.
        for (const std::string& notice : notices) ADD_FAILURE() << "notice: " << notice;
        const ColourChunks found = ReadColourChunks(output);
        EXPECT_EQ(found.colorType, c.outColorType);
        EXPECT_EQ(found.gama, c.gamma != 0);
        if (c.gamma != 0) EXPECT_EQ(found.gamma, c.gamma);
        EXPECT_EQ(found.chrm, c.chrm);
        if (c.chrm) EXPECT_TRUE(std::equal(found.c, found.c + 8, chromaticities));
        EXPECT_EQ(found.srgb, c.intent >= 0);
        if (c.intent >= 0) EXPECT_EQ(found.intent, c.intent);
        // The sum is formed before the comparison with 0, so one non-zero field is enough to
        // expect the chunk.
        const bool sbit = c.bits.red + c.bits.green + c.bits.blue + c.bits.gray + c.bits.alpha != 0;
        EXPECT_EQ(found.sbit, sbit);
        // The fields the output's colour type stores (libpng copies a grey
        // value into red, green and blue as it reads).
        const bool grey = (c.outColorType & PNG_COLOR_MASK_COLOR) == 0;
        const bool alpha = (c.outColorType & PNG_COLOR_MASK_ALPHA) != 0;
        if (sbit && grey) {
            EXPECT_EQ(found.bits.gray, c.bits.gray);
        } else if (sbit) {
            EXPECT_EQ(found.bits.red, c.bits.red);
            EXPECT_EQ(found.bits.green, c.bits.green);
            EXPECT_EQ(found.bits.blue, c.bits.blue);
        }
        if (sbit && alpha) EXPECT_EQ(found.bits.alpha, c.bits.alpha);
        EXPECT_EQ(found.bkgd, c.bkgd);
        if (c.bkgd && grey) {
            EXPECT_EQ(found.background.gray, c.background.gray);
        } else if (c.bkgd) {
            EXPECT_EQ(found.background.red, c.background.red);
            EXPECT_EQ(found.background.green, c.background.green);
            EXPECT_EQ(found.background.blue, c.background.blue);
        }
        for (const char* type : {"gAMA", "cHRM", "sRGB", "sBIT", "bKGD"}) {
            const bool present = std::find(found.types.begin(), found.types.end(), type) != found.types.end();
            if (present) EXPECT_TRUE(BeforeImageData(found.types, type)) << type;
        }
        EXPECT_EQ(std::count(found.types.begin(), found.types.end(), "tIME"), 0);
    }
}

// The background of a 16-bit file becomes the 8-bit value its samples of
// that value become: a pixel of the background colour decodes to it.
TEST(PngCodecs, BackgroundIsConvertedAsThePixelsAre) {
    PngFixture fixture;
    fixture.bitDepth = 16;
    FixtureExtras extras;
    extras.bkgd = true;
    // The stored samples of pixel (3, 2), as the background.
    extras.background = {0, png_uint_16(StoredSample(fixture, 3, 2, 0)), png_uint_16(StoredSample(fixture, 3, 2, 1)),
                         png_uint_16(StoredSample(fixture, 3, 2, 2)), 0};
    const DecodedImage decoded = Decode(MakePng(fixture, extras));
    ASSERT_TRUE(decoded.complete) << decoded.error;
    ASSERT_TRUE(decoded.header.meta.hasBackground);
    // The offset of pixel (3, 2) in the decoded RGB data: (2 * 13 + 3) * 3 = 87.
    const size_t at = (size_t(2) * fixture.width + 3) * 3;
    EXPECT_EQ(Bytes(decoded.header.meta.background, decoded.header.meta.background + 3),
              Bytes(decoded.pixels.begin() + long(at), decoded.pixels.begin() + long(at) + 3));
}

// cICP (unknown to libpng 1.6.39) goes back before PLTE and the image data;
// iTXt keeps its language tag and translated keyword; tIME is not copied.
TEST(PngCodecs, CicpAndInternationalTextSurvivePngToPng) {
    PngFixture fixture;
    fixture.colorType = PNG_COLOR_TYPE_PALETTE;
    FixtureExtras extras;
    // Arrays and not literals because png_text takes non-const pointers. The letter e is written
    // as \x65 because it is a hex digit and would otherwise be read as part of the \xbc escape
    // before it.
    char key[] = "Title", lang[] = "de-CH", langKey[] = "Titel", value[] = "Gr\xc3\xbc\x65zi";
    png_text itxt{};
    itxt.compression = PNG_ITXT_COMPRESSION_NONE;
    itxt.key = key;
    itxt.text = value;
    itxt.lang = lang;
    itxt.lang_key = langKey;
    extras.textBefore.push_back(itxt);
    Bytes input = MakePng(fixture, extras);
    const Bytes cicp = {9, 16, 0, 1};  // BT.2020, PQ, RGB, full range
    InsertChunk(input, FindChunk(input, "PLTE"), Chunk("cICP", cicp));
    // The offset of IDAT is looked up again here because the cICP chunk inserted above has moved
    // everything behind it.
    InsertChunk(input, FindChunk(input, "IDAT"), Chunk("tIME", {0x07, 0xEA, 12, 30, 17, 0, 0}));
    const Bytes output = ThroughTheCodecs(input);
    const ColourChunks found = ReadColourChunks(output);
    EXPECT_EQ(found.cicp, cicp);
    EXPECT_TRUE(BeforeImageData(found.types, "cICP"));
    EXPECT_EQ(std::count(found.types.begin(), found.types.end(), "tIME"), 0);
    ASSERT_EQ(found.itxt.size(), 1u);
    EXPECT_EQ(found.itxt[0].key, "Title");
    EXPECT_EQ(found.itxt[0].language, "de-CH");
    EXPECT_EQ(found.itxt[0].translated, "Titel");
    EXPECT_EQ(found.itxt[0].text, value);
}

// Into JPEG and BMP the colour chunks are named in one notice.
TEST(PngCodecs, ColourChunksAreNamedWhereTheTargetCannotHoldThem) {
    ImageHeader header;
    header.width = 4;
    header.height = 3;
    header.channels = 3;
    const Bytes pixels = FormulaPixels(4, 3, 3);
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas in the table capture nothing and so convert to it.
        void (*set)(ImageMetadata&);
        const char* jpeg;
        const char* bmp;
    };
    const Case cases[] = {
        {"gamma and chromaticities",
         [](ImageMetadata& m) {
             m.gamma = 45455, m.hasChromaticities = true;
             m.chromaticities = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
         },
         "gamma and chromaticities dropped: JPEG cannot hold them",
         "gamma and chromaticities dropped: BMP cannot hold them"},
        {"every colour chunk",
         [](ImageMetadata& m) {
             // sRGB's own gamma and chromaticities: consistent, so PNG keeps all.
             m.gamma = 45455, m.hasChromaticities = true, m.srgbIntent = 0, m.cicp = {1, 13, 0, 1};
             m.chromaticities = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
             m.significantBits[0] = m.significantBits[1] = m.significantBits[2] = 5, m.hasBackground = true;
         },
         "gamma, chromaticities, sRGB rendering intent, cICP colour signal, significant bits and background colour "
         "dropped: JPEG cannot hold them",
         "gamma, chromaticities, sRGB rendering intent, cICP colour signal, significant bits and background colour "
         "dropped: BMP cannot hold them"},
        {"background alone", [](ImageMetadata& m) { m.hasBackground = true; },
         "background colour dropped: JPEG cannot hold it", "background colour dropped: BMP cannot hold it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageHeader with = header;
        c.set(with.meta);
        for (const auto& [format, notice] : {std::pair{FileFormat::Jpeg, c.jpeg}, std::pair{FileFormat::Bmp, c.bmp}}) {
            std::FILE* file = OpenTemporaryFile();
            // The notices are expected from opening alone, so no row is written to either format.
            const OpenedEncoder opened = OpenEncoder(format, file, with, EncodeOptions());
            EXPECT_NE(opened.encoder, nullptr) << opened.error;
            const std::vector<std::string> notices = English(opened.notices);
            EXPECT_NE(std::find(notices.begin(), notices.end(), notice), notices.end()) << notice;
            std::fclose(file);
        }
        // None when the target is PNG.
        std::vector<std::string> notices;
        // The same metadata sent to PNG must raise no notice, which shows that the notices above
        // are about the target format and not the values.
        Encode(with, pixels, EncodeOptions(), &notices);
        for (const std::string& notice : notices) ADD_FAILURE() << "PNG notice: " << notice;
    }
    // PNG itself says so where libpng rejects one (chromaticities of all 0)
    // or where an ICC profile stands in for sRGB.
    ImageHeader rejected = header;
    // The flag is set but the values stay at 0, which describes no real colour space and makes
    // libpng refuse the chunk.
    rejected.meta.hasChromaticities = true;
    std::vector<std::string> notices;
    const Bytes png = Encode(rejected, pixels, EncodeOptions(), &notices);
    EXPECT_TRUE(HasNotice(notices, "colour chunks partly dropped: libpng rejects them")) << ::testing::PrintToString(notices);
    EXPECT_EQ(FindChunk(png, "cHRM"), 0u);
    ImageHeader both = header;
    both.meta.icc = IccProfile("RGB ");
    both.meta.srgbIntent = 0;
    const Bytes withProfile = Encode(both, pixels, EncodeOptions(), &notices);
    // The profile wins because it describes the colours more fully than the intent. The two
    // lookups after this check that exactly one of them reached the file.
    EXPECT_TRUE(HasNotice(notices, "sRGB rendering intent dropped: PNG holds it or an ICC profile, not both"));
    EXPECT_NE(FindChunk(withProfile, "iCCP"), 0u);
    EXPECT_EQ(FindChunk(withProfile, "sRGB"), 0u);
}

TEST(PngEncoder, DensityUnits) {
    struct DensityCase {
        Density density;
        bool written;
        png_uint_32 x, y;
        int unit;
    };
    // 96 per inch is 96 / 0.0254 = 3779.5, rounded to 3780, and 118 per centimetre is 11800. A
    // zero leaves pHYs out altogether, and 30000000 per centimetre would be 3000000000 per metre.
    const DensityCase cases[] = {
        {{DensityUnit::PerInch, 96, 96}, true, 3780, 3780, PNG_RESOLUTION_METER},
        {{DensityUnit::PerCentimetre, 118, 40}, true, 11800, 4000, PNG_RESOLUTION_METER},
        {{DensityUnit::PerMetre, 3000, 3001}, true, 3000, 3001, PNG_RESOLUTION_METER},
        {{DensityUnit::Aspect, 1, 2}, true, 1, 2, PNG_RESOLUTION_UNKNOWN},
        {{DensityUnit::PerInch, 0, 72}, false, 0, 0, 0},
        {{DensityUnit::PerCentimetre, 30000000, 1}, false, 0, 0, 0},  // over 2^31 - 1 a metre
    };
    for (const DensityCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.density.x) + "/" + std::to_string(c.density.y));
        ImageHeader header;
        header.width = 2;
        header.height = 2;
        header.channels = 1;
        header.meta.density = c.density;
        LibpngMeta read;
        ASSERT_TRUE(ReadWithLibpng(Encode(header, FormulaPixels(2, 2, 1)), read));
        EXPECT_EQ(read.hasPhys, c.written);
        if (!c.written) continue;
        EXPECT_EQ(read.physX, c.x);
        EXPECT_EQ(read.physY, c.y);
        EXPECT_EQ(read.physUnit, c.unit);
    }
}

TEST(PngEncoder, WhatPngCannotHoldIsDroppedWithANotice) {
    ImageHeader header;
    header.width = 3;
    header.height = 3;
    header.channels = 1;
    // The image has one channel, so a profile for RGB data cannot describe it and must not be
    // written.
    header.meta.icc = IccProfile("RGB ");  // an RGB profile on a grey image
    header.meta.text = {{"", "no keyword"},
                        {std::string(80, 'k'), "keyword too long"},
                        {" Lead", "leading space"},
                        {"Kept", "fine"},
                        {"Nul", std::string("before\0after", 12)}};
    std::vector<std::string> notices;
    const Bytes png = Encode(header, FormulaPixels(3, 3, 1), EncodeOptions(), &notices);
    EXPECT_TRUE(HasNotice(notices, "ICC profile dropped"));
    EXPECT_TRUE(HasNotice(notices, "cut at a NUL byte"));
    LibpngMeta read;
    ASSERT_TRUE(ReadWithLibpng(png, read));
    EXPECT_TRUE(read.icc.empty());
    // Of the five entries, three have keywords PNG forbids: an empty one, one of 80 characters
    // where 79 is the most, and one with a leading space.
    ASSERT_EQ(read.text.size(), 2u);
    EXPECT_EQ(read.text[0].key, "Kept");
    EXPECT_EQ(read.text[1].text, "before");
    size_t invalid = 0;
    // Adds 1 for each notice that contains the phrase, so every rejected keyword must have a
    // notice of its own.
    for (const std::string& notice : notices) invalid += notice.find("not a valid PNG keyword") != std::string::npos;
    EXPECT_EQ(invalid, 3u);
}

TEST(PngEncoder, BadHeadersAreRefused) {
    struct HeaderCase {
        int width, height, channels, compression;
    };
    // Each row breaks one rule: width 0, height 0, no channels, five channels, and compression 10,
    // where zlib's levels end at 9.
    const HeaderCase cases[] = {{0, 5, 3, -1}, {5, 0, 3, -1}, {5, 5, 0, -1}, {5, 5, 5, -1}, {5, 5, 3, 10}};
    for (const HeaderCase& c : cases) {
        ImageHeader header;
        header.width = c.width;
        header.height = c.height;
        header.channels = c.channels;
        EncodeOptions options;
        options.pngCompression = c.compression;
        std::FILE* file = OpenTemporaryFile();
        const OpenedEncoder opened = OpenEncoder(FileFormat::Png, file, header, options);
        // Refusal must come at opening, with a reason and no encoder, before any pixel is handed
        // over.
        EXPECT_EQ(opened.encoder, nullptr);
        EXPECT_FALSE(opened.error.empty());
        std::fclose(file);
    }
}

#ifndef _WIN32
// A full device: the failure is reported with the system's reason.
TEST(PngEncoder, WriteFailureSaysWhy) {
    // Every write to this device fails for lack of space. Because the stream is buffered, the
    // failure may surface in any WriteRow or only in Finish.
    std::FILE* file = std::fopen("/dev/full", "wb");
    if (file == nullptr) GTEST_SKIP() << "no /dev/full";
    ImageHeader header;
    header.width = 500;
    header.height = 500;
    header.channels = 3;
    const Bytes pixels = FormulaPixels(500, 500, 3);
    OpenedEncoder opened = OpenEncoder(FileFormat::Png, file, header, EncodeOptions());
    Message error = opened.error;
    RowEncoder* encoder = opened.encoder.get();
    bool ok = encoder != nullptr;
    // Stops at the first failure, so that `error` still holds its message. The step of 1500 is 500
    // pixels of 3 bytes.
    for (int y = 0; ok && y < 500; ++y) ok = encoder->WriteRow(pixels.data() + y * 1500, error);
    if (ok) ok = encoder->Finish(error);
    EXPECT_FALSE(ok);
    EXPECT_NE(English(error).find(std::strerror(ENOSPC)), std::string::npos) << error;
    std::fclose(file);
}
#endif

TEST(PngEncoder, RowsBeyondTheHeightAndEarlyFinishAreErrors) {
    ImageHeader header;
    header.width = 4;
    header.height = 2;
    header.channels = 2;
    const Bytes row(8, 1);
    std::FILE* file = OpenTemporaryFile();
    Message error;
    auto early = OpenEncoder(FileFormat::Png, file, header, EncodeOptions()).encoder;
    ASSERT_NE(early, nullptr);
    ASSERT_TRUE(early->WriteRow(row.data(), error));
    EXPECT_FALSE(early->Finish(error));
    // Finishing with one row of two missing must fail and say how many were written, instead of
    // leaving a short file that looks complete.
    EXPECT_NE(English(error).find("1 of 2 rows"), std::string::npos) << error;
    std::rewind(file);
    auto extra = OpenEncoder(FileFormat::Png, file, header, EncodeOptions()).encoder;
    ASSERT_TRUE(extra->WriteRow(row.data(), error));
    ASSERT_TRUE(extra->WriteRow(row.data(), error));
    EXPECT_FALSE(extra->WriteRow(row.data(), error));
    // The refused third row does no harm: the two valid rows still make a complete file.
    EXPECT_TRUE(extra->Finish(error)) << error;
    std::fclose(file);
}

}  // namespace

namespace {

// The native and the Windows builds use the same libpng and zlib releases
// and must write the same bytes; these sums pin them (they change only with
// a new library release or a change to the encoder's settings).
TEST(PngEncoder, BytesArePinnedAcrossBuilds) {
    ImageHeader header;
    header.width = 97;
    header.height = 61;
    header.channels = 4;
    header.meta.icc = IccProfile("RGB ");
    header.meta.exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    header.meta.density = {DensityUnit::PerInch, 300, 300};
    header.meta.text = {{"Comment", std::string(1500, 'c')}, {"Title", "pinned"}};
    Bytes pixels(size_t(97) * 61 * 4);
    // A fixed seed and unsigned 32-bit arithmetic, which wraps in the same way everywhere, give
    // every build the same pixels. Any change to the noise changes all the sums below.
    uint32_t noise = 12345;
    for (size_t i = 0; i < pixels.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        // i / 4 is the pixel and % 97 its column, so the ramp runs from 0 to 192. The top four
        // bits of the noise add 0 to 15, at most 207 in all, so no value wraps.
        pixels[i] = uint8_t(i / 4 % 97 * 2 + (noise >> 28));  // a ramp with noise, like a photo
    }
    struct Pin {
        int compression;
        uint32_t crc;
        size_t size;
    };
    const Pin pins[] = {{-1, 0x3fde36d5, 14246}, {9, 0xece9f6dd, 14248}, {0, 0x2b926e2a, 24473}};
    for (const Pin& pin : pins) {
        EncodeOptions options;
        options.pngCompression = pin.compression;
        const Bytes png = Encode(header, pixels, options);
        // The sum covers the whole file with its metadata chunks, so it also changes if their
        // order, compression or content does. The size, checked separately, shows whether the
        // length moved as well.
        const uint32_t crc = uint32_t(crc32(0, png.data(), uInt(png.size())));
        EXPECT_EQ(crc, pin.crc) << "compression " << pin.compression;
        EXPECT_EQ(png.size(), pin.size) << "compression " << pin.compression;
    }
}

}  // namespace
