// The BMP decoder against files written by ImageMagick and packed by
// files/bmp/make_fixtures.py, against hostile headers and RLE data built
// here byte by byte, and the encoder's files checked field by field and read
// back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/codec_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The path prefix is the LM_BMP_FIXTURES macro, which must be a string. Callers add the ending
// themselves: .bmp for the file to decode, .expect for its raw samples, .icc for a profile.
std::string Fixture(const std::string& name) { return std::string(LM_BMP_FIXTURES) + "/" + name; }

// A file in the temporary folder, open for reading and writing, removed at the end.
class TempFile {
public:
    // The name joins a random number drawn once per process with a counter that rises for each
    // object, so neither two programs nor two files of one program meet in the folder. If the file
    // cannot be created, file_ stays null and get() returns null.
    explicit TempFile(const Bytes& bytes = {}) {
        static int counter = 0;
        static const unsigned run = std::random_device{}();  // test programs run side by side
        path_ = (std::filesystem::temp_directory_path() /
                 ("lm_bmp_test_" + std::to_string(run) + "_" + std::to_string(counter++) + ".bmp"))
                    .string();
        // Binary mode matters on Windows, where text mode would turn each 0x0A byte into two
        // bytes. The "+" lets the same stream be written by an encoder and read by a decoder.
        file_ = std::fopen(path_.c_str(), "w+b");
        if (file_ != nullptr && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file_);
        // Back to byte 0, so a decoder given this stream starts at the signature. A stream open
        // for both directions also needs such a repositioning between writing and reading.
        if (file_ != nullptr) std::rewind(file_);
    }
    // The stream is closed before the removal, because Windows does not delete a file that is
    // still open this way.
    ~TempFile() {
        if (file_ != nullptr) std::fclose(file_);
        std::remove(path_.c_str());
    }
    std::FILE* get() const { return file_; }
    const std::string& path() const { return path_; }
    // Reads the file by its path and not through the stream, so bytes still waiting in the
    // stream's buffer have to be flushed out first. The stream must be open.
    Bytes Contents() const {
        std::fflush(file_);
        return ReadBytes(path_);
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// A decode by the checked BMP decoder: the whole image, or up to the first
// failure.
DecodedImage DecodeBytes(const Bytes& bytes, const DecodeLimits& limits = {}) {
    return DecodeImage(FileFormat::Bmp, bytes, limits);
}

// ---------- files from other writers ----------

struct FixtureCase {
    // The name carries no ending: the test adds .bmp for the input and .expect for the samples.
    // The expected file holds exactly width * height * channels bytes, top row first, so 7 x 5
    // with 3 channels is 105 bytes.
    const char* name;
    int width;
    int height;
    int channels;
    const char* notice;  // a notice the decoder must give, or ""
};

const FixtureCase kFixtures[] = {
    {"im_rgb24", 7, 5, 3, ""},            // BMP3 24 bits
    {"im_rle8", 7, 5, 3, ""},             // RLE8, 256-entry palette
    {"im_pal4", 7, 5, 3, ""},             // 4 bits uncompressed
    {"im_core", 7, 5, 3, ""},             // OS/2 1.x core header, 3-byte palette
    {"im_grey8", 7, 5, 1, ""},            // grey palette: stays grey
    {"im_rgba32", 7, 5, 4, ""},           // V5, bit fields with alpha
    {"im_rgb565", 7, 5, 3, ""},           // V5, 5-6-5
    {"py_core_pal4", 7, 5, 3, ""},
    {"py_os2_pal8", 7, 5, 3, ""},         // OS/2 2.x 64-byte header
    {"py_pal1", 7, 5, 3, ""},
    {"py_pal4_topdown_gap", 7, 5, 3, ""}, // top-down, pixels after a gap
    {"py_rgb24_topdown", 7, 5, 3, ""},
    {"py_rgb555", 7, 5, 3, ""},           // 16-bit BI_RGB, top bit set
    {"py_rgb565_fields", 7, 5, 3, ""},    // masks after a 40-byte header
    {"py_rgbx32", 7, 5, 3, ""},           // BI_RGB 32: the fourth byte is no alpha
    {"py_argb_v3", 7, 5, 4, ""},
    {"py_rgba_alphafields", 7, 5, 4, ""}, // BI_ALPHABITFIELDS, alpha in the low byte
    {"py_rgb10a2_v4", 7, 5, 4, "10-bit samples reduced to 8 bits"},
    {"py_alpha_zero_v5", 7, 5, 3, "alpha channel is 0 everywhere: read as opaque"},
    {"py_v5_icc", 7, 5, 3, ""},
    {"py_rle8", 7, 4, 3, ""},             // runs, odd absolute run, delta, unwritten pixels
    {"py_rle4", 7, 4, 3, ""},
};

// Takes one decoder through two rows, a restart, the whole picture, a second restart, and the
// whole picture once more with one row too many. The restarts are thus tried both from the middle
// of a picture and from its end.
TEST(BmpDecoder, FilesDecodeToTheirPicturesAndAgainAfterRestart) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.name);
        std::FILE* file = std::fopen(Fixture(std::string(c.name) + ".bmp").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        const Bytes expected = ReadBytes(Fixture(std::string(c.name) + ".expect"));
        // Stops the test on a wrong size, since the row comparison below forms iterators into this
        // buffer without checking that they stay inside it.
        ASSERT_EQ(expected.size(), size_t(c.width) * c.height * c.channels);

        OpenedDecoder opened = OpenDecoderOf(FileFormat::Bmp, file, {});
        const ImageHeader& header = opened.header;
        Message error = opened.error;
        // Only the decoder is moved out of `opened`; `header` still refers to the struct, which
        // therefore has to live as long as the checks on it.
        std::unique_ptr<RowDecoder> decoder = std::move(opened.decoder);
        ASSERT_TRUE(decoder) << error;
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.channels, c.channels);
        // BMP has to be reported as decoded row by row, not as a picture kept whole in memory.
        EXPECT_FALSE(header.wholeImageHeld);
        if (*c.notice != '\0') {
            EXPECT_TRUE(HasNotice(opened.notices, c.notice));
        }

        const size_t rowBytes = size_t(c.width) * c.channels;
        Bytes row(rowBytes);
        // Two rows, back to the start, then the whole picture.
        for (int pass = 0; pass < 2; ++pass) {
            const int rows = pass == 0 ? 2 : c.height;
            for (int y = 0; y < rows; ++y) {
                // A filler value before each read makes samples the decoder fails to write show up
                // as a mismatch. Without it, a row left untouched could pass on the values of the
                // row before.
                std::fill(row.begin(), row.end(), uint8_t{0xCD});
                ASSERT_TRUE(decoder->ReadRow(row.data(), error)) << "row " << y << ": " << error;
                ASSERT_EQ(Bytes(expected.begin() + y * rowBytes, expected.begin() + (y + 1) * rowBytes), row)
                    << "row " << y << " pass " << pass;
            }
            // This also runs after the full pass, which is what lets the loop after it read
            // c.height rows again before it asks for one too many.
            ASSERT_TRUE(decoder->Restart(error)) << error;
        }
        // Past the end after a full pass.
        for (int y = 0; y < c.height; ++y) ASSERT_TRUE(decoder->ReadRow(row.data(), error));
        EXPECT_FALSE(decoder->ReadRow(row.data(), error));
        EXPECT_NE(English(error).find("no row after the last"), std::string::npos) << error;
        std::fclose(file);
    }
}

// The two densities differ, so swapped axes would be noticed: 2835 pixels a metre is 72 an inch
// (72 / 0.0254 = 2834.6) and 5669 is 144 an inch.
TEST(BmpDecoder, V5ProfileAndDensityReachTheMetadata) {
    std::FILE* file = std::fopen(Fixture("py_v5_icc.bmp").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const OpenedDecoder opened = OpenDecoderOf(FileFormat::Bmp, file, {});
    const ImageHeader& header = opened.header;
    const std::vector<std::string>& notices = English(opened.notices);
    ASSERT_TRUE(opened.decoder) << opened.error;
    EXPECT_EQ(header.meta.icc, ReadBytes(Fixture("py_v5_icc.icc")));
    EXPECT_EQ(header.meta.density.unit, DensityUnit::PerMetre);
    EXPECT_EQ(header.meta.density.x, 2835u);
    EXPECT_EQ(header.meta.density.y, 5669u);
    EXPECT_TRUE(notices.empty());
    std::fclose(file);

    // A profile said to lie past the file's end is left out, with a notice.
    Bytes bytes = ReadBytes(Fixture("py_v5_icc.bmp"));
    // Byte 116 of the V5 header, after the 14-byte file header, is the profile's size. With 100000
    // there the profile no longer fits in the file, yet the picture itself is untouched and must
    // still decode completely.
    Put32LE(bytes, 14 + 116, 100000);
    DecodedImage d = DecodeBytes(bytes);
    ASSERT_TRUE(d.complete) << d.error;
    EXPECT_TRUE(d.header.meta.icc.empty());
    EXPECT_TRUE(HasNotice(d.notices, "ICC profile ignored"));
}

// Every cut of a file either fails with a reason or, where the cut only
// takes bytes no pixel needs, still gives the whole picture: never rows of
// made-up pixels.
TEST(BmpDecoder, EveryCutFailsWithAReasonOrGivesThePicture) {
    for (const char* name : {"im_rgb24", "py_rle8", "py_rle4", "im_rle8", "py_pal1", "py_rgb24_topdown",
                             "py_v5_icc", "im_rgba32", "py_core_pal4"}) {
        SCOPED_TRACE(name);
        const Bytes whole = ReadBytes(Fixture(std::string(name) + ".bmp"));
        const Bytes expected = ReadBytes(Fixture(std::string(name) + ".expect"));
        // Lengths run from 0 to one byte short of the file, so the empty file is included and the
        // whole file is not. An example of a harmless cut is one that removes just the
        // end-of-bitmap pair of RLE data whose rows are already filled.
        for (size_t length = 0; length < whole.size(); ++length) {
            const DecodedImage d = DecodeBytes(Bytes(whole.begin(), whole.begin() + length));
            if (d.complete) {
                // A complete decode is held to the same pixels as the uncut file, so a decoder
                // that filled missing rows with zeros would fail here.
                EXPECT_EQ(d.pixels, expected) << "cut at " << length;
            } else {
                EXPECT_FALSE(d.error.empty()) << "cut at " << length;
            }
        }
    }
    // Half a file: what the message names.
    const Bytes rgb = ReadBytes(Fixture("im_rgb24.bmp"));
    // Worked out: a row of 7 pixels at 24 bits is 21 bytes, stored as 24. The file is 54 + 5 * 24
    // = 174 bytes, and half of that is the 87 in the message.
    EXPECT_EQ(DecodeBytes(Bytes(rgb.begin(), rgb.begin() + rgb.size() / 2)).error,
              "BMP declares 7 x 5 but holds only 87 bytes");
    const Bytes rle = ReadBytes(Fixture("py_rle8.bmp"));
    // Rows in RLE messages count from 0 at the bottom, so row 2 of 4 is the third stored row.
    EXPECT_EQ(DecodeBytes(Bytes(rle.begin(), rle.end() - 6)).error,
              "truncated BMP: its RLE data stops in row 2 of 4, counted from the bottom");
}

// A file that loses its end after the header was read: the row that needs
// the missing bytes fails, the ones before it are right.
TEST(BmpDecoder, FileCutAfterOpenFailsAtTheRowThatNeedsIt) {
    // `keep` is the length the file is cut to once the decoder is open; `rowsBeforeError` is both
    // the number of rows that must still come out right and the number in the message.
    struct Case {
        const char* name;
        size_t keep;         // bytes left
        int rowsBeforeError;
    };
    // The row order decides the counts. Rows of 24 bytes follow a 54-byte header: top-down, three
    // stored rows are the first three delivered; bottom-up, the four that stay are the lower ones,
    // and the missing fifth is the first one asked for.
    const Case cases[] = {
        {"py_rgb24_topdown", 54 + 3 * 24, 3},  // rows 0..2 stay
        {"im_rgb24", 54 + 4 * 24, 0},          // bottom-up: the top row is gone first
        {"py_rle8", 102 + 20, 0},              // RLE: the top band needs the end of the data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(ReadBytes(Fixture(std::string(c.name) + ".bmp")));
        // Unbuffered, so that no byte read with the header is served again after the cut.
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
        const Bytes expected = ReadBytes(Fixture(std::string(c.name) + ".expect"));
        OpenedDecoder opened = OpenDecoderOf(FileFormat::Bmp, file.get(), {});
        const ImageHeader& header = opened.header;
        Message error = opened.error;
        std::unique_ptr<RowDecoder> decoder = std::move(opened.decoder);
        ASSERT_TRUE(decoder) << error;
        std::fflush(file.get());
        // The cut must come after the decoder has opened. Made earlier, it would be met by the
        // check of the file's length against the declared size, and no row would be asked for.
        std::filesystem::resize_file(file.path(), c.keep);
        const size_t rowBytes = size_t(header.width) * header.channels;
        Bytes row(rowBytes);
        for (int y = 0; y < c.rowsBeforeError; ++y) {
            ASSERT_TRUE(decoder->ReadRow(row.data(), error)) << error;
            EXPECT_EQ(Bytes(expected.begin() + y * rowBytes, expected.begin() + (y + 1) * rowBytes), row);
        }
        EXPECT_FALSE(decoder->ReadRow(row.data(), error));
        // The number is the count of rows already delivered: 3 for the top-down file, whose rows 0
        // to 2 were read, and 0 where the very first row fails.
        EXPECT_EQ(English(error), "truncated BMP after row " + std::to_string(c.rowsBeforeError));
    }
}

// ---------- hostile headers and data, built here ----------

// The header fields, palette and pixel bytes a hand-built BMP is written
// from; each case changes the ones it is about.
struct BmpFields {
    // Build writes the fields at their places in the 40-byte header and up to file byte 49, so the
    // size must be at least 36. The 12-byte core header has another layout and is made by
    // BuildCore.
    uint32_t headerSize = 40;
    int32_t width = 4;
    // Positive means bottom-up, the bottom row stored first; negative means top-down.
    int32_t height = 2;
    uint32_t planes = 1;
    uint32_t bits = 24;
    // The number as the file format defines it: 0 for plain pixels, 1 for RLE8, 2 for RLE4, 3 for
    // bit fields. The OS/2 header gives 3 another meaning, which one of the hostile cases uses.
    uint32_t compression = 0;
    // Written as it is and not derived from `palette`, so a case can let the two disagree. With 0
    // the decoder has to find the palette's length in another way, such as from the pixel offset.
    uint32_t colours = 0;
    // In the order red, green, blue, then alpha where there is one.
    std::vector<uint32_t> masks;  // in the header (size >= 52) or after it
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    Bytes pixels;                 // as stored; empty: enough zero rows
    int64_t pixelOffset = -1;     // -1: right after the palette
};

// Puts the file together in stored order: headers, masks, palette, pixels. The pixel offset and
// the file size are filled in as the lengths become known. The defaults give a row of (4 * 24 +
// 31) / 32 * 4 = 12 bytes and a file of 54 + 2 * 12 = 78 bytes.
Bytes Build(const BmpFields& s) {
    Bytes out(14 + s.headerSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32LE(out, 14, s.headerSize);
    Put32LE(out, 18, static_cast<uint32_t>(s.width));
    Put32LE(out, 22, static_cast<uint32_t>(s.height));
    Put16LE(out, 26, s.planes);
    Put16LE(out, 28, s.bits);
    Put32LE(out, 30, s.compression);
    Put32LE(out, 46, s.colours);
    for (size_t i = 0; i < s.masks.size(); ++i) {
        // From 52 bytes on the header has room for the masks at byte 54, which is 14 + 40. A
        // shorter header has none, so they are appended and push the palette and the pixels back
        // by 4 bytes each.
        if (s.headerSize >= 52) {
            Put32LE(out, 54 + 4 * i, s.masks[i]);
        } else {
            out.resize(out.size() + 4);
            Put32LE(out, out.size() - 4, s.masks[i]);
        }
    }
    // Entries are stored as blue, green, red and a zero byte, so 0x102030 becomes 30 20 10 00.
    for (uint32_t colour : s.palette) {
        out.push_back(static_cast<uint8_t>(colour));
        out.push_back(static_cast<uint8_t>(colour >> 8));
        out.push_back(static_cast<uint8_t>(colour >> 16));
        out.push_back(0);
    }
    // An offset chosen by the case changes only this field. The pixel bytes still follow the
    // palette, so an offset of 100000 points past the end of a small file and does not make the
    // file larger.
    const uint32_t offset = s.pixelOffset >= 0 ? static_cast<uint32_t>(s.pixelOffset)
                                               : static_cast<uint32_t>(out.size());
    Put32LE(out, 10, offset);
    Bytes pixels = s.pixels;
    if (pixels.empty() && s.width > 0 && s.height != 0) {
        const uint64_t stride = (uint64_t(s.width) * s.bits + 31) / 32 * 4;
        // The negation is done in 64 bits because a height of INT32_MIN has no positive
        // counterpart in 32; here it becomes 2147483648 rows.
        const uint64_t rows = s.height < 0 ? 0 - int64_t(s.height) : s.height;
        // Rows of zeros are added only for small pictures. A header that declares a huge one stays
        // without pixel bytes, which keeps the tests from allocating them; the 2.4 GB test relies
        // on this to get just its header.
        if (stride * rows < 4096) pixels.assign(stride * rows, 0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    // The file size comes last, after the pixels have been added. Cases that shorten the result
    // afterwards leave this field with the old length.
    Put32LE(out, 2, static_cast<uint32_t>(out.size()));
    return out;
}

// `bytes` is a function, so a case's file is built when its turn comes and not when the table is.
// `error` is compared for equality, so a change of wording in the decoder has to be made here too.
struct HostileCase {
    const char* what;
    std::function<Bytes()> bytes;
    const char* error;  // the whole message
    DecodeLimits limits = {};
};

// Makes an RLE8 picture from raw RLE bytes. Its palette entries are identical, 0x102030, so the
// decoded colour tells whether a pixel was written but not by which index. The palette's length
// and the declared count are kept equal.
BmpFields Rle8(Bytes data, int32_t width = 4, int32_t height = 2, uint32_t colours = 4) {
    BmpFields s;
    s.width = width;
    s.height = height;
    s.bits = 8;
    s.compression = 1;
    s.colours = colours;
    s.palette.assign(colours, 0x102030);
    s.pixels = std::move(data);
    return s;
}

// Turns a change to the default fields into a builder. The change is captured by value, so it
// outlives the temporary lambda it came from, and each call starts again from fresh fields.
template <typename F>
std::function<Bytes()> With(F change) {
    return [change] {
        BmpFields s;
        change(s);
        return Build(s);
    };
}

TEST(BmpDecoder, HostileFilesAreRefusedWithTheirReason) {
    // Both limits lie one below the default picture of 4 x 2: 7 against its 8 pixels, and 3
    // against its width of 4.
    DecodeLimits small;
    small.maxPixels = 7;
    DecodeLimits narrow;
    narrow.maxWidth = 3;
    // The RLE cases use 4 x 2 pictures. {5, 1} is a run of 5 in a row of 4; {2, 1, 0, 3, ...}
    // writes 2 pixels and then 3 more; {0, 2, 1, 3} moves up 3 rows where there are 2; two
    // end-of-line pairs lead to row 2, above the top row 1.
    const HostileCase cases[] = {
        {"66 bytes declaring 20000 x 30000",
         [] {
             BmpFields s;
             // The 12 bytes given here, after 54 bytes of headers, make the 66 in the message.
             // Left empty, the pixels would be missing altogether.
             s.width = 20000, s.height = 30000, s.pixels = Bytes(12, 0);
             return Build(s);
         },
         "BMP declares 20000 x 30000 but holds only 66 bytes"},
        {"empty", [] { return Bytes(); }, "empty file"},
        {"bad signature",
         [] {
             Bytes b = Build(BmpFields{});
             b[1] = 'X';
             return b;
         },
         "not a BMP file"},
        {"cut in the file header", [] { return Bytes{'B', 'M', 0, 0, 0}; }, "truncated BMP header"},
        {"cut in the info header",
         [] {
             Bytes b = Build(BmpFields{});
             // Leaves the file header and 16 of the info header's 40 bytes: the size field can
             // still be read, the fields it promises cannot.
             b.resize(30);
             return b;
         },
         "truncated BMP header"},
        {"unknown header size", With([](BmpFields& s) { s.headerSize = 41; }), "unknown BMP header size 41"},
        {"two planes", With([](BmpFields& s) { s.planes = 2; }), "BMP has 2 planes, not 1"},
        {"width 0", With([](BmpFields& s) { s.width = 0; }), "BMP width is 0"},
        {"negative width", With([](BmpFields& s) { s.width = -4; }), "BMP width -4 is negative"},
        {"height 0", With([](BmpFields& s) { s.height = 0; }), "BMP height 0 is out of range"},
        {"height INT32_MIN", With([](BmpFields& s) { s.height = INT32_MIN; }),
         "BMP height -2147483648 is out of range"},
        {"RLE8 at 4 bits", With([](BmpFields& s) { s.compression = 1, s.bits = 4; }),
         "BMP RLE8 needs 8 bits a pixel, not 4"},
        {"RLE4 at 8 bits", With([](BmpFields& s) { s.compression = 2, s.bits = 8; }),
         "BMP RLE4 needs 4 bits a pixel, not 8"},
        {"bit fields at 24 bits", With([](BmpFields& s) { s.compression = 3; }),
         "BMP bit fields need 16 or 32 bits a pixel, not 24"},
        {"2 bits", With([](BmpFields& s) { s.bits = 2; }), "BMP bit depth 2 is not supported"},
        {"embedded JPEG", With([](BmpFields& s) { s.compression = 4; }), "BMP with an embedded JPEG is not supported"},
        {"embedded PNG", With([](BmpFields& s) { s.compression = 5; }), "BMP with an embedded PNG is not supported"},
        {"CMYK", With([](BmpFields& s) { s.compression = 11; }), "BMP compression 11 is not supported"},
        {"OS/2 Huffman", With([](BmpFields& s) { s.headerSize = 64, s.compression = 3, s.bits = 1; }),
         "OS/2 BMP compression 3 is not supported"},
        {"top-down RLE", [] { BmpFields s = Rle8({0, 1}); s.height = -2; return Build(s); },
         "top-down BMP cannot be RLE-compressed"},
        {"overlapping masks",
         With([](BmpFields& s) { s.bits = 16, s.compression = 3, s.masks = {0xFF00, 0x0FF0, 0x000F}; }),
         "BMP red and green masks overlap"},
        {"mask with a hole",
         With([](BmpFields& s) { s.bits = 16, s.compression = 3, s.masks = {0xF0F0, 0x0F00, 0x000F}; }),
         "BMP red mask is not one run of bits within 16 bits"},
        {"mask wider than the pixel",
         With([](BmpFields& s) { s.bits = 16, s.compression = 3, s.masks = {0x1F0000, 0x07E0, 0x001F}; }),
         "BMP red mask is not one run of bits within 16 bits"},
        {"zero colour masks",
         With([](BmpFields& s) { s.bits = 32, s.compression = 3, s.masks = {0, 0, 0}; }),
         "BMP colour masks are all zero"},
        {"alpha mask overlapping blue",
         With([](BmpFields& s) {
             // 56 bytes is a header with room for exactly four masks, bytes 54 to 69 of the file.
             // Alpha repeats blue's 0xFF, so the colour masks agree with one another and the
             // overlap is with alpha.
             s.headerSize = 56, s.bits = 32, s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF};
         }),
         "BMP blue and alpha masks overlap"},
        {"masks missing after the header",
         [] {
             Bytes b = Build(BmpFields{});
             // Depth and compression are changed in the finished bytes, so Build has added no
             // masks. The cut then leaves 8 bytes after the header where three masks need 12.
             Put16LE(b, 28, 32);
             Put32LE(b, 30, 3);
             b.resize(14 + 40 + 8);
             return b;
         },
         "truncated BMP header: bit-field masks missing"},
        {"palette cut",
         [] {
             BmpFields s;
             s.bits = 8, s.colours = 10, s.palette.assign(10, 0);
             Bytes b = Build(s);
             // Keeps 20 of the palette's 40 bytes, five of its ten entries.
             b.resize(14 + 40 + 20);
             return b;
         },
         "BMP palette truncated"},
        {"palette into the pixels",
         With([](BmpFields& s) {
             // Offset 154 leaves 100 bytes between the headers and the pixels, while 256 entries
             // of 4 bytes need 1024.
             s.bits = 8, s.colours = 256, s.palette.assign(256, 0), s.pixelOffset = 14 + 40 + 100;
         }),
         "BMP palette of 256 colours runs into the pixel data at offset 154"},
        {"no room for a palette", With([](BmpFields& s) { s.bits = 4; }), "BMP of 4 bits a pixel has no palette"},
        {"index outside a palette the offset cut short",
         With([](BmpFields& s) { s.bits = 8, s.palette = {0x112233, 0x445566}, s.pixels = {0, 1, 2, 0, 0, 0, 0, 0}; }),
         "BMP pixel in row 1 uses palette index 2, outside its 2 colours"},
        {"header-less DIB cut in its palette",
         [] {
             BmpFields s;
             // With the count at 0, an 8-bit picture has 256 colours, or 1024 bytes. Once the file
             // header is gone there is no pixel offset that could mean a shorter palette, so the
             // 100 bytes that remain are a cut one.
             s.bits = 8, s.palette.assign(256, 0);
             Bytes b = Build(s);
             b.erase(b.begin(), b.begin() + 14);
             b.resize(40 + 100);
             return b;
         },
         "BMP palette truncated"},
        {"pixels inside the header", With([](BmpFields& s) { s.pixelOffset = 20; }),
         "BMP pixel data offset 20 lies inside its headers"},
        {"pixels past the file's end", With([](BmpFields& s) { s.pixelOffset = 100000; }),
         "BMP declares 4 x 2 but holds only 78 bytes"},
        {"palette index outside the palette",
         With([](BmpFields& s) {
             // A row of 4 one-bit pixels takes 4 bytes. The fifth byte therefore starts the second
             // stored row, the top one, and 0x40 sets its second pixel to index 1. Plain pixels
             // are reported by row from the top, RLE faults by row from the bottom.
             s.bits = 1, s.colours = 1, s.palette = {0xFFFFFF}, s.pixels = {0, 0, 0, 0, 0x40, 0, 0, 0};
         }),
         "BMP pixel in row 0 uses palette index 1, outside its 1 colours"},
        {"RLE run past the row", [] { return Build(Rle8({5, 1, 0, 1})); },
         "bad BMP RLE data in row 0 from the bottom: a run passes the end of the row"},
        {"RLE absolute run past the row", [] { return Build(Rle8({2, 1, 0, 3, 1, 2, 3, 0, 0, 1})); },
         "bad BMP RLE data in row 0 from the bottom: an absolute run passes the end of the row"},
        {"RLE delta past the image", [] { return Build(Rle8({0, 2, 1, 3, 0, 1})); },
         "bad BMP RLE data in row 0 from the bottom: a delta moves past the end of the image"},
        {"RLE pixels above the top row", [] { return Build(Rle8({0, 0, 0, 0, 1, 1, 0, 1})); },
         "bad BMP RLE data in row 2 from the bottom: pixels above the top row"},
        {"RLE index outside the palette", [] { return Build(Rle8({2, 3, 0, 1}, 4, 2, 2)); },
         "bad BMP RLE data in row 0 from the bottom: palette index 3 outside its 2 colours"},
        {"RLE4 second index outside the palette",
         [] {
             // An RLE4 run alternates between the two halves of its byte: 0x05 for 3 pixels gives
             // indices 0, 5, 0. The first is inside the palette, so the second half must be
             // checked as well.
             BmpFields s = Rle8({3, 0x05, 0, 1}, 4, 2, 2);
             s.bits = 4, s.compression = 2;
             return Build(s);
         },
         "bad BMP RLE data in row 0 from the bottom: palette index 5 outside its 2 colours"},
        {"RLE data ending in the image", [] { return Build(Rle8({4, 1, 0, 0, 2, 1})); },
         "truncated BMP: its RLE data stops in row 1 of 2, counted from the bottom"},
        {"RLE delta cut", [] { return Build(Rle8({0, 2, 1})); },
         "truncated BMP: its RLE data stops in row 0 of 2, counted from the bottom"},
        {"more pixels than allowed", With([](BmpFields&) {}), "BMP has 4 x 2 pixels, above the limit of 7", small},
        {"wider than allowed", With([](BmpFields&) {}), "BMP width 4 exceeds the limit 3", narrow},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedImage d = DecodeBytes(c.bytes(), c.limits);
        EXPECT_FALSE(d.complete);
        EXPECT_EQ(d.error, c.error);
    }
}

// The same refusals in Japanese: the numbers as they are, a channel's name
// and an RLE fault's own words in the language of the message around them.
TEST(BmpDecoder, RefusalsAreSaidInJapaneseToo) {
    // `id` names the refusal independently of any language; `japanese` is the whole text rendered
    // from the same failure.
    const struct {
        const char* what;
        std::function<Bytes()> bytes;
        const char* id;
        const char* japanese;
    } cases[] = {
        {"66 bytes declaring 20000 x 30000",
         [] {
             BmpFields s;
             s.width = 20000, s.height = 30000, s.pixels = Bytes(12, 0);
             return Build(s);
         },
         "bmp-too-short", "BMP は 20000 x 30000 と宣言していますが、66 バイトしかありません"},
        {"overlapping masks",
         With([](BmpFields& s) { s.bits = 16, s.compression = 3, s.masks = {0xFF00, 0x0FF0, 0x000F}; }),
         "bmp-masks-overlap", "BMP の赤と緑のマスクが重なっています"},
        {"RLE index outside the palette", [] { return Build(Rle8({2, 3, 0, 1}, 4, 2, 2)); }, "bmp-rle-bad",
         "BMP の RLE データが下から行 0 で壊れています: パレットの番号 3 が範囲（2 色）の外です"},
        {"RLE data ending in the image", [] { return Build(Rle8({4, 1, 0, 0, 2, 1})); }, "bmp-rle-truncated",
         "BMP が途中で切れています: RLE データが下から 2 行中 1 行目で止まっています"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedImage d = DecodeBytes(c.bytes());
        EXPECT_FALSE(d.complete);
        EXPECT_EQ(d.failure.id, c.id);
        // The failure is rendered after the decode has ended, so it has to carry its numbers and
        // inner reasons with it and not a finished English sentence.
        EXPECT_EQ(Render(d.failure, Language::Japanese), c.japanese);
    }
}

// An OS/2 1.x file: the 12-byte core header, 3-byte palette entries.
Bytes BuildCore(int width, int height, uint32_t bits, const std::vector<uint32_t>& palette, const Bytes& pixels) {
    // The core header is 12 bytes, so the palette starts at file byte 26. Width and height are
    // 16-bit fields here, and there is neither a compression field nor a colour count.
    Bytes out(14 + 12, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32LE(out, 14, 12);
    Put16LE(out, 18, static_cast<uint32_t>(width));
    Put16LE(out, 20, static_cast<uint32_t>(height));
    Put16LE(out, 22, 1);
    Put16LE(out, 24, bits);
    for (uint32_t colour : palette) {
        out.push_back(static_cast<uint8_t>(colour));
        out.push_back(static_cast<uint8_t>(colour >> 8));
        out.push_back(static_cast<uint8_t>(colour >> 16));
    }
    // With no colour count in this header, the offset is the one sign of a short palette: three
    // entries of 3 bytes put the pixels at 26 + 9 = 35, not at the 26 + 768 of a full 8-bit
    // palette.
    Put32LE(out, 10, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), pixels.begin(), pixels.end());
    Put32LE(out, 2, static_cast<uint32_t>(out.size()));
    return out;
}

// Drops the first 14 bytes, and with them the signature and the pixel offset, so what is left has
// to say by itself where its pixels begin. The input must have at least those 14 bytes.
Bytes WithoutFileHeader(Bytes bmp) {
    bmp.erase(bmp.begin(), bmp.begin() + 14);
    return bmp;
}

// Palettes shorter than 2^bits, and DIBs without the file header, decode to
// the pixels of the same image stored the usual way.
TEST(BmpDecoder, ShortPalettesAndHeaderlessDibsGiveTheirPictures) {
    const std::vector<uint32_t> three = {0x102030, 0xC08040, 0x00FF7F};
    // Four 8-bit indices fill a 4-byte row exactly. The 4-bit rows below hold theirs in 2 bytes
    // and need 2 more as padding.
    const Bytes indices8 = {0, 1, 2, 1, /* row 2 */ 2, 2, 0, 1};
    const Bytes indices4 = {0x01, 0x20, 0, 0, /* row 2 */ 0x22, 0x10, 0, 0};
    // Returns the fields and not the finished bytes, so that a case can still set the colour count
    // to 0 before it builds the file.
    auto listed = [&](uint32_t header, uint32_t bits, const Bytes& pixels) {
        BmpFields s;
        s.headerSize = header, s.bits = bits, s.colours = 3, s.palette = three, s.pixels = pixels;
        return s;
    };
    BmpFields rgba;
    rgba.headerSize = 124, rgba.bits = 32, rgba.compression = 3;
    // Alpha takes the high byte of each pixel. The values there, 4, 8 and so on, are not 0, so the
    // picture does not fall under the rule that reads an alpha of 0 everywhere as opaque.
    rgba.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    rgba.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    BmpFields fields565;
    fields565.bits = 16, fields565.compression = 3, fields565.masks = {0xF800, 0x07E0, 0x001F};
    // Pixels are stored low byte first: 00 F8 is 0xF800, pure red, followed by pure green, pure
    // blue and white. The second row holds mixed values.
    fields565.pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    BmpFields rgb24;
    rgb24.pixels = Bytes(24, 0);
    // 23 * 11 = 253 still fits in a byte, so the 24 samples all differ and a misplaced one is
    // noticed.
    for (size_t i = 0; i < rgb24.pixels.size(); ++i) rgb24.pixels[i] = static_cast<uint8_t>(i * 11);
    BmpFields full8 = listed(40, 8, indices8);
    // The count of 0 stands for the full 256 entries. The resize keeps the three colours the
    // indices use and fills the rest with grey.
    full8.colours = 0;
    full8.palette.resize(256, 0x808080);
    struct Case {
        const char* what;
        Bytes file;
        Bytes same;  // the same picture as a file the decoder read before
    };
    // Where the count is 0, the length follows from the offset: (66 - 54) / 4 = 3 entries after a
    // 40-byte header. The file to compare with has the same pixels and states its count of 3.
    const Case cases[] = {
        {"Windows 8-bit, 3 colours by the pixel offset",
         [&] { BmpFields s = listed(40, 8, indices8); s.colours = 0; return Build(s); }(), Build(listed(40, 8, indices8))},
        {"OS/2 2.x 4-bit, 3 colours by the pixel offset",
         [&] { BmpFields s = listed(64, 4, indices4); s.colours = 0; return Build(s); }(), Build(listed(64, 4, indices4))},
        {"OS/2 1.x 8-bit, 3 colours by the pixel offset", BuildCore(4, 2, 8, three, indices8),
         Build(listed(40, 8, indices8))},
        {"DIB, 24-bit", WithoutFileHeader(Build(rgb24)), Build(rgb24)},
        {"DIB, 8-bit, 3 colours listed", WithoutFileHeader(Build(listed(40, 8, indices8))),
         Build(listed(40, 8, indices8))},
        {"DIB, 8-bit, the whole palette", WithoutFileHeader(Build(full8)), Build(full8)},
        {"DIB, bit fields after the header", WithoutFileHeader(Build(fields565)), Build(fields565)},
        {"DIB, V5 with alpha", WithoutFileHeader(Build(rgba)), Build(rgba)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedImage reference = DecodeBytes(c.same);
        // The reference is checked first, so that a failure to read the usual form is not taken
        // for one of the short or header-less form.
        ASSERT_TRUE(reference.complete) << reference.error;
        const DecodedImage d = DecodeBytes(c.file);
        ASSERT_TRUE(d.complete) << d.error;
        EXPECT_EQ(d.header.channels, reference.header.channels);
        EXPECT_EQ(d.pixels, reference.pixels);
        // The sniffer and the decoder have to agree: what decodes as BMP here must also be
        // recognised as BMP, with or without its file header.
        EXPECT_EQ(SniffFormat(c.file.data(), c.file.size()), FileFormat::Bmp);
    }
    // The short palette's colours themselves: the bottom row (stored first)
    // is indices 0 1 2 1.
    const DecodedImage shortest = DecodeBytes(cases[0].file);
    ASSERT_EQ(shortest.pixels.size(), 4u * 2 * 3);
    // Decoded rows run from the top, so the bottom row starts after one row of 4 * 3 = 12 bytes.
    // The samples are red, green, blue, the reverse of the stored order.
    EXPECT_EQ(Bytes(shortest.pixels.begin() + 12, shortest.pixels.end()),
              (Bytes{0x10, 0x20, 0x30, 0xC0, 0x80, 0x40, 0x00, 0xFF, 0x7F, 0xC0, 0x80, 0x40}));
}

// What a header-less DIB is taken for, by its first 16 bytes: only a
// plausible info header; PNG and JPEG never.
TEST(BmpDecoder, HeaderlessDibIsSniffedOnlyWhenPlausible) {
    const Bytes dib = WithoutFileHeader(Build(BmpFields{}));
    // Offsets count from the start of the info header, 14 less than in a whole file: width at 4,
    // height at 8, planes at 12, depth at 14. The last two are 16-bit fields and need size 2, or
    // the write would run into the field behind them.
    auto changed = [&](size_t at, uint32_t value, int size) {
        Bytes b = dib;
        size == 2 ? Put16LE(b, at, value) : Put32LE(b, at, value);
        return b;
    };
    // Both signatures are 16 bytes long, the least a header-less BMP is recognised from, so length
    // alone does not rule that out.
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1};
    struct Case {
        const char* what;
        Bytes bytes;
        FileFormat format;
    };
    // Without "BM" in front, the fields themselves are the evidence, so the sniffer is stricter
    // than the decoder is with a whole file: the 12-byte core header, which decodes behind a file
    // header, is not recognised here. The 15-byte case is one short of what the sniffer needs.
    const Case cases[] = {
        {"BITMAPINFOHEADER", dib, FileFormat::Bmp},
        {"V4 header", changed(0, 108, 4), FileFormat::Bmp},
        {"V5 header", changed(0, 124, 4), FileFormat::Bmp},
        {"top-down", changed(8, static_cast<uint32_t>(-2), 4), FileFormat::Bmp},
        {"header size 12", changed(0, 12, 4), FileFormat::Unknown},
        {"header size 41", changed(0, 41, 4), FileFormat::Unknown},
        {"two planes", changed(12, 2, 2), FileFormat::Unknown},
        {"2 bits a pixel", changed(14, 2, 2), FileFormat::Unknown},
        {"width 0", changed(4, 0, 4), FileFormat::Unknown},
        {"negative width", changed(4, static_cast<uint32_t>(-4), 4), FileFormat::Unknown},
        {"height 0", changed(8, 0, 4), FileFormat::Unknown},
        {"only 15 bytes", Bytes(dib.begin(), dib.begin() + 15), FileFormat::Unknown},
        {"PNG", png, FileFormat::Png},
        {"JPEG", jpeg, FileFormat::Jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SniffFormat(c.bytes.data(), c.bytes.size()), c.format);
    }
}

TEST(BmpDecoder, RleEndsWithoutEndOfBitmapOnlyWhenEveryRowIsDone) {
    // Both rows filled, the last one without end of line or end of bitmap.
    const DecodedImage full = DecodeBytes(Build(Rle8({4, 1, 0, 0, 4, 2})));
    ASSERT_TRUE(full.complete) << full.error;
    // End of bitmap straight away: all black, no alpha.
    const DecodedImage empty = DecodeBytes(Build(Rle8({0, 1})));
    ASSERT_TRUE(empty.complete) << empty.error;
    EXPECT_EQ(empty.header.channels, 3);
    EXPECT_EQ(empty.pixels, Bytes(4 * 2 * 3, 0));
}

// An RLE image taller than one band: bands decode top first and rows reached
// only by a delta across band borders stay black.
TEST(BmpDecoder, RleImageOfManyBandsDecodesRowByRow) {
    const int32_t width = 1 << 20;  // 3 MiB a decoded row: one row a band
    const int32_t height = 5;
    Bytes data;
    // Row 0: 255 pixels of index 1; delta up 2 rows and right 7; 3 pixels of index 2; end.
    data.insert(data.end(), {255, 1, 0, 2, 7, 2, 3, 2, 0, 0, 4, 3, 0, 1});
    const DecodedImage d = DecodeBytes(Build(Rle8(data, width, height, 4)));
    ASSERT_TRUE(d.complete) << d.error;
    // True for a written pixel. The palette has a single colour, so this tells written from black
    // but not which index was used.
    auto pixel = [&](int x, int yFromTop) {
        const size_t at = (size_t(yFromTop) * width + x) * 3;
        return d.pixels[at] == 0x10 && d.pixels[at + 1] == 0x20 && d.pixels[at + 2] == 0x30;
    };
    // Stored row 0 is the bottom (4 from the top), row 2 the middle, row 3 one above it.
    EXPECT_TRUE(pixel(0, 4) && pixel(254, 4));
    EXPECT_FALSE(pixel(255, 4));
    EXPECT_TRUE(pixel(262, 2) && pixel(264, 2));
    EXPECT_FALSE(pixel(261, 2) || pixel(265, 2));
    EXPECT_TRUE(pixel(0, 1) && pixel(3, 1));
    EXPECT_FALSE(pixel(4, 1));
    // From the top, these are stored rows 4 and 1: one above the last run, the other skipped by
    // the delta. They must be black over their full width.
    for (int y : {0, 3}) {
        EXPECT_EQ(Bytes(d.pixels.begin() + size_t(y) * width * 3, d.pixels.begin() + size_t(y + 1) * width * 3),
                  Bytes(size_t(width) * 3, 0));
    }
}

// Rows past 2 GiB into the file: the offsets need 64-bit seeks. The file is
// sparse: only its header and its last row are written.
TEST(BmpDecoder, RowsBeyondTwoGibibytes) {
    // 40000 pixels are 120000 bytes, a multiple of 4, so rows have no padding. The top row starts
    // at 54 + 120000 * 19999 = 2399880054, beyond the 2147483647 a signed 32-bit offset can hold.
    const int32_t width = 40000;
    const int32_t height = 20000;  // 2.4 GB of pixels
    BmpFields s;
    s.width = width, s.height = height, s.pixels = {};
    Bytes head = Build(s);
    head.resize(54);
    // The size field is set to 0, so the decoder has to accept a file whose header does not give
    // its true length.
    Put32LE(head, 2, 0);
    const uint64_t stride = 120000;
    const uint64_t topRow = 54 + stride * (height - 1);
    TempFile file(head);
    std::fflush(file.get());
    std::error_code failed;
    // The form with an error code does not throw, so a disk that cannot hold the file skips the
    // test and does not fail it.
    std::filesystem::resize_file(file.path(), topRow + stride, failed);
    if (failed) GTEST_SKIP() << "no room for a sparse 2.4 GB file: " << failed.message();
    {
        // Opened for input as well as output, because output alone would empty the file. The block
        // ends before the file is opened for reading, which closes this stream and writes out what
        // it still buffers.
        std::fstream out(file.path(), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(topRow));
        for (int x = 0; x < width; ++x) {
            // Stored as blue, green, red. Blue repeats after 251 pixels and red after 13, so a row
            // read from a shifted position does not match.
            const char bgr[3] = {char(x % 251), char(7), char(x % 13)};
            out.write(bgr, 3);
        }
    }
    std::FILE* in = std::fopen(file.path().c_str(), "rb");
    ASSERT_NE(in, nullptr);
    OpenedDecoder opened = OpenDecoderOf(FileFormat::Bmp, in, {});
    Message error = opened.error;
    std::unique_ptr<RowDecoder> decoder = std::move(opened.decoder);
    ASSERT_TRUE(decoder) << error;
    Bytes row(size_t(width) * 3);
    ASSERT_TRUE(decoder->ReadRow(row.data(), error)) << error;
    // Takes in both sides of the point where blue starts again: it is 250 at x 250 and 0 at x 251.
    // At the last pixel, 39999, blue is 90 and red is 11.
    for (int x : {0, 1, 250, 251, 39999}) {
        EXPECT_EQ(row[3 * x], x % 13);
        EXPECT_EQ(row[3 * x + 1], 7);
        EXPECT_EQ(row[3 * x + 2], x % 251);
    }
    // The next row lies one stride earlier and still beyond 2 GiB. Nothing was written there, and
    // the gap in the file reads as zeros.
    ASSERT_TRUE(decoder->ReadRow(row.data(), error)) << error;
    EXPECT_EQ(row, Bytes(row.size(), 0));
    std::fclose(in);
}

// ---------- the encoder ----------

uint8_t Sample(int x, int y, int c) { return static_cast<uint8_t>(x * 37 + y * 91 + c * 59 + 11); }

// Samples interleaved by pixel, rows from the top, without padding: the layout WriteRow takes and
// the decoder gives back. Values wrap at 256 and depend on column, row and channel, so a swap of
// any of these changes the bytes.
Bytes Picture(int width, int height, int channels) {
    Bytes p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) p.push_back(Sample(x, y, c));
    return p;
}

// `ok` becomes true only after Finish has succeeded, and `bytes` is filled just before that. After
// a failure `bytes` is empty and `error` holds the reason.
struct Encoded {
    bool ok = false;
    Message error;
    std::vector<std::string> notices;
    Bytes bytes;
};

// Runs the encoder in the order it needs: open, one WriteRow for each row from the top, Finish,
// and then the file is read back. `pixels` must hold height * width * channels bytes. The
// temporary file is declared before the encoder and so outlives it.
Encoded Encode(const ImageHeader& header, const Bytes& pixels) {
    Encoded e;
    TempFile file;
    OpenedEncoder opened = OpenEncoder(FileFormat::Bmp, file.get(), header, {});
    e.notices = English(opened.notices);
    e.error = opened.error;
    std::unique_ptr<RowEncoder> encoder = std::move(opened.encoder);
    // The notices have been copied by now, so a caller can look at them even when the encoder did
    // not open.
    if (!encoder) return e;
    const size_t rowBytes = size_t(header.width) * header.channels;
    for (int y = 0; y < header.height; ++y) {
        if (!encoder->WriteRow(pixels.data() + y * rowBytes, e.error)) return e;
    }
    if (!encoder->Finish(e.error)) return e;
    e.bytes = file.Contents();
    e.ok = true;
    return e;
}

TEST(BmpEncoder, WritesEachChannelCountAsItsBmpFormAndReadsBack) {
    struct Form {
        int channels;
        uint32_t headerSize;
        uint32_t bits;
        uint32_t compression;
        int channelsBack;
    };
    // BMP has no form for grey with alpha, so two channels are written as 32-bit pixels with the
    // grey repeated and come back as four.
    const Form forms[] = {
        {1, 40, 8, 0, 1},
        {2, 124, 32, 3, 4},
        {3, 40, 24, 0, 3},
        {4, 124, 32, 3, 4},
    };
    for (const Form& f : forms) {
        // At 24 bits these widths give every possible padding: 1, 2, 3, 1 and 0 bytes for rows of
        // 3, 6, 9, 15 and 24 bytes.
        for (int width : {1, 2, 3, 5, 8}) {
            SCOPED_TRACE("channels " + std::to_string(f.channels) + " width " + std::to_string(width));
            const int height = 3;
            ImageHeader header;
            header.width = width, header.height = height, header.channels = f.channels;
            const Bytes pixels = Picture(width, height, f.channels);
            const Encoded e = Encode(header, pixels);
            ASSERT_TRUE(e.ok) << e.error;
            EXPECT_TRUE(e.notices.empty());
            const Bytes& b = e.bytes;

            // The fields, read here from the bytes.
            const uint32_t palette = f.channels == 1 ? 1024 : 0;
            const uint32_t offset = 14 + f.headerSize + palette;
            // Rows are rounded up to 4 bytes: 5 pixels at 24 bits give (120 + 31) / 32 * 4 = 16
            // for 15 bytes of samples.
            const uint32_t stride = (width * f.bits + 31) / 32 * 4;
            // Ends the test on a wrong size, because the checks below index into the bytes by
            // computed offsets.
            ASSERT_EQ(b.size(), offset + stride * height);
            EXPECT_EQ(b[0], 'B');
            EXPECT_EQ(b[1], 'M');
            EXPECT_EQ(Get32LE(b, 2), b.size());
            EXPECT_EQ(Get32LE(b, 6), 0u);
            EXPECT_EQ(Get32LE(b, 10), offset);
            EXPECT_EQ(Get32LE(b, 14), f.headerSize);
            EXPECT_EQ(int32_t(Get32LE(b, 18)), width);
            EXPECT_EQ(int32_t(Get32LE(b, 22)), height);  // positive: bottom-up
            EXPECT_EQ(Get16LE(b, 26), 1u);
            EXPECT_EQ(Get16LE(b, 28), f.bits);
            EXPECT_EQ(Get32LE(b, 30), f.compression);
            EXPECT_EQ(Get32LE(b, 34), stride * height);
            EXPECT_EQ(Get32LE(b, 46), f.channels == 1 ? 256u : 0u);
            if (f.headerSize == 124) {
                EXPECT_EQ(Get32LE(b, 54), 0x00FF0000u);
                EXPECT_EQ(Get32LE(b, 58), 0x0000FF00u);
                EXPECT_EQ(Get32LE(b, 62), 0x000000FFu);
                EXPECT_EQ(Get32LE(b, 66), 0xFF000000u);
                EXPECT_EQ(Get32LE(b, 70), 0x73524742u);  // sRGB
            }
            // The grey palette maps each index to itself, entry 5 being 0x00050505, so the stored
            // index is the sample. Without a palette the loop does not run.
            for (uint32_t i = 0; i < palette / 4; ++i) {
                EXPECT_EQ(Get32LE(b, 54 + 4 * i), i * 0x010101u);
            }
            // Pixels: row y from the top is stored at offset + (height - 1 - y) * stride.
            for (int y = 0; y < height; ++y) {
                const size_t row = offset + size_t(height - 1 - y) * stride;
                for (int x = 0; x < width; ++x) {
                    const uint8_t* p = &b[row + size_t(x) * f.bits / 8];
                    const uint8_t s0 = Sample(x, y, 0), s1 = Sample(x, y, 1);
                    switch (f.channels) {
                        case 1: EXPECT_EQ(p[0], s0); break;
                        case 2: EXPECT_EQ(Bytes(p, p + 4), (Bytes{s0, s0, s0, s1})); break;
                        case 3: EXPECT_EQ(Bytes(p, p + 3), (Bytes{Sample(x, y, 2), s1, s0})); break;
                        case 4:
                            EXPECT_EQ(Bytes(p, p + 4), (Bytes{Sample(x, y, 2), s1, s0, Sample(x, y, 3)}));
                            break;
                    }
                }
                // Padding has to be zero, so that the same picture gives the same file and no
                // leftover memory gets into it.
                for (size_t at = row + size_t(width) * f.bits / 8; at < row + stride; ++at) {
                    EXPECT_EQ(b[at], 0) << "padding of row " << y;
                }
            }

            // Read back by the decoder.
            const DecodedImage d = DecodeBytes(b);
            ASSERT_TRUE(d.complete) << d.error;
            EXPECT_EQ(d.header.channels, f.channelsBack);
            // The expected samples are the input, except for two channels, where each grey and
            // alpha pair becomes grey, grey, grey, alpha.
            Bytes back = pixels;
            if (f.channels == 2) {
                back.clear();
                for (size_t i = 0; i < pixels.size(); i += 2) {
                    back.insert(back.end(), {pixels[i], pixels[i], pixels[i], pixels[i + 1]});
                }
            }
            EXPECT_EQ(d.pixels, back);
        }
    }
}

TEST(BmpEncoder, MetadataItCanHoldIsKeptTheRestNamed) {
    ImageHeader header;
    header.width = 3, header.height = 2, header.channels = 3;
    // 333 is no multiple of 4, so a size rounded up for alignment would be noticed.
    header.meta.icc = Bytes(333);
    for (size_t i = 0; i < header.meta.icc.size(); ++i) header.meta.icc[i] = uint8_t(i * 13);
    header.meta.density = {DensityUnit::PerInch, 300, 72};
    // EXIF and text are both present, so the notice has to name the two together in one sentence.
    header.meta.exif = {'M', 'M', 0, 42};
    header.meta.text = {{"Comment", "hello"}};
    const Encoded e = Encode(header, Picture(3, 2, 3));
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(e.notices, std::vector<std::string>{"EXIF and text dropped: BMP cannot hold them"});
    {
        TempFile file;
        const OpenedEncoder opened = OpenEncoder(FileFormat::Bmp, file.get(), header, {});
        ASSERT_EQ(opened.notices.size(), 1u);
        EXPECT_EQ(Render(opened.notices[0], Language::Japanese), "EXIF、テキスト を省きました: BMP には入りません");
    }
    const Bytes& b = e.bytes;
    // Three channels without a profile get a 40-byte header; the profile is what calls for the V5
    // header here.
    EXPECT_EQ(Get32LE(b, 14), 124u);
    EXPECT_EQ(Get32LE(b, 30), 0u);             // 24-bit BI_RGB in a V5 header
    EXPECT_EQ(Get32LE(b, 38), 11811u);         // 300 / 0.0254, rounded
    EXPECT_EQ(Get32LE(b, 42), 2835u);
    EXPECT_EQ(Get32LE(b, 70), 0x4D424544u);    // embedded profile
    // The stored profile offset counts from the start of the info header and not of the file,
    // hence the 14 added. Here the field holds 148 and the profile starts at file byte 162.
    const uint32_t at = 14 + Get32LE(b, 14 + 112);
    EXPECT_EQ(at, 14u + 124 + 2 * 12);       // right after the pixels
    EXPECT_EQ(Get32LE(b, 14 + 116), 333u);
    // The file has to end with the profile; the comparison after this line relies on it by reading
    // from `at` to the end.
    ASSERT_EQ(b.size(), at + 333);
    EXPECT_EQ(Bytes(b.begin() + at, b.end()), header.meta.icc);

    const DecodedImage d = DecodeBytes(b);
    ASSERT_TRUE(d.complete) << d.error;
    EXPECT_EQ(d.header.meta.icc, header.meta.icc);
    // BMP stores pixels a metre, so a density given per inch comes back in the other unit and
    // rounded.
    EXPECT_EQ(d.header.meta.density.unit, DensityUnit::PerMetre);
    EXPECT_EQ(d.header.meta.density.x, 11811u);

    struct DensityCase {
        Density density;
        uint32_t x, y;
        const char* notice;
    };
    // Centimetres are multiplied by 100, metres taken as they are. A bare aspect ratio has no unit
    // to convert, so both fields are 0 and a notice says so.
    const DensityCase densities[] = {
        {{DensityUnit::PerCentimetre, 40, 20}, 4000, 2000, nullptr},
        {{DensityUnit::PerMetre, 1234, 99}, 1234, 99, nullptr},
        {{DensityUnit::Aspect, 1, 2}, 0, 0, "pixel aspect ratio dropped: BMP cannot hold it"},
        {{DensityUnit::PerInch, 0, 300}, 0, 0, nullptr},  // half stated: none
    };
    for (const DensityCase& c : densities) {
        ImageHeader h;
        h.width = 1, h.height = 1, h.channels = 1;
        h.meta.density = c.density;
        h.meta.xmp = "<x/>";
        const Encoded one = Encode(h, {9});
        ASSERT_TRUE(one.ok) << one.error;
        EXPECT_EQ(Get32LE(one.bytes, 38), c.x);
        EXPECT_EQ(Get32LE(one.bytes, 42), c.y);
        EXPECT_EQ(HasNotice(one.notices, "XMP dropped: BMP cannot hold it"), true);
        if (c.notice != nullptr) {
            EXPECT_TRUE(HasNotice(one.notices, c.notice));
        }
    }
}

// Whether the BMP encoder opens on `file` for `header`; its reason in `error`.
bool Opens(std::FILE* file, const ImageHeader& header, Message& error) {
    // The encoder is destroyed on return, so whatever this leaves in the file comes from opening
    // and closing it, not from any rows.
    OpenedEncoder opened = OpenEncoder(FileFormat::Bmp, file, header, {});
    error = opened.error;
    return opened.encoder != nullptr;
}

TEST(BmpEncoder, RefusesWhatBmpCannotHoldAndWrongRowCounts) {
    Message error;
    TempFile file;
    ImageHeader big;
    // 40000 * 3 * 40000 is 4.8 billion bytes, more than the format's 32-bit file size can state.
    big.width = 40000, big.height = 40000, big.channels = 3;
    EXPECT_FALSE(Opens(file.get(), big, error));
    EXPECT_EQ(English(error), "BMP cannot hold 40000 x 40000: the file would exceed 4 GiB");
    // The refusal has to come before the first write, so that no partial header is left behind.
    EXPECT_TRUE(file.Contents().empty());
    ImageHeader fits;  // just under 4 GiB fits; one row more does not
    // Each row is 65536 bytes; 65535 of them and 138 bytes of headers make 4294901898, below 2^32
    // = 4294967296. With one row more the pixels alone reach 2^32.
    fits.width = 16384, fits.height = 65535, fits.channels = 4;
    EXPECT_TRUE(Opens(file.get(), fits, error)) << error;
    fits.height = 65536;
    EXPECT_FALSE(Opens(file.get(), fits, error));

    for (int channels : {0, 5}) {
        ImageHeader h;
        h.width = 2, h.height = 2, h.channels = channels;
        EXPECT_FALSE(Opens(file.get(), h, error));
        EXPECT_EQ(English(error), "cannot write " + std::to_string(channels) + " channels a pixel as BMP");
    }
    ImageHeader zero;
    zero.width = 0, zero.height = 2;
    EXPECT_FALSE(Opens(file.get(), zero, error));
    EXPECT_EQ(English(error), "BMP image of 0 x 2 pixels cannot be written");

    ImageHeader h;
    h.width = 2, h.height = 2, h.channels = 3;
    const Bytes row(6, 1);
    TempFile out;
    std::unique_ptr<RowEncoder> encoder = OpenEncoder(FileFormat::Bmp, out.get(), h, {}).encoder;
    ASSERT_TRUE(encoder) << error;
    ASSERT_TRUE(encoder->WriteRow(row.data(), error)) << error;
    // A Finish that comes too early reports the missing row but does not end the encoder: the next
    // WriteRow still succeeds.
    EXPECT_FALSE(encoder->Finish(error));
    EXPECT_EQ(English(error), "BMP incomplete: 1 of 2 rows written");
    ASSERT_TRUE(encoder->WriteRow(row.data(), error)) << error;
    // The surplus row is refused without spoiling the picture, as the Finish after it shows.
    EXPECT_FALSE(encoder->WriteRow(row.data(), error));
    EXPECT_EQ(English(error), "no row after the last (2)");
    EXPECT_TRUE(encoder->Finish(error)) << error;
}

TEST(BmpEncoder, WriteFailuresGiveTheSystemsReason) {
    ImageHeader h;
    h.width = 64, h.height = 64, h.channels = 3;
    const Bytes pixels = Picture(64, 64, 3);
    Message error;

    // A file open only for reading: the header cannot be written.
    TempFile file;
    // A second stream on the same path, this one without the right to write.
    std::FILE* readOnly = std::fopen(file.path().c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(Opens(readOnly, h, error));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The system's own words follow it and differ between platforms, so the next check asks only
    // that there are some.
    EXPECT_EQ(English(error).rfind("cannot write the BMP: ", 0), 0u) << error;
    EXPECT_GT(English(error).size(), std::strlen("cannot write the BMP: "));
    std::fclose(readOnly);

#if !defined(_WIN32)
    // A full disk: the failure shows by Finish at the latest.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    OpenedEncoder opened = OpenEncoder(FileFormat::Bmp, full, h, {});
    error = opened.error;
    std::unique_ptr<RowEncoder> encoder = std::move(opened.encoder);
    bool ok = encoder != nullptr;
    // Stops at the first failure, which keeps its reason in `error` for the check below. A row is
    // 64 * 3 = 192 bytes.
    for (int y = 0; ok && y < 64; ++y) ok = encoder->WriteRow(pixels.data() + y * 192, error);
    if (ok) ok = encoder->Finish(error);
    EXPECT_FALSE(ok);
    EXPECT_NE(English(error).find(std::strerror(ENOSPC)), std::string::npos) << error;
    std::fclose(full);
#endif
}

}  // namespace
