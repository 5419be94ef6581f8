// The table of flaws (imageio/decode_warnings.h) row by row: for each, a
// small file made here with the flaw put in, decoded under each failure
// level. A flaw that leaves the pixels whole must give exactly the pixels
// of the file without it; refused where the level refuses it, and said in
// the tool's words where it passes. Under --fail-on none, damaged and cut
// files keep the rows above the first damaged one exactly and fill the
// rest as the codec says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "imageio/decode_warnings.h"
#include "tests/imageio/png_pictures.h"
#include "tests/support/codec_harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 48;
constexpr int kHeight = 40;

Bytes Pattern(int width, int height, int channels) {
    Bytes pixels(size_t(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                pixels[(size_t(y) * width + x) * channels + c] =
                    uint8_t(c == 3 ? 255 - x * 3 : (x * 5 + y * 3 + c * 70 + ((x * y) % 11) * 4) & 255);
            }
        }
    }
    return pixels;
}

struct JpegRecipe {
    bool jfif = true;
    bool progressive = false;
    int restartInterval = 0;
    int width = kWidth;
    int height = kHeight;
};

Bytes MakeJpeg(const JpegRecipe& recipe = JpegRecipe()) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(recipe.width);
    c.image_height = JDIMENSION(recipe.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.restart_interval = unsigned(recipe.restartInterval);
    if (recipe.progressive) jpeg_simple_progression(&c);
    if (!recipe.jfif) c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    const Bytes pixels = Pattern(recipe.width, recipe.height, 3);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[size_t(c.next_scanline) * recipe.width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes file(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return file;
}

// The offset of the first marker 0xFF `code` from `from`.
size_t FindMarker(const Bytes& file, uint8_t code, size_t from = 2) {
    for (size_t i = from; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == code) return i;
    }
    return file.size();
}

// A whole marker segment (marker, length and contents).
Bytes Segment(const Bytes& file, size_t at) {
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    return Bytes(file.begin() + long(at), file.begin() + long(at + 2 + length));
}

Bytes Inserted(Bytes file, size_t at, const Bytes& bytes) {
    file.insert(file.begin() + long(at), bytes.begin(), bytes.end());
    return file;
}

Bytes Cut(const Bytes& file, size_t length) { return Bytes(file.begin(), file.begin() + long(length)); }

Bytes Concatenated(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes MakePng(bool withText = false, int width = kWidth, int height = kHeight) {
    ImageHeader header = PictureHeader(width, height, 4);
    if (withText) header.meta.text.push_back({"Title", "a picture"});
    MemoryFile memory(Bytes{});
    std::string error;
    EXPECT_TRUE(EncodePngTo(memory.file, header, Pattern(width, height, 4), EncodeOptions(), error)) << error;
    return ContentsOf(memory.file);
}

size_t FindChunk(const Bytes& png, const char* type) {
    for (size_t at = 8; at + 8 <= png.size(); at += 12 + Get32BE(png, at)) {
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    }
    return png.size();
}

DecodeLimits At(FailLevel level) {
    DecodeLimits limits;
    limits.failOn = level;
    return limits;
}

const FailLevel kLevels[] = {FailLevel::Warning, FailLevel::Damage, FailLevel::None};
const char* const kLevelNames[] = {"warning", "damage", "none"};

// What a level does with a file: refused (at open or at a row), or every
// row given with a notice containing `notice` (at open or in the report).
enum class Verdict { Refused, Whole, Damaged };

struct FlawCase {
    const char* name;
    FileFormat format;
    Bytes file;
    Bytes clean;               // the same file without the flaw
    Verdict verdict[3];        // by level: warning, damage, none
    const char* notice;        // where it passes whole (empty: no notice asked)
    const char* damagedNotice; // under none, where it is damaged
    // Damage no check finds where it starts (deflate data that inflates to
    // other bytes): the rows above the first reported one are not asked.
    bool silent = false;
};

std::vector<std::string> AllNotices(const DecodedImage& d) {
    std::vector<std::string> notices = d.notices;
    for (const std::string& notice : English(d.report.notices)) notices.push_back(notice);
    return notices;
}

std::string Joined(const std::vector<std::string>& notices) {
    std::string text;
    for (const std::string& n : notices) text += "[" + n + "] ";
    return text;
}

void Check(const FlawCase& c) {
    const DecodedImage clean = DecodeImage(c.format, c.clean);
    ASSERT_TRUE(clean.complete) << clean.error;
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(std::string("--fail-on ") + kLevelNames[level]);
        const DecodedImage d = DecodeImage(c.format, c.file, At(kLevels[level]));
        const std::vector<std::string> notices = AllNotices(d);
        switch (c.verdict[level]) {
            case Verdict::Refused:
                EXPECT_FALSE(d.complete) << Joined(notices);
                EXPECT_FALSE(d.error.empty());
                break;
            case Verdict::Whole:
                ASSERT_TRUE(d.complete) << d.error;
                EXPECT_EQ(d.report.firstDamagedRow, -1);
                EXPECT_TRUE(d.pixels == clean.pixels) << "the pixels are not those of the file without the flaw";
                if (*c.notice != '\0') {
                    EXPECT_TRUE(HasNotice(notices, c.notice)) << Joined(notices);
                }
                break;
            case Verdict::Damaged: {
                ASSERT_TRUE(d.complete) << d.error;
                EXPECT_EQ(d.header.width, clean.header.width);
                EXPECT_EQ(d.header.height, clean.header.height);
                ASSERT_GE(d.report.firstDamagedRow, 0) << Joined(notices);
                EXPECT_TRUE(HasNotice(notices, c.damagedNotice)) << Joined(notices);
                const size_t above = size_t(d.report.firstDamagedRow) * d.header.width * d.header.channels;
                if (!c.silent) {
                    EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.begin() + long(above), clean.pixels.begin()))
                        << "the rows above row " << d.report.firstDamagedRow << " differ from the whole file's";
                }
                break;
            }
        }
    }
}

constexpr Verdict R = Verdict::Refused, W = Verdict::Whole, D = Verdict::Damaged;

TEST(DecodeFlaws, EachJpegFlawByLevel) {
    const Bytes plain = MakeJpeg();
    const size_t eoi = plain.size() - 2;
    const size_t sos = FindMarker(plain, 0xDA);
    const size_t scanMiddle = sos + (eoi - sos) / 2;
    const Bytes stray = {0x12, 0x34, 0x56, 0x78};
    // libjpeg's bit buffer reads a few bytes past a scan's data unseen.
    const Bytes manyStray(16, 0x5a);
    // An EXIF segment whose length is 6 short of what it holds: its last
    // bytes are stray bytes before the next marker.
    const Bytes exif = {0xFF, 0xE1, 0, 2 + 6 + 8, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                        1, 2, 3, 4, 5, 6};
    Bytes jfif2 = plain;
    jfif2[FindMarker(plain, 0xE0) + 9] = 2;  // JFIF version 2.01
    Bytes notSequential = plain;
    notSequential[sos + 2 + Segment(plain, sos)[3] - 2] = 62;  // Se of the sequential scan
    const Bytes noJfif = MakeJpeg({false, false, 0});
    const Bytes adobe = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 7};
    Bytes badHuffman = plain;
    for (size_t i = 0; i < 8; ++i) badHuffman[scanMiddle + i] = (i % 2 == 0) ? 0xFF : 0x00;
    const Bytes restart = MakeJpeg({true, false, 1});
    Bytes resync = restart;
    resync[FindMarker(restart, 0xD0, FindMarker(restart, 0xDA))+1] = 0xD5;

    const FlawCase cases[] = {
        {"stray bytes between header segments", FileFormat::Jpeg, Inserted(plain, FindMarker(plain, 0xDB), stray),
         plain, {R, W, W}, "stray bytes before a JPEG marker: ignored (the pixels are whole)", ""},
        {"EXIF segment shorter than its contents", FileFormat::Jpeg, Inserted(plain, 2, exif), plain, {R, W, W},
         "stray bytes before a JPEG marker: ignored (the pixels are whole)", ""},
        {"stray bytes before the end marker", FileFormat::Jpeg, Inserted(plain, eoi, manyStray), plain, {R, W, W},
         "stray bytes before a JPEG marker after the last row: ignored (the pixels are whole)", ""},
        {"a second scan after the last row", FileFormat::Jpeg,
         Inserted(plain, eoi, Concatenated(Segment(plain, sos), {0x11, 0x22})), plain, {R, W, W},
         "a second scan after the last row: ignored (the pixels are whole)", ""},
        {"a second SOF after the last row", FileFormat::Jpeg,
         Inserted(plain, eoi, Segment(plain, FindMarker(plain, 0xC0))), plain, {R, W, W},
         "a second frame header (SOF) after the last row: ignored (the pixels are whole)", ""},
        {"no end marker", FileFormat::Jpeg, Cut(plain, eoi), plain, {R, W, W},
         "the JPEG file ends before its end marker: the pixels are whole", ""},
        {"unknown JFIF revision", FileFormat::Jpeg, jfif2, plain, {W, W, W},
         "an unknown JFIF revision: read as JFIF 1 (the pixels are whole)", ""},
        {"progression parameters in a sequential scan", FileFormat::Jpeg, notSequential, plain, {R, W, W},
         "progression parameters in a sequential JPEG scan: ignored", ""},
        {"unknown Adobe colour transform", FileFormat::Jpeg, Inserted(noJfif, 2, adobe), noJfif, {R, R, D}, "",
         "damaged JPEG (an unknown Adobe colour transform) from row 1 of 40"},
        {"bad Huffman code", FileFormat::Jpeg, badHuffman, plain, {R, R, D}, "", "damaged JPEG ("},
        {"restart marker out of sequence", FileFormat::Jpeg, resync, restart, {R, R, D}, "",
         "damaged JPEG (a restart marker out of sequence) from row 1 of 40"},
        {"end marker inside the scan", FileFormat::Jpeg, Inserted(plain, scanMiddle, {0xFF, 0xD9}), plain,
         {R, R, D}, "", "damaged JPEG (a scan's data ending early) from row "},
        {"cut in the scan", FileFormat::Jpeg, Cut(plain, scanMiddle), plain, {R, R, D}, "",
         "damaged JPEG (the file ending early) from row "},
    };
    for (const FlawCase& c : cases) {
        SCOPED_TRACE(c.name);
        Check(c);
    }
}

TEST(DecodeFlaws, EachPngFlawByLevel) {
    const Bytes withText = MakePng(true);
    const Bytes plain = MakePng();
    Bytes textCrc = withText;
    textCrc[FindChunk(withText, "tEXt") + 9] ^= 0x20;
    const size_t idat = FindChunk(plain, "IDAT");
    const size_t idatEnd = idat + 12 + Get32BE(plain, idat);
    Bytes idatCrc = plain;
    idatCrc[idatEnd - 2] ^= 1;
    Bytes idatByte = plain;
    idatByte[idat + 8 + (idatEnd - idat) / 2] ^= 0x5a;
    FixCrc(idatByte, idat);
    // Everything after the image data's chunk cut off, or only a part of
    // the header of a chunk after it.
    const Bytes noIend = Cut(plain, idatEnd);
    const Bytes cutHeader = Concatenated(Cut(plain, idatEnd), {0, 0, 0, 0, 'I', 'D'});

    const FlawCase cases[] = {
        {"ancillary chunk with a bad CRC", FileFormat::Png, textCrc, plain, {W, W, W},
         "tEXt chunk damaged (CRC): dropped", ""},
        {"no IEND after the image data", FileFormat::Png, noIend, plain, {R, W, W},
         "the PNG file ends after its pixels, before its end chunk (IEND): whatever followed them is lost", ""},
        {"a chunk header cut after the image data", FileFormat::Png, cutHeader, plain, {R, W, W},
         "before its end chunk (IEND)", ""},
        {"CRC error in IDAT", FileFormat::Png, idatCrc, plain, {R, R, D}, "",
         "PNG CRC error in IDAT: row"},
        {"damaged deflate data in IDAT", FileFormat::Png, idatByte, plain, {R, R, D}, "",
         "damaged PNG after row ", true},
    };
    for (const FlawCase& c : cases) {
        SCOPED_TRACE(c.name);
        Check(c);
    }
}

// --fail-on none on files cut at a quarter, 60 % and 90 % of their length:
// the rows above the first damaged one are those of the whole file, the
// size is kept, the rest is filled (PNG: black, alpha 0), and the notice
// names the first damaged row, counted from 1.
TEST(DecodeFlaws, CutFilesUnderNoneKeepTheRowsAbove) {
    struct Kind {
        const char* name;
        FileFormat format;
        Bytes file;
    };
    constexpr int kCutWidth = 200, kCutHeight = 120;
    const Kind kinds[] = {
        {"baseline JPEG", FileFormat::Jpeg, MakeJpeg({true, false, 0, kCutWidth, kCutHeight})},
        {"progressive JPEG", FileFormat::Jpeg, MakeJpeg({true, true, 0, kCutWidth, kCutHeight})},
        {"PNG", FileFormat::Png, MakePng(false, kCutWidth, kCutHeight)},
    };
    for (const Kind& kind : kinds) {
        const DecodedImage whole = DecodeImage(kind.format, kind.file);
        ASSERT_TRUE(whole.complete) << whole.error;
        for (int percent : {25, 60, 90}) {
            SCOPED_TRACE(std::string(kind.name) + " cut at " + std::to_string(percent) + " %");
            const Bytes cut = Cut(kind.file, kind.file.size() * size_t(percent) / 100);
            EXPECT_FALSE(DecodeImage(kind.format, cut).complete);
            const DecodedImage d = DecodeImage(kind.format, cut, At(FailLevel::None));
            ASSERT_TRUE(d.complete) << d.error;
            EXPECT_EQ(d.header.width, kCutWidth);
            EXPECT_EQ(d.header.height, kCutHeight);
            const int32_t first = d.report.firstDamagedRow;
            ASSERT_GE(first, 0);
            ASSERT_LT(first, kCutHeight);
            const std::vector<std::string> notices = AllNotices(d);
            const size_t stride = size_t(kCutWidth) * d.header.channels;
            EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.begin() + long(first * stride), whole.pixels.begin()));
            if (kind.format == FileFormat::Png) {
                EXPECT_TRUE(HasNotice(notices, "truncated PNG after row " + std::to_string(first) + ": rows " +
                                                   std::to_string(first + 1) + " to 120 filled with black"))
                    << Joined(notices);
                // The first damaged row and those below: black, alpha 0.
                EXPECT_TRUE(std::all_of(d.pixels.begin() + long(first * stride), d.pixels.end(),
                                        [](uint8_t v) { return v == 0; }));
            } else {
                EXPECT_TRUE(HasNotice(notices, "from row " + std::to_string(first + 1) + " of 120"))
                    << Joined(notices);
                if (std::string(kind.name) == "progressive JPEG") {
                    // Every row may lack the later scans' detail: what is kept
                    // is the image as far as the scans that arrived refine it.
                    EXPECT_EQ(first, 0);
                } else {
                    // libjpeg fills the blocks it has no data for with grey.
                    const uint8_t* last = &d.pixels[(kCutHeight - 1) * stride];
                    EXPECT_TRUE(std::all_of(last, last + stride, [](uint8_t v) { return v == 128; }))
                        << "the last row is not grey";
                }
            }
        }
    }
}

void AppendPng(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// An interlaced RGB PNG of the pattern, by libpng's own writer.
Bytes MakeInterlacedPng() {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    Bytes pixels = Pattern(kWidth, kHeight, 3);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) rows[size_t(y)] = &pixels[size_t(y) * kWidth * 3];
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An interlaced PNG cut short under none keeps the pixels of the passes
// that decoded in place; the pixels of the pass that broke and the later
// ones are black, and the first damaged row is row 0 (every row has pixels
// of the later passes), unless the cut is in the last pass (the odd rows).
TEST(DecodeFlaws, CutInterlacedPngUnderNoneKeepsTheEarlierPasses) {
    const Bytes whole = MakeInterlacedPng();
    const DecodedImage full = DecodeImage(FileFormat::Png, whole);
    ASSERT_TRUE(full.complete) << full.error;
    const size_t idat = FindChunk(whole, "IDAT");
    const size_t data = Get32BE(whole, idat);
    for (int percent : {25, 60, 98}) {
        SCOPED_TRACE("cut at " + std::to_string(percent) + " % of the image data");
        const Bytes cut = Cut(whole, idat + 8 + data * size_t(percent) / 100);
        const DecodedImage d = DecodeImage(FileFormat::Png, cut, At(FailLevel::None));
        ASSERT_TRUE(d.complete) << d.error;
        const std::vector<std::string> notices = AllNotices(d);
        EXPECT_TRUE(HasNotice(notices, "truncated PNG in interlace pass ")) << Joined(notices);
        EXPECT_TRUE(HasNotice(notices, " on are black")) << Joined(notices);
        // Pass 1 (every 8th pixel of every 8th row) is the first 1/64 of the
        // data: always there, as the whole file has it.
        for (int y = 0; y < kHeight; y += 8) {
            for (int x = 0; x < kWidth; x += 8) {
                const size_t at = (size_t(y) * kWidth + x) * 3;
                EXPECT_TRUE(std::equal(&d.pixels[at], &d.pixels[at] + 3, &full.pixels[at])) << x << "," << y;
            }
        }
        const int32_t first = d.report.firstDamagedRow;
        ASSERT_GE(first, 0);
        const size_t above = size_t(first) * kWidth * 3;
        EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.begin() + long(above), full.pixels.begin()));
        EXPECT_NE(d.pixels, full.pixels);
        EXPECT_FALSE(DecodeImage(FileFormat::Png, cut).complete);
    }
}

// The notices as the tools say them, in both languages: the flaw named by
// its own message inside the notice, the failure inside the fill notice,
// the names a format cannot hold listed.
TEST(DecodeFlaws, NoticesAreSaidInEitherLanguage) {
    ImageMetadata colours;
    colours.gamma = 45455;
    colours.hasChromaticities = true;
    colours.hasBackground = true;
    ImageMetadata intent;
    intent.srgbIntent = 0;
    const Message cut = Msg("png-truncated", {Nested("where", Msg("png-after-row", {{"row", "9"}}))});
    const struct {
        Message notice;
        const char* english;
        const char* japanese;
    } cases[] = {
        {JpegWholeNotice(JpegFlawAt(JpegFlawIndex(JWRN_EXTRANEOUS_DATA))),
         "stray bytes before a JPEG marker: ignored (the pixels are whole)",
         "JPEG マーカーの前の余分なバイト: 無視しました（画素は無事です）"},
        {JpegAfterLastRowNotice(JpegFlawAt(JpegFlawIndex(JERR_EOI_EXPECTED))),
         "a second scan after the last row: ignored (the pixels are whole)",
         "最後の行の後の二つ目のスキャン: 無視しました（画素は無事です）"},
        {JpegDamagedNotice(JpegFlawAt(JpegFlawIndex(JWRN_HUFF_BAD_CODE)), 6, 40),
         "damaged JPEG (a bad Huffman code) from row 7 of 40: written as far as it decodes, grey where data is missing",
         "壊れた JPEG（ハフマン符号の誤り、40 行中の行 7 から）: 読める所まで書き出し、データのない所は灰色にしました"},
        {FilledRowsNotice(cut, 10, 30, 0), "truncated PNG after row 9: rows 11 to 30 filled with black",
         "PNG が途中で切れています（行 9 の後）: 行 11～30 を黒で埋めました"},
        {FilledRowsNotice(cut, 29, 30, 128), "truncated PNG after row 9: row 30 filled with grey",
         "PNG が途中で切れています（行 9 の後）: 行 30 を灰色で埋めました"},
        {ColourChunksDropped(colours, "JPEG"), "gamma, chromaticities and background colour dropped: JPEG cannot hold them",
         "ガンマ、色度、背景色 を省きました: JPEG には入りません"},
        {ColourChunksDropped(intent, "BMP"), "sRGB rendering intent dropped: BMP cannot hold it",
         "sRGB のレンダリングインテント を省きました: BMP には入りません"},
        {PngWarningFlaw("iCCP: CRC error", true).notice, "iCCP chunk damaged (CRC): dropped",
         "iCCP チャンクが壊れています（CRC）: 省きました"},
        // libpng's words after the chunk's name are said as libpng wrote them.
        {PngWarningFlaw("tEXt: out of memory", true).notice, "tEXt chunk dropped: out of memory",
         "tEXt チャンクを省きました: out of memory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Render(c.notice, Language::English), c.english);
        EXPECT_EQ(Render(c.notice, Language::Japanese), c.japanese);
    }
    EXPECT_TRUE(ColourChunksDropped(ImageMetadata(), "JPEG").empty());
}

}  // namespace
