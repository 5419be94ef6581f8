// The TIFF decoder against files written here with libtiff's own calls, in
// every layout and compression it reads (stored samples made by a formula,
// the expected rows worked out from them, or libtiff's own RGBA reader for
// JPEG), each refusal with its reason, hostile sizes, a multi-page file; and
// the encoder's files read back by libtiff and by the decoder, metadata kept.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imageio/jpeg_markers.h"
#include "tests/support/codec_harness.h"
#include "tests/support/english_left.h"

namespace {

// With LM_FUZZ_SEED_DIR set, each file a test makes is also saved there
// under its case's name: the seed corpus of tests/fuzz/fuzz_tiff_read.
void SaveSeed(const std::string& name, const Bytes& file) {
    const char* dir = std::getenv("LM_FUZZ_SEED_DIR");
    if (dir == nullptr || file.empty()) return;
    std::string slug;
    for (char c : name) slug += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    WriteBytes(JoinPath(dir, slug + ".tif"), file);
}

constexpr uint32_t kWidth = 37;   // not a multiple of a tile or a byte of 1-bit samples
constexpr uint32_t kHeight = 23;

// How a test file is laid out.
struct Layout {
    uint16_t samples = 3;
    uint16_t bits = 8;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t predictor = PREDICTOR_NONE;
    bool separate = false;
    bool tiled = false;
    uint32_t rowsPerStrip = 5;
    int16_t extra = -1;            // EXTRASAMPLE_ of the sample after the colours, -1: none
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint32_t width = kWidth, height = kHeight;
    int pages = 1;
};

// The stored value of sample `s` of pixel (x, y), below 1 << bits.
uint32_t Stored(const Layout& layout, uint32_t x, uint32_t y, int s) {
    const uint32_t max = layout.bits >= 16 ? 65535u : (1u << layout.bits) - 1;
    return (x * 7919u + y * 104729u + static_cast<uint32_t>(s) * 15485863u + x * y) % (max + 1);
}

// Sets the fields a Layout names (and a colour map for a palette).
void SetFields(TIFF* tiff, const Layout& layout, std::vector<uint16_t>& map) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.predictor != PREDICTOR_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, layout.predictor);
    if (layout.compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
        if (layout.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (layout.extra >= 0) {
        const uint16_t kinds[1] = {static_cast<uint16_t>(layout.extra)};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        const size_t entries = size_t{1} << layout.bits;
        map.assign(3 * entries, 0);
        for (size_t i = 0; i < entries; ++i) {
            map[i] = static_cast<uint16_t>(i * 977 % 65536);
            map[entries + i] = static_cast<uint16_t>(65535 - i * 331 % 65536);
            map[2 * entries + i] = static_cast<uint16_t>(i * 12345 % 65536);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
    }
    if (layout.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    }
}

// Samples `first` .. `first + per - 1` of each pixel of rows y0 .. y1 - 1,
// columns x0 .. x1 - 1, packed at `bits` bits, rows padded to a byte.
std::vector<uint8_t> Pack(const Layout& layout, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, int first,
                          int per, uint32_t padTo) {
    const uint32_t columns = std::max(x1 - x0, padTo);
    const size_t rowBytes = (size_t{columns} * per * layout.bits + 7) / 8;
    std::vector<uint8_t> out(rowBytes * (y1 - y0), 0);
    for (uint32_t y = y0; y < y1; ++y) {
        uint8_t* row = out.data() + (y - y0) * rowBytes;
        for (uint32_t x = x0; x < x1; ++x) {
            for (int s = 0; s < per; ++s) {
                const uint32_t v = Stored(layout, x, y, first + s);
                const size_t index = size_t{x - x0} * per + s;
                if (layout.bits == 16) {
                    const uint16_t v16 = static_cast<uint16_t>(v);
                    std::memcpy(row + 2 * index, &v16, 2);
                } else if (layout.bits == 8) {
                    row[index] = static_cast<uint8_t>(v);
                } else if (layout.bits == 32) {
                    std::memcpy(row + 4 * index, &v, 4);
                } else {
                    const size_t bit = index * layout.bits;
                    row[bit / 8] |= static_cast<uint8_t>(v << (8 - layout.bits - bit % 8));
                }
            }
        }
    }
    return out;
}

// A TIFF file of `layout`, each page the same picture; `more` sets further
// fields of the first page.
Bytes WriteTiff(const Layout& layout, const std::function<void(TIFF*)>& more = nullptr) {
    TempFolder folder;
    const std::string path = JoinPath(folder.Path(), "t.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) return {};
    for (int page = 0; page < layout.pages; ++page) {
        std::vector<uint16_t> map;
        SetFields(tiff, layout, map);
        if (page == 0 && more) more(tiff);
        const int planes = layout.separate ? layout.samples : 1;
        const int per = layout.separate ? 1 : layout.samples;
        for (int plane = 0; plane < planes; ++plane) {
            if (layout.tiled) {
                for (uint32_t y = 0; y < layout.height; y += 16) {
                    for (uint32_t x = 0; x < layout.width; x += 16) {
                        // A tile is whole: the parts past the image are padding.
                        std::vector<uint8_t> tile = Pack(layout, x, std::min(x + 16, layout.width), y,
                                                         std::min(y + 16, layout.height), plane, per, 16);
                        tile.resize(static_cast<size_t>(TIFFTileSize(tiff)), 0);
                        TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, static_cast<uint16_t>(plane)),
                                             tile.data(), static_cast<tmsize_t>(tile.size()));
                    }
                }
            } else {
                for (uint32_t y = 0; y < layout.height; y += layout.rowsPerStrip) {
                    std::vector<uint8_t> strip = Pack(layout, 0, layout.width, y,
                                                      std::min(y + layout.rowsPerStrip, layout.height), plane, per, 0);
                    TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y, static_cast<uint16_t>(plane)), strip.data(),
                                          static_cast<tmsize_t>(strip.size()));
                }
            }
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return ReadBytes(path);
}

uint8_t EightBit(uint32_t v, int bits) {
    if (bits == 16) return static_cast<uint8_t>((v * 255 + 32895) >> 16);
    return static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));
}

// The rows a decoder must give for `layout`'s stored samples.
Bytes Expected(const Layout& layout, int& channels) {
    const bool palette = layout.photometric == PHOTOMETRIC_PALETTE;
    const int colours = layout.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    const bool alpha = layout.samples > colours;
    channels = (palette ? 3 : colours) + (alpha ? 1 : 0);
    std::vector<uint16_t> map;
    if (palette) {
        // The same map as SetFields makes.
        const size_t entries = size_t{1} << layout.bits;
        map.assign(3 * entries, 0);
        for (size_t i = 0; i < entries; ++i) {
            map[i] = static_cast<uint16_t>(i * 977 % 65536);
            map[entries + i] = static_cast<uint16_t>(65535 - i * 331 % 65536);
            map[2 * entries + i] = static_cast<uint16_t>(i * 12345 % 65536);
        }
    }
    Bytes out;
    for (uint32_t y = 0; y < layout.height; ++y) {
        for (uint32_t x = 0; x < layout.width; ++x) {
            uint8_t px[4] = {};
            if (palette) {
                const size_t entries = size_t{1} << layout.bits;
                const uint32_t index = Stored(layout, x, y, 0);
                for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(map[c * entries + index] >> 8);
            } else {
                for (int c = 0; c < colours; ++c) {
                    const uint8_t v = EightBit(Stored(layout, x, y, c), layout.bits);
                    px[c] = layout.photometric == PHOTOMETRIC_MINISWHITE ? static_cast<uint8_t>(255 - v) : v;
                }
            }
            if (alpha) {
                const uint8_t a = EightBit(Stored(layout, x, y, colours), layout.bits);
                px[channels - 1] = a;
                if (layout.extra == EXTRASAMPLE_ASSOCALPHA) {
                    for (int c = 0; c < channels - 1; ++c) {
                        px[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (px[c] * 255 + a / 2) / a));
                    }
                }
            }
            out.insert(out.end(), px, px + channels);
        }
    }
    return out;
}

DecodedImage Decode(const Bytes& bytes, const DecodeLimits& limits = {}) {
    return DecodeImage(FileFormat::Tiff, bytes, limits);
}

Layout With(const std::function<void(Layout&)>& change) {
    Layout layout;
    change(layout);
    return layout;
}

TEST(TiffDecoder, EveryLayoutAndCompressionGivesTheStoredPixels) {
    const struct {
        const char* name;
        Layout layout;
    } cases[] = {
        {"RGB 8 none", Layout{}},
        {"RGB 8 Deflate", With([](Layout& l) { l.compression = COMPRESSION_ADOBE_DEFLATE; })},
        {"RGB 8 Deflate predictor", With([](Layout& l) { l.compression = COMPRESSION_ADOBE_DEFLATE; l.predictor = PREDICTOR_HORIZONTAL; })},
        {"RGB 8 LZW", With([](Layout& l) { l.compression = COMPRESSION_LZW; })},
        {"RGB 8 LZW predictor", With([](Layout& l) { l.compression = COMPRESSION_LZW; l.predictor = PREDICTOR_HORIZONTAL; })},
        {"RGB 8 PackBits", With([](Layout& l) { l.compression = COMPRESSION_PACKBITS; })},
        {"RGB 8 one strip", With([](Layout& l) { l.rowsPerStrip = kHeight; l.compression = COMPRESSION_ADOBE_DEFLATE; })},
        {"RGB 8 separate planes", With([](Layout& l) { l.separate = true; l.compression = COMPRESSION_LZW; })},
        {"RGB 8 tiles", With([](Layout& l) { l.tiled = true; l.compression = COMPRESSION_ADOBE_DEFLATE; })},
        {"RGB 8 tiles separate", With([](Layout& l) { l.tiled = true; l.separate = true; })},
        {"RGBA unassociated", With([](Layout& l) { l.samples = 4; l.extra = EXTRASAMPLE_UNASSALPHA; })},
        {"RGBA associated", With([](Layout& l) { l.samples = 4; l.extra = EXTRASAMPLE_ASSOCALPHA; })},
        {"RGBA undeclared extra", With([](Layout& l) { l.samples = 4; l.extra = EXTRASAMPLE_UNSPECIFIED; })},
        {"RGBA separate tiles", With([](Layout& l) { l.samples = 4; l.extra = EXTRASAMPLE_UNASSALPHA; l.tiled = true; l.separate = true; })},
        {"RGB 16", With([](Layout& l) { l.bits = 16; l.compression = COMPRESSION_ADOBE_DEFLATE; l.predictor = PREDICTOR_HORIZONTAL; })},
        {"RGBA 16 separate", With([](Layout& l) { l.bits = 16; l.samples = 4; l.extra = EXTRASAMPLE_UNASSALPHA; l.separate = true; })},
        {"grey 8", With([](Layout& l) { l.samples = 1; l.photometric = PHOTOMETRIC_MINISBLACK; })},
        {"grey 8 min-is-white", With([](Layout& l) { l.samples = 1; l.photometric = PHOTOMETRIC_MINISWHITE; })},
        {"grey + alpha", With([](Layout& l) { l.samples = 2; l.photometric = PHOTOMETRIC_MINISBLACK; l.extra = EXTRASAMPLE_UNASSALPHA; })},
        {"grey 16", With([](Layout& l) { l.samples = 1; l.bits = 16; l.photometric = PHOTOMETRIC_MINISBLACK; })},
        {"grey 4", With([](Layout& l) { l.samples = 1; l.bits = 4; l.photometric = PHOTOMETRIC_MINISBLACK; })},
        {"grey 2 tiles", With([](Layout& l) { l.samples = 1; l.bits = 2; l.photometric = PHOTOMETRIC_MINISBLACK; l.tiled = true; })},
        {"bilevel", With([](Layout& l) { l.samples = 1; l.bits = 1; l.photometric = PHOTOMETRIC_MINISWHITE; l.compression = COMPRESSION_PACKBITS; })},
        {"palette 8", With([](Layout& l) { l.samples = 1; l.photometric = PHOTOMETRIC_PALETTE; l.compression = COMPRESSION_LZW; })},
        {"palette 4", With([](Layout& l) { l.samples = 1; l.bits = 4; l.photometric = PHOTOMETRIC_PALETTE; })},
        {"palette 1", With([](Layout& l) { l.samples = 1; l.bits = 1; l.photometric = PHOTOMETRIC_PALETTE; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = WriteTiff(c.layout);
        ASSERT_FALSE(file.empty());
        SaveSeed(c.name, file);
        const DecodedImage image = Decode(file);
        ASSERT_TRUE(image.complete) << image.error;
        int channels = 0;
        const Bytes expected = Expected(c.layout, channels);
        EXPECT_EQ(image.header.channels, channels);
        EXPECT_EQ(image.header.width, static_cast<int32_t>(kWidth));
        EXPECT_TRUE(image.pixels == expected);
        EXPECT_TRUE(image.canariesIntact);
        EXPECT_EQ(HasNotice(image.notices, "16-bit samples reduced to 8 bits"), c.layout.bits == 16);
        EXPECT_NE(image.pastTheEnd, "another row");
    }
}

// JPEG-in-TIFF: the rows against libtiff's own RGBA reader of the same file
// (both over libjpeg: the same pixels), YCbCr and grey, strips and tiles.
TEST(TiffDecoder, JpegInTiffMatchesLibtiffsOwnReader) {
    const struct {
        const char* name;
        Layout layout;
    } cases[] = {
        {"YCbCr strips", With([](Layout& l) { l.photometric = PHOTOMETRIC_YCBCR; l.compression = COMPRESSION_JPEG; l.rowsPerStrip = 16; l.width = 40; l.height = 32; })},
        {"YCbCr tiles", With([](Layout& l) { l.photometric = PHOTOMETRIC_YCBCR; l.compression = COMPRESSION_JPEG; l.tiled = true; })},
        {"RGB strips", With([](Layout& l) { l.compression = COMPRESSION_JPEG; l.rowsPerStrip = 8; })},
        {"grey strips", With([](Layout& l) { l.samples = 1; l.photometric = PHOTOMETRIC_MINISBLACK; l.compression = COMPRESSION_JPEG; l.rowsPerStrip = 8; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = WriteTiff(c.layout);
        ASSERT_FALSE(file.empty());
        SaveSeed(std::string("jpeg ") + c.name, file);
        const DecodedImage image = Decode(file);
        ASSERT_TRUE(image.complete) << image.error;

        TempFolder folder;
        const std::string path = JoinPath(folder.Path(), "j.tif");
        ASSERT_TRUE(WriteBytes(path, file));
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        if (c.layout.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        std::vector<uint32_t> rgba(size_t{c.layout.width} * c.layout.height);
        ASSERT_TRUE(TIFFReadRGBAImageOriented(tiff, c.layout.width, c.layout.height, rgba.data(), ORIENTATION_TOPLEFT, 0));
        TIFFClose(tiff);
        const int channels = image.header.channels;
        ASSERT_EQ(channels, c.layout.samples);
        size_t differing = 0;
        for (size_t i = 0; i < rgba.size(); ++i) {
            const uint8_t want[3] = {static_cast<uint8_t>(TIFFGetR(rgba[i])), static_cast<uint8_t>(TIFFGetG(rgba[i])),
                                     static_cast<uint8_t>(TIFFGetB(rgba[i]))};
            for (int k = 0; k < channels; ++k) differing += image.pixels[i * channels + k] != want[k];
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(TiffDecoder, RefusesWhatItCannotReadWithTheReason) {
    const struct {
        const char* name;
        Layout layout;
        const char* error;
    } cases[] = {
        {"CMYK", With([](Layout& l) { l.samples = 4; l.photometric = PHOTOMETRIC_SEPARATED; }), "TIFF of CMYK pixels is not supported"},
        {"YCbCr without JPEG", With([](Layout& l) { l.photometric = PHOTOMETRIC_YCBCR; }), "TIFF YCbCr outside JPEG compression is not supported"},
        {"L*a*b*", With([](Layout& l) { l.photometric = PHOTOMETRIC_CIELAB; }), "TIFF of L*a*b* pixels is not supported"},
        {"float", With([](Layout& l) { l.bits = 32; l.sampleFormat = SAMPLEFORMAT_IEEEFP; }), "TIFF with floating-point samples is not supported"},
        {"signed", With([](Layout& l) { l.sampleFormat = SAMPLEFORMAT_INT; }), "TIFF with signed or complex samples is not supported"},
        {"32-bit", With([](Layout& l) { l.bits = 32; }), "TIFF bit depth 32 is not supported"},
        {"RGB of 4 bits", With([](Layout& l) { l.bits = 4; }), "TIFF of 3 samples of 4 bits for RGB pixels is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage image = Decode(WriteTiff(c.layout));
        EXPECT_FALSE(image.opened);
        EXPECT_EQ(image.error, c.error);
    }
}

// A refusal in either language, the kind of pixels a message of its own
// inside it; libtiff's own words about a damaged file left as it wrote
// them behind the tool's, the row the same.
TEST(TiffDecoder, RefusalsAreSaidInEitherLanguageWithLibtiffsWordsAsTheyAre) {
    const struct {
        const char* name;
        Layout layout;
        const char* english;
        const char* japanese;
    } cases[] = {
        {"CMYK", With([](Layout& l) { l.samples = 4; l.photometric = PHOTOMETRIC_SEPARATED; }),
         "TIFF of CMYK pixels is not supported", "CMYK の画素の TIFF には対応していません"},
        {"a transparency mask", With([](Layout& l) { l.samples = 1; l.bits = 1; l.photometric = PHOTOMETRIC_MASK; }),
         "TIFF of transparency mask pixels is not supported", "透過マスク の画素の TIFF には対応していません"},
        {"RGB of 4 bits", With([](Layout& l) { l.bits = 4; }),
         "TIFF of 3 samples of 4 bits for RGB pixels is not supported",
         "RGB の画素に 4 ビットのサンプルが 3 個の TIFF には対応していません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage image = Decode(WriteTiff(c.layout));
        EXPECT_FALSE(image.opened);
        EXPECT_EQ(Render(image.failure, Language::English), c.english);
        EXPECT_EQ(Render(image.failure, Language::Japanese), c.japanese);
    }

    // Deflate data overwritten: libtiff says why, in its words.
    Bytes cut = WriteTiff(With([](Layout& l) { l.compression = COMPRESSION_ADOBE_DEFLATE; }));
    std::fill(cut.begin() + 8, cut.begin() + 200, uint8_t{0xff});
    const DecodedImage image = Decode(cut);
    ASSERT_FALSE(image.complete);
    ASSERT_EQ(image.failure.id, "tiff-data-unreadable") << image.error;
    std::string library;
    for (const MessageArg& arg : image.failure.args) {
        if (arg.name == "library_text") library = arg.value;
    }
    ASSERT_FALSE(library.empty());
    const std::string row = std::to_string(image.rowsRead);
    EXPECT_EQ(Render(image.failure, Language::English), "TIFF data in row " + row + " cannot be read: " + library);
    const std::string japanese = Render(image.failure, Language::Japanese);
    EXPECT_EQ(japanese, "TIFF のデータが行 " + row + " で読めません: " + library);
    EXPECT_EQ(EnglishLeft(japanese, {library}), "") << japanese;
}

TEST(TiffDecoder, SizesAreCheckedBeforeAnythingIsAllocated) {
    DecodeLimits limits;
    limits.maxPixels = kWidth * kHeight - 1;
    DecodedImage image = Decode(WriteTiff(Layout{}), limits);
    EXPECT_EQ(image.error, "TIFF of 37 x 23 pixels exceeds the limit of 850 pixels");
    limits = {};
    limits.maxWidth = 36;
    EXPECT_EQ(Decode(WriteTiff(Layout{}), limits).error, "TIFF width 37 exceeds the limit 36");

    // A header claiming 20000 x 20000 in one strip of separate planes: the
    // strips would be 400 MB each: refused at open, before any is allocated.
    const Bytes huge = WriteTiff(With([](Layout& l) {
        l.separate = true;
        l.width = 20000;
        l.height = 1;
        l.rowsPerStrip = 1;
    }));
    TempFolder folder;
    const std::string path = JoinPath(folder.Path(), "h.tif");
    ASSERT_TRUE(WriteBytes(path, huge));
    TIFF* tiff = TIFFOpen(path.c_str(), "r+");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 20000u);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 20000u);
    TIFFRewriteDirectory(tiff);
    TIFFClose(tiff);
    image = Decode(ReadBytes(path));
    EXPECT_FALSE(image.opened);
    EXPECT_NE(image.error.find("too large to read"), std::string::npos) << image.error;

    // Truncated: every row that is there, then the reason.
    Bytes cut = WriteTiff(With([](Layout& l) { l.compression = COMPRESSION_ADOBE_DEFLATE; }));
    // Strips follow the header; the directory is at the end: cut a strip's bytes out by zeroing.
    std::fill(cut.begin() + 8, cut.begin() + 200, uint8_t{0xff});
    // libtiff's complaints come to the decoder's handlers, never to stderr.
    testing::internal::CaptureStderr();
    image = Decode(cut);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(image.complete);
    EXPECT_NE(image.error.find("cannot be read"), std::string::npos) << image.error;
}

TEST(TiffDecoder, MultiPageFileGivesItsFirstPageWithANotice) {
    const Layout two = With([](Layout& l) { l.pages = 2; });
    SaveSeed("two pages", WriteTiff(two));
    const DecodedImage image = Decode(WriteTiff(two));
    ASSERT_TRUE(image.complete) << image.error;
    int channels = 0;
    EXPECT_TRUE(image.pixels == Expected(two, channels));
    EXPECT_TRUE(HasNotice(image.notices, "multi-page TIFF: only its first image is read"));
    EXPECT_FALSE(HasNotice(Decode(WriteTiff(Layout{})).notices, "multi-page"));
}

TEST(TiffDecoder, IsSniffedByEitherByteOrderAndBigTiff) {
    const Bytes little = WriteTiff(Layout{});
    EXPECT_EQ(SniffFormat(little.data(), little.size()), FileFormat::Tiff);
    for (const char* start : {"MM\0*", "II+\0", "MM\0+"}) {
        EXPECT_EQ(SniffFormat(reinterpret_cast<const uint8_t*>(start), 4), FileFormat::Tiff) << start;
    }
    EXPECT_EQ(SniffFormat(reinterpret_cast<const uint8_t*>("II*"), 3), FileFormat::Unknown);
    EXPECT_EQ(FormatOfExtension("a.TIFF"), FileFormat::Tiff);
    EXPECT_EQ(FormatOfExtension("a.tif"), FileFormat::Tiff);

    // A big-endian BigTIFF, tiled, reads as the little-endian one.
    TempFolder folder;
    const std::string path = JoinPath(folder.Path(), "b.tif");
    const Layout layout = With([](Layout& l) { l.tiled = true; l.compression = COMPRESSION_ADOBE_DEFLATE; });
    TIFF* tiff = TIFFOpen(path.c_str(), "w8b");
    ASSERT_NE(tiff, nullptr);
    std::vector<uint16_t> map;
    SetFields(tiff, layout, map);
    for (uint32_t y = 0; y < kHeight; y += 16) {
        for (uint32_t x = 0; x < kWidth; x += 16) {
            std::vector<uint8_t> tile = Pack(layout, x, std::min(x + 16, kWidth), y, std::min(y + 16, kHeight), 0, 3, 16);
            tile.resize(static_cast<size_t>(TIFFTileSize(tiff)), 0);
            TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, 0), tile.data(), static_cast<tmsize_t>(tile.size()));
        }
    }
    TIFFClose(tiff);
    const Bytes big = ReadBytes(path);
    SaveSeed("bigtiff big-endian tiles", big);
    EXPECT_EQ(std::string(big.begin(), big.begin() + 4), std::string("MM\0+", 4));
    const DecodedImage image = Decode(big);
    ASSERT_TRUE(image.complete) << image.error;
    int channels = 0;
    EXPECT_TRUE(image.pixels == Expected(layout, channels));
}

// ---------- the encoder ----------

// Encodes `pixels` of `header` as TIFF with `options`.
Bytes Encode(const ImageHeader& header, const Bytes& pixels, const EncodeOptions& options = {},
             std::vector<std::string>* notices = nullptr) {
    MemoryFile out(Bytes{});
    OpenedEncoder opened = OpenEncoder(FileFormat::Tiff, out.file, header, options);
    if (opened.encoder == nullptr) return {};
    if (notices != nullptr) *notices = English(opened.notices);
    Message error;
    const size_t stride = static_cast<size_t>(header.width) * header.channels;
    for (int32_t y = 0; y < header.height; ++y) {
        if (!opened.encoder->WriteRow(pixels.data() + y * stride, error)) return {};
    }
    if (!opened.encoder->Finish(error)) return {};
    return ContentsOf(out.file);
}

Bytes Picture(int32_t width, int32_t height, int channels) {
    Bytes pixels(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + i / 97);
    return pixels;
}

TEST(TiffEncoder, WritesDeflateWithPredictorThatLibtiffReadsBack) {
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        ImageHeader header;
        header.width = 301;
        header.height = 250;  // several strips
        header.channels = channels;
        const Bytes pixels = Picture(header.width, header.height, channels);
        const Bytes file = Encode(header, pixels);
        ASSERT_FALSE(file.empty());

        TempFolder folder;
        const std::string path = JoinPath(folder.Path(), "e.tif");
        ASSERT_TRUE(WriteBytes(path, file));
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint16_t compression = 0, predictor = 0, samples = 0, extra = 0;
        const uint16_t* kinds = nullptr;
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
        EXPECT_EQ(predictor, PREDICTOR_HORIZONTAL);
        EXPECT_EQ(samples, channels);
        EXPECT_GT(TIFFNumberOfStrips(tiff), 1u);
        if (channels % 2 == 0) {
            ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds));
            EXPECT_EQ(kinds[0], EXTRASAMPLE_UNASSALPHA);
        }
        Bytes read;
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
        for (int32_t y = 0; y < header.height; ++y) {
            ASSERT_EQ(TIFFReadScanline(tiff, row.data(), static_cast<uint32_t>(y), 0), 1);
            read.insert(read.end(), row.begin(), row.end());
        }
        TIFFClose(tiff);
        EXPECT_TRUE(read == pixels);
        const DecodedImage back = Decode(file);
        ASSERT_TRUE(back.complete) << back.error;
        EXPECT_TRUE(back.pixels == pixels);
    }
    // --compression 0: none.
    ImageHeader header;
    header.width = 10;
    header.height = 10;
    EncodeOptions none;
    none.pngCompression = 0;
    const Bytes plain = Encode(header, Picture(10, 10, 3), none);
    EXPECT_GE(plain.size(), 300u);
    EXPECT_TRUE(Decode(plain).pixels == Picture(10, 10, 3));
}

TEST(TiffEncoder, KeepsIccXmpExifAndResolution) {
    ImageHeader header;
    header.width = 20;
    header.height = 10;
    header.channels = 3;
    ImageMetadata& meta = header.meta;
    meta.icc = Bytes(600, 7);
    meta.icc[0] = 0;
    meta.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>kept</x:xmpmeta>";
    meta.density = {DensityUnit::PerCentimetre, 118, 59};
    meta.text.push_back({"Title", "a title", "", ""});
    // Big-endian EXIF: IFD0 with Make, Orientation and the EXIF and GPS
    // pointers; the EXIF IFD with an exposure time (RATIONAL) and a user
    // comment; the GPS IFD with its latitude reference.
    const Bytes exif = {
        'M', 'M', 0, 42, 0, 0, 0, 8,
        0, 4,                                   // IFD0: 4 entries at 8
        0x01, 0x0f, 0, 2, 0, 0, 0, 4, 'C', 'a', 'm', 0,       // Make "Cam"
        0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,             // Orientation 6
        0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0, 0, 62,            // EXIF IFD at 62
        0x88, 0x25, 0, 4, 0, 0, 0, 1, 0, 0, 0, 106,           // GPS IFD at 106
        0, 0, 0, 0,                                           // no next IFD
        0, 2,                                   // EXIF IFD: 2 entries at 62
        0x82, 0x9a, 0, 5, 0, 0, 0, 1, 0, 0, 0, 92,            // ExposureTime at 92
        0x92, 0x86, 0, 7, 0, 0, 0, 6, 0, 0, 0, 100,           // UserComment at 100
        0, 0, 0, 0,
        0, 0, 0, 1, 0, 0, 0, 125,                             // 1/125
        'h', 'e', 'l', 'l', 'o', '!',
        0, 1,                                   // GPS IFD: 1 entry at 106
        0x00, 0x01, 0, 2, 0, 0, 0, 2, 'N', 0, 0, 0,           // GPSLatitudeRef "N"
        0, 0, 0, 0};
    ASSERT_EQ(exif.size(), 124u);
    meta.exif = exif;
    std::vector<std::string> notices;
    const Bytes file = Encode(header, Picture(20, 10, 3), {}, &notices);
    ASSERT_FALSE(file.empty());
    SaveSeed("metadata", file);
    EXPECT_TRUE(HasNotice(notices, "text dropped: TIFF cannot hold it"));

    // libtiff finds the EXIF directory with its values.
    TempFolder folder;
    const std::string path = JoinPath(folder.Path(), "m.tif");
    ASSERT_TRUE(WriteBytes(path, file));
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    const char* make = nullptr;
    uint16_t orientation = 0;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_MAKE, &make));
    EXPECT_STREQ(make, "Cam");
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation));
    EXPECT_EQ(orientation, 6);
    toff_t exifAt = 0;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exifAt));
    ASSERT_TRUE(TIFFReadEXIFDirectory(tiff, exifAt));
    double exposure = 0;  // libtiff hands EXIF rationals out as doubles in 4.5
    float exposureFloat = 0;
    if (TIFFFieldWithTag(tiff, EXIFTAG_EXPOSURETIME) != nullptr &&
        TIFFFieldSetGetSize(TIFFFieldWithTag(tiff, EXIFTAG_EXPOSURETIME)) == 8) {
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposure));
    } else {
        ASSERT_TRUE(TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposureFloat));
        exposure = exposureFloat;
    }
    EXPECT_NEAR(exposure, 1.0 / 125, 1e-6);
    TIFFSetDirectory(tiff, 0);
    toff_t gpsAt = 0;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_GPSIFD, &gpsAt));
    ASSERT_TRUE(TIFFReadGPSDirectory(tiff, gpsAt));
    const char* latitudeRef = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, GPSTAG_LATITUDEREF, &latitudeRef));
    EXPECT_STREQ(latitudeRef, "N");
    TIFFClose(tiff);

    // And the decoder gives it all back.
    const DecodedImage back = Decode(file);
    ASSERT_TRUE(back.complete) << back.error;
    const ImageMetadata& got = back.header.meta;
    EXPECT_TRUE(got.icc == meta.icc);
    EXPECT_EQ(got.xmp, meta.xmp);
    EXPECT_EQ(got.density.unit, DensityUnit::PerCentimetre);
    EXPECT_EQ(got.density.x, 118u);
    EXPECT_EQ(got.density.y, 59u);
    ASSERT_GE(got.exif.size(), 8u);
    // Read the EXIF structure back with a small walker: the same entries.
    const Bytes& e = got.exif;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(e[at] | e[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    ASSERT_EQ(std::string(e.begin(), e.begin() + 4), std::string("II*\0", 4));
    const size_t ifd0 = u32(4);
    uint32_t exifIfd = 0, gpsIfd = 0;
    bool sawMake = false, sawOrientation = false;
    for (uint32_t i = 0; i < u16(ifd0); ++i) {
        const size_t at = ifd0 + 2 + 12 * i;
        if (u16(at) == 0x010f) sawMake = std::string(e.begin() + u32(at + 8) * 0 + at + 8, e.begin() + at + 11) == "Cam";
        if (u16(at) == 0x0112) sawOrientation = u16(at + 8) == 6;
        if (u16(at) == 0x8769) exifIfd = u32(at + 8);
        if (u16(at) == 0x8825) gpsIfd = u32(at + 8);
    }
    EXPECT_TRUE(sawMake);
    EXPECT_TRUE(sawOrientation);
    ASSERT_NE(exifIfd, 0u);
    ASSERT_EQ(u16(exifIfd), 2u);
    const size_t exposureEntry = exifIfd + 2;
    EXPECT_EQ(u16(exposureEntry), 0x829au);
    EXPECT_EQ(u32(u32(exposureEntry + 8)), 1u);
    EXPECT_EQ(u32(u32(exposureEntry + 8) + 4), 125u);
    const size_t commentEntry = exifIfd + 14;
    EXPECT_EQ(u16(commentEntry), 0x9286u);
    const size_t comment = u32(commentEntry + 8);
    EXPECT_EQ(std::string(e.begin() + comment, e.begin() + comment + 6), "hello!");
    ASSERT_NE(gpsIfd, 0u);
    ASSERT_EQ(u16(gpsIfd), 1u);
    EXPECT_EQ(u16(gpsIfd + 2), 0x0001u);
    EXPECT_EQ(e[gpsIfd + 2 + 8], 'N');
}

// IPTC: a bare record (tag 33723) is read as the Photoshop resource that
// holds it, and written back among Photoshop's resources (tag 34377).
TEST(TiffCodec, CarriesIptc) {
    const Bytes record = {0x1c, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1c, 0x02, 0x05, 0x00, 0x02, 'A', 'B'};
    const Bytes file = WriteTiff(Layout{}, [&](TIFF* tiff) {
        TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, static_cast<uint32_t>(record.size()), record.data());
    });
    const DecodedImage image = Decode(file);
    ASSERT_TRUE(image.complete) << image.error;
    const Bytes resources = PhotoshopResources(image.header.meta);
    ASSERT_GE(resources.size(), 12 + record.size());
    EXPECT_EQ(std::string(resources.begin(), resources.begin() + 6), std::string("8BIM\x04\x04", 6));
    EXPECT_TRUE(std::search(resources.begin(), resources.end(), record.begin(), record.end()) != resources.end());

    const Bytes written = Encode(image.header, image.pixels);
    TempFolder folder;
    const std::string path = JoinPath(folder.Path(), "i.tif");
    ASSERT_TRUE(WriteBytes(path, written));
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_PHOTOSHOP, &count, &data));
    EXPECT_TRUE(Bytes(data, data + count) == resources);
    TIFFClose(tiff);
    EXPECT_TRUE(PhotoshopResources(Decode(written).header.meta) == resources);
}

#ifdef __linux__
// The process's peak resident memory, in KiB (VmHWM).
long PeakKib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

// A tall striped Deflate TIFF of 100 MB of pixels, written and read a row
// at a time: the peak memory grows by far less than the picture.
TEST(TiffDecoder, ReadsATallStripedFileInMemoryOfItsWidth) {
    const uint32_t width = 1000, height = 33000;  // 99 MB of RGB
    TempFolder folder;
    const std::string path = JoinPath(folder.Path(), "tall.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    Layout layout = With([&](Layout& l) {
        l.width = width;
        l.height = height;
        l.rowsPerStrip = height;  // one strip: it must still be read a row at a time
        l.compression = COMPRESSION_ADOBE_DEFLATE;
    });
    std::vector<uint16_t> map;
    SetFields(tiff, layout, map);
    std::vector<uint8_t> row(width * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width * 3; ++x) row[x] = static_cast<uint8_t>((x + y) / 64);
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);

    const long before = PeakKib();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    OpenedDecoder opened = OpenDecoderOf(FileFormat::Tiff, file, {});
    ASSERT_NE(opened.decoder, nullptr) << opened.error;
    Message error;
    bool same = true;
    for (uint32_t y = 0; y < height; ++y) {
        ASSERT_TRUE(opened.decoder->ReadRow(row.data(), error)) << error;
        same &= row[5] == static_cast<uint8_t>((5 + y) / 64);
    }
    opened.decoder.reset();
    std::fclose(file);
    EXPECT_TRUE(same);
    const long grown = PeakKib() - before;
    EXPECT_LT(grown, 16 * 1024) << "peak memory grew by " << grown << " KiB";
}
#endif

}  // namespace
