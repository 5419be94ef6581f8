// PNG's image data deflated in blocks on several threads: the row filters
// against libpng's own writer, the blocks as independent deflate runs that
// join into one zlib stream, the same bytes for any thread count, the size
// against one zlib stream, and encoders abandoned or failing mid-image.
#include "imageio/image_codec.h"
#include "job/message.h"
#include "imageio/png_deflate.h"
#include "png_pictures.h"
#include "tests/support/files.h"
#include "threads/threads.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Helpers -----------------------------------------------------------

uint32_t Read32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

Bytes EncodePng(const ImageHeader& header, const Bytes& pixels, const EncodeOptions& options) {
    std::FILE* file = OpenTemporaryFile();
    if (file == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    std::string error;
    const bool ok = EncodePngTo(file, header, pixels, options, error);
    EXPECT_TRUE(ok) << error;
    Bytes out(ok ? size_t(std::ftell(file)) : 0);
    std::rewind(file);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), file), out.size());
    std::fclose(file);
    return out;
}

struct ChunkInfo {
    std::string type;
    Bytes data;
};

std::vector<ChunkInfo> Chunks(const Bytes& png) {
    std::vector<ChunkInfo> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = Read32(png, at);
        if (at + 12 + length > png.size()) break;
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

// The IDAT chunks' data joined: the zlib stream.
Bytes ImageData(const Bytes& png) {
    Bytes stream;
    for (const ChunkInfo& chunk : Chunks(png)) {
        if (chunk.type == "IDAT") stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    }
    return stream;
}

// Inflates a whole zlib stream (header and Adler-32 checked by zlib);
// empty when it is damaged or has bytes after its end.
Bytes Inflate(const Bytes& stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    Bytes out;
    Bytes buffer(1 << 16);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = buffer.data();
        z.avail_out = uInt(buffer.size());
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    }
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole ? out : Bytes();
}

// A raw deflate run primed with `dictionary`, inflated on its own.
Bytes InflateRaw(const uint8_t* data, size_t size, const uint8_t* dictionary, size_t dictionaryBytes) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return {};
    if (dictionaryBytes > 0 && inflateSetDictionary(&z, dictionary, uInt(dictionaryBytes)) != Z_OK) {
        inflateEnd(&z);
        return {};
    }
    Bytes out;
    Bytes buffer(1 << 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    for (;;) {
        z.next_out = buffer.data();
        z.avail_out = uInt(buffer.size());
        const int result = inflate(&z, Z_SYNC_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        if (result == Z_STREAM_END || (z.avail_in == 0 && z.avail_out != 0)) break;
        if (result != Z_OK) {
            out.clear();
            break;
        }
    }
    inflateEnd(&z);
    return out;
}

// The filtered image as FilterPngRow makes it, row after row.
Bytes FilterImage(const Bytes& pixels, int width, int height, int channels, unsigned filters) {
    const size_t rowBytes = size_t(width) * channels;
    const Bytes zeros(rowBytes, 0);
    Bytes out(size_t(height) * (rowBytes + 1));
    for (int y = 0; y < height; ++y) {
        const uint8_t* above = y == 0 ? zeros.data() : pixels.data() + (y - 1) * rowBytes;
        FilterPngRow(pixels.data() + y * rowBytes, above, rowBytes, channels, filters, out.data() + y * (rowBytes + 1));
    }
    return out;
}

// ---- Row filters -------------------------------------------------------

TEST(PngRowFilter, LeastSumOfSignedBytesLowestTypeOnATie) {
    const unsigned kAll = PngRowFilters(10, 10, true);
    struct FilterCase {
        const char* name;
        Bytes row, above;
        int bytesPerPixel;
        unsigned filters;
        Bytes expected;  // filter type, then the filtered bytes
    };
    const FilterCase cases[] = {
        // A ramp: Sub leaves 10s (sum 40); Paeth predicts the left here too
        // and ties, so the lower type wins.
        {"ramp", {10, 20, 30, 40}, {0, 0, 0, 0}, 1, kAll, {1, 10, 10, 10, 10}},
        // The row above repeated: Up gives zeros; Paeth ties again.
        {"repeat", {10, 20, 30, 40}, {10, 20, 30, 40}, 1, kAll, {2, 0, 0, 0, 0}},
        // Bytes of 128 and up count as negative: 254 costs 2, so None (sum 8)
        // beats Sub (2, 252, 4, 4: sum 14); unsigned sums would say Sub.
        {"signed", {2, 254, 2, 254}, {0, 0, 0, 0}, 1, kPngFilterNone | kPngFilterSub, {0, 2, 254, 2, 254}},
        // Average: x - floor((left + above) / 2), wrapping.
        {"average", {100, 100, 3, 3}, {100, 100, 5, 200}, 2, kPngFilterAverage,
         {3, 50, 50, uint8_t(3 - 52), uint8_t(3 - 150)}},
        // Paeth predicts the neighbour nearest left + above - upper left:
        // above (no left yet), then left, then upper left.
        {"paeth", {5, 10, 7}, {6, 6, 2}, 1, kPngFilterPaeth, {4, uint8_t(5 - 6), 10 - 5, 7 - 6}},
        // None alone: the row as it is, even where Sub would do better.
        {"none only", {10, 20, 30, 40}, {0, 0, 0, 0}, 1, kPngFilterNone, {0, 10, 20, 30, 40}},
        // The pixel to the left is bytesPerPixel back.
        {"rgb", {10, 20, 30, 11, 22, 33}, {0, 0, 0, 0, 0, 0}, 3, kAll, {1, 10, 20, 30, 1, 2, 3}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.row.size() + 1, 0xee);
        FilterPngRow(c.row.data(), c.above.data(), c.row.size(), c.bytesPerPixel, c.filters, out.data());
        EXPECT_EQ(out, c.expected);
    }
}

TEST(PngRowFilter, SetsTriedAtEachSize) {
    const unsigned kAll = kPngFilterNone | kPngFilterSub | kPngFilterUp | kPngFilterAverage | kPngFilterPaeth;
    struct SetCase {
        int width, height;
        bool adaptive;
        unsigned expected;
    };
    const SetCase cases[] = {
        {5, 5, true, kAll},
        {5, 5, false, kPngFilterNone},
        {5, 1, true, kPngFilterNone | kPngFilterSub},  // no row above
        {1, 5, true, kPngFilterNone | kPngFilterUp},   // no pixel to the left
        {1, 1, true, kPngFilterNone},
    };
    for (const SetCase& c : cases) {
        EXPECT_EQ(PngRowFilters(c.width, c.height, c.adaptive), c.expected) << c.width << "x" << c.height;
    }
}

// A PNG that fits one block is deflated as libpng would deflate it alone,
// so its image data must be libpng's byte for byte: the filter choice and
// the zlib settings are the same. (libpng writes a smaller window size into
// the header of a small image; the deflate data is the same.)
struct LibpngImage {
    Bytes png;
    bool ok = false;
};
void AppendToBytes(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
void NoFlush(png_structp) {}

bool LibpngWrite(const Bytes& pixels, int width, int height, int channels, int level, int strategy, int filters,
                 Bytes* out) {
    static const int kTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                  PNG_COLOR_TYPE_RGB_ALPHA};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendToBytes, NoFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, kTypes[channels], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_compression_strategy(png, strategy);
    png_set_compression_mem_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + size_t(y) * width * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

TEST(PngRowFilter, OneBlockImagesAreLibpngsOwnImageData) {
    struct SizeCase {
        int width, height, channels;
    };
    const SizeCase sizes[] = {{1, 1, 3}, {1, 40, 1}, {40, 1, 2}, {97, 61, 4}, {200, 150, 3}, {33, 300, 1}};
    struct Setting {
        int compression;  // the encoder's option
        int level, strategy;
    };
    const Setting settings[] = {{-1, 6, Z_RLE}, {9, 9, Z_FILTERED}, {3, 3, Z_FILTERED}};
    for (const SizeCase& size : sizes) {
        for (const Setting& setting : settings) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + "x" +
                         std::to_string(size.channels) + " compression " + std::to_string(setting.compression));
            ASSERT_EQ(PngBlockRows(size.width, size.channels) >= size.height, true);
            const Bytes pixels = PhotoPixels(size.width, size.height, size.channels);
            EncodeOptions options;
            options.pngCompression = setting.compression;
            options.threads = 4;
            const Bytes ours = ImageData(EncodePng(PictureHeader(size.width, size.height, size.channels), pixels, options));
            Bytes theirs;
            ASSERT_TRUE(LibpngWrite(pixels, size.width, size.height, size.channels, setting.level, setting.strategy,
                                    PNG_ALL_FILTERS, &theirs));
            const Bytes reference = ImageData(theirs);
            ASSERT_GT(ours.size(), 6u);
            ASSERT_EQ(ours.size(), reference.size());
            EXPECT_TRUE(std::equal(ours.begin() + 2, ours.end(), reference.begin() + 2));
            EXPECT_EQ(ours[0] & 0x0f, reference[0] & 0x0f);  // deflate
            EXPECT_EQ(ours[1] >> 6, reference[1] >> 6);      // the level's flags
        }
    }
}

// ---- Blocks ------------------------------------------------------------

TEST(PngDeflate, BlocksAreWholeRowsOfAbout128KiB) {
    struct RowsCase {
        int width, channels;
        int32_t rows;
    };
    const RowsCase cases[] = {
        {1, 1, 65536},      // 2 bytes a filtered row
        {1000, 3, 43},      // 3001 bytes: 43 fit in 128 KiB
        {43690, 1, 2},      // 43691 bytes: 2 fit
        {131071, 1, 1},     // exactly 128 KiB
        {70000, 4, 1},      // a row over 128 KiB is a block alone
    };
    for (const RowsCase& c : cases) {
        const int32_t rows = PngBlockRows(c.width, c.channels);
        EXPECT_EQ(rows, c.rows) << c.width << " x " << c.channels;
        const size_t filteredRow = size_t(c.width) * c.channels + 1;
        EXPECT_LE(size_t(rows) * filteredRow, std::max(kPngBlockBytes, filteredRow));
        EXPECT_GT(size_t(rows + 1) * filteredRow, kPngBlockBytes);
    }
}

struct Captured {
    std::vector<Bytes> calls;
};
bool Capture(void* context, const uint8_t* data, size_t size) {
    static_cast<Captured*>(context)->calls.emplace_back(data, data + size);
    return true;
}

// Each block is a deflate run of its own: it inflates alone, given only the
// 32 KiB of filtered data before it, to exactly its rows filtered; all but
// the last end on a sync flush; the whole joins into one zlib stream.
TEST(PngDeflate, BlocksAreIndependentRunsJoinedIntoOneStream) {
    const int width = 900, height = 250, channels = 3;  // 2701-byte rows, 48 a block: 6 blocks
    const Bytes pixels = PhotoPixels(width, height, channels);
    const int32_t blockRows = PngBlockRows(width, channels);
    const int64_t blocks = (height + blockRows - 1) / blockRows;
    ASSERT_EQ(blocks, 6);
    const unsigned filters = PngRowFilters(width, height, true);
    const Bytes filtered = FilterImage(pixels, width, height, channels, filters);
    const size_t rowBytes = size_t(width) * channels;
    for (const int threads : {1, 3, 16}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        PngDeflateSettings settings;
        settings.threads = threads;
        Captured out;
        Message error;
        {
            PngDeflater deflater;
            ASSERT_TRUE(deflater.Start(width, height, channels, settings, Capture, &out, error)) << error;
            EXPECT_EQ(deflater.Workers(), threads == 1 ? 0 : int(std::min<int64_t>(threads, blocks)));
            for (int y = 0; y < height; ++y) ASSERT_TRUE(deflater.AddRow(pixels.data() + y * rowBytes, error)) << error;
            ASSERT_TRUE(deflater.Finish(error)) << error;
        }
        // Header, one call a block, the Adler-32.
        ASSERT_EQ(out.calls.size(), size_t(blocks) + 2);
        EXPECT_EQ(out.calls.front().size(), 2u);
        EXPECT_EQ(out.calls.back().size(), 4u);
        const uLong adler = adler32_z(1, filtered.data(), filtered.size());
        EXPECT_EQ(Read32(out.calls.back(), 0), uint32_t(adler));
        Bytes stream;
        for (const Bytes& call : out.calls) stream.insert(stream.end(), call.begin(), call.end());
        EXPECT_EQ(Inflate(stream), filtered);
        for (int64_t b = 0; b < blocks; ++b) {
            SCOPED_TRACE("block " + std::to_string(b));
            const Bytes& run = out.calls[size_t(b) + 1];
            if (b + 1 < blocks) {
                ASSERT_GE(run.size(), 4u);
                EXPECT_EQ(Bytes(run.end() - 4, run.end()), (Bytes{0, 0, 0xff, 0xff}));
            }
            const size_t begin = size_t(b) * blockRows * (rowBytes + 1);
            const size_t end = std::min(filtered.size(), begin + size_t(blockRows) * (rowBytes + 1));
            const size_t window = std::min<size_t>(begin, 32u << 10);
            const Bytes alone = InflateRaw(run.data(), run.size(), filtered.data() + begin - window, window);
            EXPECT_TRUE(alone == Bytes(filtered.begin() + begin, filtered.begin() + end));
        }
    }
}

// An output that refuses its n-th call (0: the header).
struct Refusing {
    int refuseAt = 0;
    int calls = 0;
};
bool Refuse(void* context, const uint8_t*, size_t) {
    auto* refusing = static_cast<Refusing*>(context);
    return refusing->calls++ != refusing->refuseAt;
}

// A failure is latched: the call that meets it and every later one return
// false with the same message, and the workers still stop cleanly.
TEST(PngDeflate, FailuresAreLatched) {
    const int width = 900, height = 250, channels = 3;  // 6 blocks: 8 output calls
    const Bytes pixels = PhotoPixels(width, height, channels);
    const size_t rowBytes = size_t(width) * channels;
    struct FailCase {
        const char* name;
        int threads, refuseAt, level;
        bool output;  // whether the output is to blame
    };
    const FailCase cases[] = {
        {"header refused", 4, 0, 6, true},     {"first block refused", 1, 1, 6, true},
        {"a middle block, threads", 4, 3, 6, true}, {"the trailer refused", 3, 7, 6, true},
        {"a level zlib refuses", 4, -1, 42, false}, {"no threads, bad level", 1, -1, 42, false},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        PngDeflater deflater;
        PngDeflateSettings settings;
        settings.threads = c.threads;
        settings.level = c.level;
        Refusing refusing;
        refusing.refuseAt = c.refuseAt;
        Message error;
        bool ok = deflater.Start(width, height, channels, settings, Refuse, &refusing, error);
        for (int y = 0; ok && y < height; ++y) ok = deflater.AddRow(pixels.data() + y * rowBytes, error);
        if (ok) ok = deflater.Finish(error);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(deflater.OutputFailed(), c.output);
        Message again;
        EXPECT_FALSE(deflater.AddRow(pixels.data(), again));
        EXPECT_EQ(again, error);
        EXPECT_FALSE(deflater.Finish(again));
        EXPECT_EQ(again, error);
        if (c.output) {
            EXPECT_EQ(refusing.calls, c.refuseAt + 1);  // nothing offered after the refusal
            EXPECT_EQ(error.id, "codec-data-unwritten") << error;
        } else {
            EXPECT_EQ(error.id, "png-deflate-settings") << error;
        }
    }
}

// ---- The encoder on several threads ------------------------------------

struct Picture {
    const char* name;
    int width, height, channels, compression;
};

const Picture kPictures[] = {
    {"1x1 grey", 1, 1, 1, -1},
    {"1x1 grey+alpha", 1, 1, 2, -1},
    {"1x1 rgb", 1, 1, 3, -1},
    {"1x1 rgba", 1, 1, 4, 9},
    {"blocks and a part", 1000, 200, 3, -1},  // 43 rows a block: 4 blocks and 28 rows
    {"grey over blocks", 900, 500, 1, 6},
    {"tall narrow", 3, 100000, 2, -1},        // 18724 rows a block
    {"wide", 70000, 3, 4, -1},                // one row a block
    {"stored", 700, 300, 3, 0},
    {"level 9", 500, 400, 4, 9},
};

TEST(PngEncoderThreads, SameBytesForAnyThreadCountAndReadBack) {
    const int counts[] = {1, 2, 7, ProcessorCount()};
    for (const Picture& picture : kPictures) {
        SCOPED_TRACE(picture.name);
        const Bytes pixels = PhotoPixels(picture.width, picture.height, picture.channels);
        const ImageHeader header = PictureHeader(picture.width, picture.height, picture.channels);
        Bytes first;
        for (const int threads : counts) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            EncodeOptions options;
            options.pngCompression = picture.compression;
            options.threads = threads;
            const Bytes png = EncodePng(header, pixels, options);
            ASSERT_FALSE(png.empty());
            if (first.empty()) first = png;
            EXPECT_TRUE(png == first) << "differs from one thread's bytes";
            int width = 0, height = 0;
            Bytes back;
            ASSERT_TRUE(DecodeWithLibpng(png, picture.channels, width, height, back));
            EXPECT_EQ(width, picture.width);
            EXPECT_EQ(height, picture.height);
            EXPECT_TRUE(back == pixels) << "pixels differ";
        }
        // The chunks: IDATs of 64 KiB but the last, in one run, then IEND.
        const std::vector<ChunkInfo> chunks = Chunks(first);
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_TRUE(chunks.back().data.empty());
        size_t idat = 0;
        while (idat < chunks.size() && chunks[idat].type != "IDAT") ++idat;
        for (size_t i = idat; i + 1 < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].type, "IDAT");
            if (i + 2 < chunks.size()) {
                EXPECT_EQ(chunks[i].data.size(), 64u << 10);
            }
        }
        // Stored: every row unfiltered.
        if (picture.compression == 0) {
            const Bytes data = Inflate(ImageData(first));
            const size_t filteredRow = size_t(picture.width) * picture.channels + 1;
            ASSERT_EQ(data.size(), filteredRow * picture.height);
            for (int y = 0; y < picture.height; ++y) ASSERT_EQ(data[y * filteredRow], 0) << "row " << y;
        }
    }
}

// One zlib stream over the filtered data, as a single deflate run makes it.
size_t OneStreamSize(const Bytes& filtered, int level, int strategy) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy) != Z_OK) return 0;
    Bytes out(deflateBound(&z, uLong(filtered.size())));
    z.next_in = const_cast<Bytef*>(filtered.data());
    z.avail_in = uInt(filtered.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const bool ended = deflate(&z, Z_FINISH) == Z_STREAM_END;
    const size_t size = size_t(z.total_out);
    deflateEnd(&z);
    return ended ? size : 0;
}

// The blocks cost little: the image data stays within 1 % of one zlib
// stream with the same settings over the same filtered rows.
TEST(PngEncoderThreads, SizeWithinOnePercentOfOneStream) {
    const int width = 1200, height = 900, channels = 3;  // 25 blocks
    const Bytes pixels = PhotoPixels(width, height, channels);
    struct Setting {
        int compression, level, strategy;
    };
    const Setting settings[] = {{-1, 6, Z_RLE}, {6, 6, Z_FILTERED}, {9, 9, Z_FILTERED}, {1, 1, Z_FILTERED}};
    for (const Setting& setting : settings) {
        SCOPED_TRACE("compression " + std::to_string(setting.compression));
        EncodeOptions options;
        options.pngCompression = setting.compression;
        options.threads = 4;
        const Bytes stream = ImageData(EncodePng(PictureHeader(width, height, channels), pixels, options));
        const Bytes filtered = Inflate(stream);
        ASSERT_EQ(filtered.size(), size_t(height) * (width * channels + 1));
        const size_t single = OneStreamSize(filtered, setting.level, setting.strategy);
        ASSERT_GT(single, 0u);
        EXPECT_LE(double(stream.size()), double(single) * 1.01) << stream.size() << " against " << single;
        EXPECT_LT(double(stream.size()), double(filtered.size()) * 0.9);  // it did compress
    }
}

// Each block is primed with the data before it, so a match may reach back
// into the block before: noise rows repeating every 6 rows (18 KiB) cost
// one period of literals in all, not one a block.
TEST(PngEncoderThreads, MatchesReachIntoTheBlockBefore) {
    const int width = 1000, height = 600, channels = 3, period = 6;  // 14 blocks
    Bytes pixels = PhotoPixels(width, period, channels);
    uint32_t noise = 99991;
    for (uint8_t& sample : pixels) {
        noise = noise * 1103515245u + 12345u;
        sample = uint8_t(noise >> 23);
    }
    while (pixels.size() < size_t(width) * height * channels) {
        pixels.insert(pixels.end(), pixels.begin(), pixels.begin() + size_t(width) * period * channels);
    }
    pixels.resize(size_t(width) * height * channels);
    EncodeOptions options;
    options.pngCompression = 9;
    options.threads = 3;
    const Bytes stream = ImageData(EncodePng(PictureHeader(width, height, channels), pixels, options));
    const Bytes filtered = Inflate(stream);
    const size_t single = OneStreamSize(filtered, 9, Z_FILTERED);
    ASSERT_GT(single, 0u);
    const size_t blocks = size_t((height + PngBlockRows(width, channels) - 1) / PngBlockRows(width, channels));
    ASSERT_GT(blocks, 10u);
    const size_t period_bytes = size_t(width) * channels * period;
    EXPECT_LT(stream.size(), single + blocks * 1024) << "single stream " << single << ", one period " << period_bytes;
}

// A PNG encoder of the default settings on `threads` threads, writing to `file`.
std::unique_ptr<RowEncoder> OpenThreadedEncoder(std::FILE* file, int width, int height, int channels,
                                                int threads, Message& error) {
    EncodeOptions options;
    options.threads = threads;
    OpenedEncoder opened = OpenEncoder(FileFormat::Png, file, PictureHeader(width, height, channels), options);
    error = opened.error;
    return std::move(opened.encoder);
}

// Memory does not grow with the height: only a few blocks a thread are in
// flight, so the file grows while the rows come in, not at Finish.
TEST(PngEncoderThreads, OutputFlowsWhileRowsComeIn) {
    const int width = 1000, height = 3000, channels = 3;  // 43 rows a block: 70 blocks
    const Bytes pixels = PhotoPixels(width, height, channels);
    const size_t rowBytes = size_t(width) * channels;
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::FILE* file = OpenTemporaryFile();
        ASSERT_NE(file, nullptr);
        Message error;
        auto encoder = OpenThreadedEncoder(file, width, height, channels, threads, error);
        ASSERT_NE(encoder, nullptr) << error;
        const int part = height * 2 / 3;
        for (int y = 0; y < part; ++y) ASSERT_TRUE(encoder->WriteRow(pixels.data() + y * rowBytes, error)) << error;
        const long during = std::ftell(file);
        for (int y = part; y < height; ++y) ASSERT_TRUE(encoder->WriteRow(pixels.data() + y * rowBytes, error)) << error;
        ASSERT_TRUE(encoder->Finish(error)) << error;
        const long whole = std::ftell(file);
        // At two thirds of the rows at most 2 x threads + 1 of the 70 blocks
        // are held back: well over a third of the file is out.
        EXPECT_GT(double(during), double(whole) * 0.4) << during << " of " << whole;
        std::fclose(file);
    }
}

// The tool drops an encoder when something else failed: its workers must
// stop and be joined whatever state they are in.
TEST(PngEncoderThreads, AbandonedEncodersJoinTheirWorkers) {
    const int width = 800, height = 600, channels = 4;
    const Bytes pixels = PhotoPixels(width, height, channels);
    const size_t rowBytes = size_t(width) * channels;
    for (const int rows : {0, 1, 40, 41, 300, 599, 600}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        std::FILE* file = OpenTemporaryFile();
        ASSERT_NE(file, nullptr);
        Message error;
        auto encoder = OpenThreadedEncoder(file, width, height, channels, 8, error);
        ASSERT_NE(encoder, nullptr) << error;
        for (int y = 0; y < rows; ++y) ASSERT_TRUE(encoder->WriteRow(pixels.data() + y * rowBytes, error)) << error;
        encoder.reset();
        // Nothing claims to be a whole file.
        const long size = std::ftell(file);
        Bytes written(size_t(size > 0 ? size : 0));
        std::rewind(file);
        ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
        for (const ChunkInfo& chunk : Chunks(written)) EXPECT_NE(chunk.type, "IEND");
        std::fclose(file);
    }
}

#ifndef _WIN32
// A full device: the failure comes back with the system's reason, on any
// number of threads, and later calls keep failing.
TEST(PngEncoderThreads, WriteFailureSaysWhy) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::FILE* file = std::fopen("/dev/full", "wb");
        if (file == nullptr) GTEST_SKIP() << "no /dev/full";
        const int width = 700, height = 700, channels = 3;
        const Bytes pixels = PhotoPixels(width, height, channels);
        Message error;
        auto encoder = OpenThreadedEncoder(file, width, height, channels, threads, error);
        ASSERT_NE(encoder, nullptr) << error;
        bool ok = true;
        for (int y = 0; ok && y < height; ++y) ok = encoder->WriteRow(pixels.data() + y * width * channels, error);
        if (ok) ok = encoder->Finish(error);
        EXPECT_FALSE(ok);
        EXPECT_NE(Render(error, Language::English).find(std::strerror(ENOSPC)), std::string::npos) << error;
        Message again;
        EXPECT_FALSE(encoder->Finish(again));
        EXPECT_FALSE(again.empty());
        encoder.reset();
        std::fclose(file);
    }
}
#endif

}  // namespace
