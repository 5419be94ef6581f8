// The image libraries this build links (lm_zlib, lm_libpng, lm_libjpeg):
// they are the releases of the Debian packages on the build machine (the
// expected versions come from dpkg at configure time), and they work through
// their own plain interfaces: PNG and JPEG images encoded and decoded in
// memory, arithmetic coding both ways, corrupt data refused.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#if LM_EXPECT_JPEG_SIMD
// libjpeg-turbo's own probes, in the static library only: 1 when the SIMD
// code for that step is built in and the CPU can run it.
extern "C" int jsimd_can_rgb_ycc(void);
extern "C" int jsimd_can_idct_islow(void);
#endif

namespace {

// "1.6.39" -> 1 * scale^2 + 6 * scale + 39, the libraries' own version numbers.
long VersionNumber(const std::string& version, long scale)
{
    long major = 0, minor = 0, patch = 0;
    // All three numbers must parse: "1.3" gives -1, which matches no release, while text after the
    // third number is ignored. With scale 100, "1.6.39" becomes (1 * 100 + 6) * 100 + 39 = 10639.
    if (std::sscanf(version.c_str(), "%ld.%ld.%ld", &major, &minor, &patch) != 3)
        return -1;
    return (major * scale + minor) * scale + patch;
}

TEST(ImageLibraries, AreTheReleasesOfTheInstalledDebianPackages)
{
    std::printf("zlib %s (Debian %s), libpng %s (Debian %s), libjpeg-turbo %d, API %d (Debian %s)\n",
                zlibVersion(), LM_ZLIB_DEBIAN_VERSION, png_get_libpng_ver(nullptr),
                LM_LIBPNG_DEBIAN_VERSION, LIBJPEG_TURBO_VERSION_NUMBER, JPEG_LIB_VERSION,
                LM_LIBJPEG_DEBIAN_VERSION);
    EXPECT_STREQ(zlibVersion(), LM_ZLIB_VERSION);
    EXPECT_STREQ(zlibVersion(), ZLIB_VERSION);  // library and header agree
    EXPECT_EQ(png_access_version_number(), static_cast<png_uint_32>(VersionNumber(LM_LIBPNG_VERSION, 100)));
    EXPECT_EQ(png_access_version_number(), static_cast<png_uint_32>(PNG_LIBPNG_VER));
    // libjpeg-turbo gives the patch level three decimal digits, hence scale 1000: "2.1.5" would be
    // 2001005. The macro comes from the header, so this line checks the release of the headers
    // compiled against.
    EXPECT_EQ(LIBJPEG_TURBO_VERSION_NUMBER, VersionNumber(LM_LIBJPEG_VERSION, 1000));
    EXPECT_EQ(JPEG_LIB_VERSION, LM_LIBJPEG_API_VERSION);
    // jpeg_create_* checks the library's own API version against the header's.
}

TEST(ImageLibraries, TiffAndWebpAreTheReleasesOfTheInstalledDebianPackages)
{
    const std::string tiff = TIFFGetVersion();
    // rfind with position 0 can match only at the start, so this is a prefix test. The newline
    // after the version keeps a release such as 4.5.1 from matching 4.5.10.
    EXPECT_EQ(tiff.rfind(std::string("LIBTIFF, Version ") + LM_LIBTIFF_VERSION + "\n", 0), 0u) << tiff;
    // Deflate, LZW, PackBits and JPEG built in; none of the other external codecs.
    for (uint16_t codec : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_JPEG})
        EXPECT_TRUE(TIFFIsCODECConfigured(codec)) << codec;
#if LM_TIFF_FROM_SOURCE  // Debian's own libtiff links them all
    for (uint16_t codec : {COMPRESSION_ZSTD, COMPRESSION_LZMA, COMPRESSION_JBIG, COMPRESSION_WEBP, COMPRESSION_LERC})
        EXPECT_FALSE(TIFFIsCODECConfigured(codec)) << codec;
#endif
    // WebP packs one byte per part, hence scale 256: "1.2.4" would be 0x010204. The decoder,
    // encoder and mux libraries must all report this one number.
    const long webp = VersionNumber(LM_LIBWEBP_VERSION, 256);
    EXPECT_EQ(WebPGetDecoderVersion(), webp);
    EXPECT_EQ(WebPGetEncoderVersion(), webp);
    EXPECT_EQ(WebPGetMuxVersion(), webp);
}

TEST(ImageLibraries, ZlibRoundTrip)
{
    std::vector<unsigned char> data(100000);
    // The pattern repeats after 8192 bytes (i * 7 has a period of 256 in its low byte, i >> 5 one
    // of 8192). That lies within deflate's 32 KiB window, so the packed data must come out
    // smaller.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>((i * 7) ^ (i >> 5));
    // packedSize goes into compress2 as the capacity and comes back as the length written. The
    // vector is not shrunk, so later lines must use packedSize and not packed.size().
    uLongf packedSize = compressBound(data.size());
    std::vector<unsigned char> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, data.data(), data.size(), 9), Z_OK);
    EXPECT_LT(packedSize, data.size());
    std::vector<unsigned char> unpacked(data.size());
    uLongf unpackedSize = unpacked.size();
    ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
    EXPECT_EQ(unpackedSize, data.size());
    EXPECT_EQ(unpacked, data);
    packed[packedSize / 2] ^= 0x55;  // the Adler-32 check or the stream itself fails
    // uncompress overwrote this with the length it produced, so it is set to the full capacity
    // again; a failure must come from the damaged byte, not from a short buffer.
    unpackedSize = unpacked.size();
    EXPECT_NE(uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
}

// --- PNG -------------------------------------------------------------------

struct PngImage {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
    int bitDepth = 0;
    int interlace = PNG_INTERLACE_NONE;
    // DecodePng does not fill this in, so a decoded image cannot be compared by palette.
    std::vector<png_byte> palette;  // RGB triples, for PNG_COLOR_TYPE_PALETTE
    // One packed row per image line, top to bottom. EncodePng hands libpng bare pointers, so there
    // must be at least height rows, each as long as width, colour type and bit depth require.
    std::vector<std::vector<png_byte>> rows;
};

// A PNG file in memory: PngWrite appends to bytes and PngRead takes from readAt onwards. A freshly
// encoded buffer can be decoded straight away; decoding it a second time needs readAt set back to
// 0.
struct PngBuffer {
    std::vector<png_byte> bytes;
    size_t readAt = 0;
};

void PngWrite(png_structp png, png_bytep data, size_t size)
{
    auto* buffer = static_cast<PngBuffer*>(png_get_io_ptr(png));
    buffer->bytes.insert(buffer->bytes.end(), data, data + size);
}

void PngRead(png_structp png, png_bytep data, size_t size)
{
    auto* buffer = static_cast<PngBuffer*>(png_get_io_ptr(png));
    // readAt moves only after this check, so it never passes the size and the subtraction cannot
    // wrap. png_error does not return: it ends in the setjmp branch of DecodePng, and the copy
    // below is not reached.
    if (buffer->bytes.size() - buffer->readAt < size)
        png_error(png, "read past the end of the buffer");
    std::memcpy(data, buffer->bytes.data() + buffer->readAt, size);
    buffer->readAt += size;
}

// Serves as both the error and the warning handler. Returning from an error is allowed: libpng
// then goes on to its default handler, which jumps to the point set through png_jmpbuf.
void PngQuiet(png_structp, png_const_charp) {}

// Encodes image into out; false if libpng reported an error.
bool EncodePng(const PngImage& image, PngBuffer* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuiet, PngQuiet);
    // If the first creation fails, info is null too, so the single test below covers both
    // failures.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Filled before setjmp and not changed after it, so the vector is still valid when an error
    // jumps back, and its destructor runs on that return as well.
    std::vector<png_bytep> rows;
    for (const auto& row : image.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, PngWrite, nullptr);
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
                 image.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // This has to follow png_set_IHDR: libpng checks the palette's length against the colour type
    // and bit depth stored there.
    if (image.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> colors;
        for (size_t i = 0; i + 2 < image.palette.size(); i += 3)
            colors.push_back({image.palette[i], image.palette[i + 1], image.palette[i + 2]});
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    }
    // Only the pointers are stored here; rows and the image behind them must live until
    // png_write_png has returned.
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Decodes in into image, rows as stored (no transformations); false if
// libpng reported an error.
bool DecodePng(PngBuffer* in, PngImage* image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngQuiet, PngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // The fields of image are assigned after png_read_png has succeeded, so a file refused there
    // leaves image as it was.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, in, PngRead);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    image->width = png_get_image_width(png, info);
    image->height = png_get_image_height(png, info);
    image->colorType = png_get_color_type(png, info);
    image->bitDepth = png_get_bit_depth(png, info);
    image->interlace = png_get_interlace_type(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // These rows belong to libpng and go with png_destroy_read_struct, so they are copied before
    // that call. Interlaced images are already put together into full rows at this point.
    png_bytepp rows = png_get_rows(png, info);
    image->rows.clear();
    for (png_uint_32 y = 0; y < image->height; ++y)
        image->rows.emplace_back(rows[y], rows[y] + rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// channels has to agree with colorType (1 for palette indices), since the test works out its row
// length from it. name becomes part of the test's name, where only letters, digits and underscores
// are allowed.
struct PngCase {
    const char* name;
    int colorType;
    int bitDepth;
    int channels;
    int interlace;
};

class PngRoundTrip : public testing::TestWithParam<PngCase> {};

TEST_P(PngRoundTrip, DecodesWhatItEncoded)
{
    const PngCase& c = GetParam();
    PngImage image;
    image.width = 13;
    image.height = 9;
    image.colorType = c.colorType;
    image.bitDepth = c.bitDepth;
    image.interlace = c.interlace;
    if (c.colorType == PNG_COLOR_TYPE_PALETTE)
        for (int i = 0; i < (1 << c.bitDepth) * 3; ++i)
            image.palette.push_back(static_cast<png_byte>(i * 37));
    // For the 4-bit palette case this is 13 * 1 * 4 = 52 bits, rounded up to 7 bytes with 4 bits
    // unused; rgb8 gives 312 bits, exactly 39 bytes.
    const size_t rowBits = image.width * c.channels * c.bitDepth;
    const size_t rowBytes = (rowBits + 7) / 8;
    // The bits past a row's last pixel carry nothing (libpng may leave them
    // as it found them): cleared on both sides before comparing.
    const auto clearPadding = [&](std::vector<png_byte>* row) {
        // PNG puts the leftmost pixel in the high bits, so the unused bits are the low ones: with
        // 4 spare the mask is 0xf0. Where a row fills its last byte the shift is 0 and nothing is
        // cleared.
        row->back() &= static_cast<png_byte>(0xff << (rowBytes * 8 - rowBits));
    };
    for (png_uint_32 y = 0; y < image.height; ++y) {
        std::vector<png_byte> row(rowBytes);
        for (size_t x = 0; x < rowBytes; ++x)
            row[x] = static_cast<png_byte>(x * 29 + y * 71 + (x * y) % 13);
        clearPadding(&row);
        image.rows.push_back(row);
    }
    PngBuffer file;
    ASSERT_TRUE(EncodePng(image, &file));
    ASSERT_GT(file.bytes.size(), 8u);
    EXPECT_EQ(png_sig_cmp(file.bytes.data(), 0, 8), 0);

    PngImage back;
    ASSERT_TRUE(DecodePng(&file, &back));
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.colorType, image.colorType);
    EXPECT_EQ(back.bitDepth, image.bitDepth);
    EXPECT_EQ(back.interlace, image.interlace);
    ASSERT_EQ(back.rows.size(), image.rows.size());
    for (auto& row : back.rows) {
        // Checked before clearPadding, whose mask fits only a last byte at index rowBytes - 1.
        ASSERT_EQ(row.size(), rowBytes);
        clearPadding(&row);
    }
    EXPECT_EQ(back.rows, image.rows);

    // Corrupt one byte inside the image data: the chunk's CRC no longer
    // matches, and libpng refuses the file instead of handing back pixels.
    const png_byte idat[4] = {'I', 'D', 'A', 'T'};
    auto at = std::search(file.bytes.begin(), file.bytes.end(), idat, idat + 4);
    ASSERT_NE(at, file.bytes.end());
    // at[0] to at[3] hold the chunk type and at[4] and at[5] the two-byte zlib header, so this
    // changes the first byte of the deflate data.
    at[6] ^= 0x20;
    // Without going back to the start, PngRead would run out of bytes and the decode would fail
    // whether or not the corruption was noticed.
    file.readAt = 0;
    EXPECT_FALSE(DecodePng(&file, &back));
}

INSTANTIATE_TEST_SUITE_P(
    ImageLibraries, PngRoundTrip,
    testing::Values(PngCase{"rgb8", PNG_COLOR_TYPE_RGB, 8, 3, PNG_INTERLACE_NONE},
                    PngCase{"rgba8_adam7", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, PNG_INTERLACE_ADAM7},
                    PngCase{"grey16", PNG_COLOR_TYPE_GRAY, 16, 1, PNG_INTERLACE_NONE},
                    PngCase{"palette4_adam7", PNG_COLOR_TYPE_PALETTE, 4, 1, PNG_INTERLACE_ADAM7}),
    [](const testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// --- JPEG ------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg knows only this part, and JpegFail casts its address
    // back to the whole JpegError to reach jump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process. libjpeg does not expect this
// function to return, so it jumps to the setjmp of whichever of EncodeJpeg or DecodeJpeg is
// running.
void JpegFail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Counts warnings (level -1) as libjpeg's own message routine does, without
// printing them.
void JpegQuiet(j_common_ptr cinfo, int level)
{
    if (level < 0)
        cinfo->err->num_warnings++;
}

enum class JpegCoding { Baseline, Progressive, Arithmetic };

// Encodes an RGB image (width * height * 3 bytes) into out.
bool EncodeJpeg(const std::vector<unsigned char>& rgb, int width, int height, JpegCoding coding,
                bool subsample, std::vector<unsigned char>* out)
{
    jpeg_compress_struct cinfo;
    JpegError error;
    // The manager is in place before jpeg_create_compress, which can itself report an error.
    // jpeg_std_error fills in all the handlers, so error_exit is replaced after it.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // With a null buffer and size 0 libjpeg allocates the memory itself and enlarges it as needed;
    // it is ours to release with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that is set first; it also resets quality, sampling and entropy
    // coding, so those choices come after it.
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation values to 255, which baseline files require.
    jpeg_set_quality(&cinfo, 95, TRUE);
    // Only the first component, luma, is changed; chroma stays at 1. A factor of 2 therefore
    // stores chroma at half size both ways (4:2:0), and 1 stores it in full (4:4:4). The library's
    // default is 2, so 1 has to be set too.
    const int factor = subsample ? 2 : 1;
    cinfo.comp_info[0].h_samp_factor = factor;
    cinfo.comp_info[0].v_samp_factor = factor;
    if (coding == JpegCoding::Progressive)
        jpeg_simple_progression(&cinfo);
    if (coding == JpegCoding::Arithmetic)
        cinfo.arith_code = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // buffer and size are final only after this call, which writes out what is still pending.
    // jpeg_destroy_compress leaves the buffer alone, so it can still be copied afterwards.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out->assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

struct JpegDecoded {
    int width = 0;
    int height = 0;
    bool progressive = false;
    bool arithmetic = false;
    std::vector<unsigned char> rgb;
};

// Decodes a JPEG into RGB; false if libjpeg reported an error (warnings,
// such as data that ends early, count as errors here).
bool DecodeJpeg(const std::vector<unsigned char>& file, JpegDecoded* image)
{
    jpeg_decompress_struct cinfo;
    JpegError error;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    // When the data runs out, libjpeg only warns, supplies an end marker itself and decodes on.
    // The warning count is what makes this function return false for such a file.
    error.manager.emit_message = JpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // The bytes are not copied, so file must outlive the decoding. An empty file is an error here
    // and ends in the setjmp branch.
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header chooses a default output colour space, so this comes after it, and before
    // jpeg_start_decompress, which fixes the output's size and format.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image->width = static_cast<int>(cinfo.output_width);
    image->height = static_cast<int>(cinfo.output_height);
    image->progressive = cinfo.progressive_mode != 0;
    image->arithmetic = cinfo.arith_code != 0;
    image->rgb.assign(static_cast<size_t>(image->width) * image->height * 3, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &image->rgb[static_cast<size_t>(cinfo.output_scanline) * image->width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // Read after jpeg_finish_decompress, which goes on to the end marker and can still add
    // warnings.
    const bool clean = error.manager.num_warnings == 0;
    jpeg_destroy_decompress(&cinfo);
    return clean;
}

struct JpegCase {
    const char* name;
    JpegCoding coding;
    bool subsample;
    unsigned char startOfFrame;  // the SOFn marker's second byte
};

class JpegRoundTrip : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegRoundTrip, DecodesCloseToWhatItEncoded)
{
    const JpegCase& c = GetParam();
    // 37 x 21 leaves 5 columns and 5 rows over both in 8 x 8 blocks and in 16 x 16 MCUs, so the
    // encoder has to pad the right and bottom edges and the decoder to crop them.
    const int width = 37, height = 21;  // not whole blocks or MCUs
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // The channels stay within a byte: red reaches 216, green 220, and blue runs from 88
            // to 200. A value that wrapped round would make a sharp edge, and the error limit
            // below counts on a smooth picture.
            p[0] = static_cast<unsigned char>(x * 6);
            p[1] = static_cast<unsigned char>(y * 11);
            p[2] = static_cast<unsigned char>(128 + (x - y) * 2);
        }
    std::vector<unsigned char> file;
    ASSERT_TRUE(EncodeJpeg(rgb, width, height, c.coding, c.subsample, &file));
    ASSERT_GT(file.size(), 4u);
    EXPECT_EQ(file[0], 0xff);
    EXPECT_EQ(file[1], 0xd8);
    // In compressed data a 0xff byte is followed by 0x00 or a restart marker's code, so this pair
    // cannot turn up there by chance.
    const unsigned char sof[2] = {0xff, c.startOfFrame};
    EXPECT_NE(std::search(file.begin(), file.end(), sof, sof + 2), file.end())
        << "no SOF marker 0xff" << std::hex << int(c.startOfFrame);

    JpegDecoded back;
    ASSERT_TRUE(DecodeJpeg(file, &back));
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.height, height);
    EXPECT_EQ(back.progressive, c.coding == JpegCoding::Progressive);
    EXPECT_EQ(back.arithmetic, c.coding == JpegCoding::Arithmetic);
    ASSERT_EQ(back.rgb.size(), rgb.size());
    // The largest difference in any one channel of any pixel. Subsampled files get the wider limit
    // because four pixels share one chroma sample.
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(back.rgb[i]) - int(rgb[i])));
    EXPECT_LE(worst, c.subsample ? 24 : 12);  // a smooth picture at quality 95

    // Cut off inside the entropy-coded data: an error or a warning, never a
    // clean decode of pixels that were not there.
    file.resize(file.size() / 2);
    // back still has the pixels of the first decode or a part of the second, so only the return
    // value is checked.
    EXPECT_FALSE(DecodeJpeg(file, &back));
}

// 0xc0 is SOF0 (baseline), 0xc2 SOF2 (progressive) and 0xc9 SOF9 (sequential with arithmetic
// coding); a new case needs the code that matches its JpegCoding.
INSTANTIATE_TEST_SUITE_P(
    ImageLibraries, JpegRoundTrip,
    testing::Values(JpegCase{"baseline_444", JpegCoding::Baseline, false, 0xc0},
                    JpegCase{"baseline_420", JpegCoding::Baseline, true, 0xc0},
                    JpegCase{"progressive_420", JpegCoding::Progressive, true, 0xc2},
                    JpegCase{"arithmetic_444", JpegCoding::Arithmetic, false, 0xc9},
                    JpegCase{"arithmetic_420", JpegCoding::Arithmetic, true, 0xc9}),
    [](const testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

#if LM_EXPECT_JPEG_SIMD
// The round trips look only at pixels and would pass on the plain C code as well. These probes
// cover one step of encoding (RGB to YCbCr) and one of decoding (the default inverse DCT).
TEST(ImageLibraries, LibjpegTurboRunsItsSimdCode)
{
    EXPECT_EQ(jsimd_can_rgb_ycc(), 1);
    EXPECT_EQ(jsimd_can_idct_islow(), 1);
}
#endif

}  // namespace
