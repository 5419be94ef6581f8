// The JPEG codec against libjpeg's plain interface: files of every kind the
// decoder takes are made here with jpeg_* calls and decoded both ways
// (pixels identical, and close to the picture they were made from); what
// the encoder writes is read back with jpeg_* calls; damaged, cut-short and
// hostile files fail with their reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imageio/jpeg_parallel_decode.h"
#include "imageio/jpeg_parallel_encode.h"
#include "tests/imageio/jpeg_scan_check.h"
#include "tests/support/codec_harness.h"
#include "tests/support/english_left.h"

#ifdef _WIN32
#include <windows.h>

#include "os/text.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// ---- pictures and files ----

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;
    // Interleaved samples in rows without padding: sample k of pixel (x, y) sits at (y * width +
    // x) * channels + k, and the size must be width * height * channels. MakeJpeg, EncodeWithOurs
    // and Compare index or measure it on that footing.
    Bytes pixels;
};

// Smooth, so that JPEG keeps it closely: red rises to the right, green
// downwards, blue outwards from the top-left corner; grey is their mean;
// samples past the third are an alpha ramp.
Picture Pattern(int width, int height, int channels) {
    Picture p{width, height, channels, Bytes(static_cast<size_t>(width) * height * channels)};
    // The divisors are the last column and the last row, so red reaches exactly 255 at the right
    // edge and green at the bottom. A width or height of 1 would divide by 0, so 1 stands in; x or
    // y is then 0 and that ramp stays 0.
    const int w = width > 1 ? width - 1 : 1;
    const int h = height > 1 ? height - 1 : 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = 255 * x / w;
            const int g = 255 * y / h;
            // 64-bit, because the squares outgrow an int on wide pictures: at width 65500, which
            // one encoder test uses, x * x reaches 65499 * 65499 = 4290119001, past 2147483647.
            const int b = static_cast<int>(255 * (int64_t(x) * x + int64_t(y) * y) / (int64_t(w) * w + int64_t(h) * h));
            uint8_t* px = &p.pixels[(static_cast<size_t>(y) * width + x) * channels];
            // Grey is worked out from the same three ramps as colour, so a picture with 1 or 3
            // channels equals the one with 2 or 4 minus its last sample. AlphaIsDroppedWithANotice
            // compares files on that basis.
            if (channels <= 2) {
                px[0] = static_cast<uint8_t>((r + g + b) / 3);
            } else {
                px[0] = static_cast<uint8_t>(r);
                px[1] = static_cast<uint8_t>(g);
                px[2] = static_cast<uint8_t>(b);
            }
            // The last sample wraps at 256 and so is not smooth: x = 7, y = 0 gives 259 & 255 = 3.
            // With four channels it also serves as the fourth ink when MakeJpeg is given CMYK
            // input.
            if (channels == 2 || channels == 4) px[channels - 1] = static_cast<uint8_t>((x * 37 + y * 11) & 255);
        }
    }
    return p;
}

// How a file is made with libjpeg.
struct Recipe {
    // Neither default is a multiple of 8 or 16, so a recipe that leaves them alone has partly
    // filled MCUs at the right and the bottom. In 4:2:0 a width of 37 takes three MCUs of 16 with
    // 11 columns of padding, and a height of 29 takes two with 3 rows of padding.
    int width = 37;
    int height = 29;
    J_COLOR_SPACE input = JCS_RGB;      // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
    J_COLOR_SPACE stored = JCS_YCbCr;   // what the file holds
    // Applied when the file has three components or more. In YCbCr the two chroma components stay
    // at libjpeg's 1 x 1, so 2 x 2 here means 4:2:0, 2 x 1 means 4:2:2, 1 x 2 means 4:4:0 and 1 x
    // 1 means 4:4:4.
    int h = 2, v = 2;                   // sampling of the first component
    int quality = 92;
    bool baselineTables = true;         // false: 16-bit tables where the quality needs them
    bool progressive = false;
    bool arithmetic = false;
    bool optimize = false;
    bool scanPerComponent = false;      // sequential, one scan for each component
    // When not empty it replaces the scans that `progressive` or `scanPerComponent` would set.
    // libjpeg checks the script itself, so successive scans of a coefficient must lower Al one bit
    // at a time.
    std::vector<jpeg_scan_info> script; // progressive scans as given
    int restartInterval = 0;            // in MCUs
    bool jfif = true;                   // false: no JFIF marker
    int densityUnit = 0, xDensity = 1, yDensity = 1;
    std::function<void(j_compress_ptr)> markers;  // after jpeg_start_compress
};

int Components(J_COLOR_SPACE space) {
    return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
}

// Compresses `picture` as the recipe says and returns the whole file. The picture must have the
// recipe's size and Components(r.input) channels, since libjpeg is told the recipe's numbers while
// the rows are cut by the picture's. The recipe must be one libjpeg accepts: its standard error
// manager ends the process on a fatal error instead of returning.
Bytes MakeJpeg(const Recipe& r, const Picture& picture) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(r.width);
    c.image_height = static_cast<JDIMENSION>(r.height);
    c.input_components = Components(r.input);
    c.in_color_space = r.input;
    // jpeg_set_defaults reads in_color_space, so the input fields come before it, and it resets
    // colour space, tables, sampling and coding options, so the recipe's own choices come after
    // it. jpeg_set_colorspace in turn sets the sampling factors that are overridden below.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, r.stored);
    jpeg_set_quality(&c, r.quality, r.baselineTables ? TRUE : FALSE);
    c.dct_method = JDCT_ISLOW;
    // Grey keeps libjpeg's 1 x 1, so the recipe's default of 2 x 2 does not reach a
    // single-component file.
    if (c.num_components >= 3) {
        c.comp_info[0].h_samp_factor = r.h;
        c.comp_info[0].v_samp_factor = r.v;
    }
    c.arith_code = r.arithmetic ? TRUE : FALSE;
    c.optimize_coding = r.optimize ? TRUE : FALSE;
    c.restart_interval = static_cast<unsigned>(r.restartInterval);
    // Declared outside the condition because libjpeg keeps a pointer to the scans and does not
    // copy them; they must live until compression ends. Four entries cover the largest component
    // count, that of CMYK and YCCK.
    jpeg_scan_info scans[4];
    if (r.scanPerComponent) {
        // The fields are component count, component indices, Ss, Se, Ah, Al. The full band 0 to 63
        // without bit refinement keeps the file sequential: libjpeg switches to progressive for a
        // script whose first scan covers less than that.
        for (int i = 0; i < c.num_components; ++i) scans[i] = {1, {i, 0, 0, 0}, 0, 63, 0, 0};
        c.scan_info = scans;
        c.num_scans = c.num_components;
    }
    // jpeg_simple_progression builds its script from the component count and the stored colour
    // space, so it has to follow jpeg_set_colorspace.
    if (r.progressive) jpeg_simple_progression(&c);
    if (!r.script.empty()) {
        c.scan_info = r.script.data();
        c.num_scans = static_cast<int>(r.script.size());
    }
    if (!r.jfif) c.write_JFIF_header = FALSE;  // else libjpeg's choice: JFIF for grey and YCbCr
    c.density_unit = static_cast<UINT8>(r.densityUnit);
    c.X_density = static_cast<UINT16>(r.xDensity);
    c.Y_density = static_cast<UINT16>(r.yDensity);
    jpeg_start_compress(&c, TRUE);
    // jpeg_start_compress has already put out SOI and the JFIF marker, and the frame header waits
    // for the first scanline. Markers written here therefore land between the two, where metadata
    // belongs; once a scanline is written libjpeg refuses them.
    if (r.markers) r.markers(&c);
    const size_t stride = static_cast<size_t>(r.width) * picture.channels;
    Bytes row(stride);
    for (int y = 0; y < r.height; ++y) {
        // The row is copied because JSAMPROW points to writable samples while the picture is
        // const.
        std::memcpy(row.data(), &picture.pixels[y * stride], stride);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The memory destination sets `out` and `size` to their final values in jpeg_finish_compress,
    // so they are read after it. The buffer comes from malloc and belongs to the caller, hence the
    // copy and the free.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

Bytes MakeJpeg(const Recipe& r) {
    // Pattern gives the same picture for the same arguments, so a test can build it again later
    // and measure how far the decoded pixels moved from it.
    return MakeJpeg(r, Pattern(r.width, r.height, Components(r.input)));
}

// What libjpeg's plain interface reads from a file, markers included.
struct Plain {
    int width = 0;
    int height = 0;
    int channels = 0;
    bool progressive = false;
    bool arithmetic = false;
    int h0 = 0, v0 = 0;            // sampling factors of the first component
    // In natural order, row by row, as libjpeg holds it in memory, and not in the zigzag order of
    // the DQT segment.
    std::vector<int> quant0;       // the first quantisation table
    bool jfif = false;
    int densityUnit = 0, xDensity = 0, yDensity = 0;
    Bytes icc;
    std::vector<std::pair<int, Bytes>> markers;  // APP1 and COM, in file order
    Bytes pixels;
};

// Reads a file that libjpeg can decode; a fatal error would end the process through the standard
// error manager, so tests pass damaged files to DecodeAll instead. Warnings do not stop it.
Plain ReadWithLibjpeg(const Bytes& file) {
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    // These requests must come before jpeg_read_header, which skips markers nobody asked to keep.
    // The length limit of 0xFFFF is more than a segment can hold, so no marker is shortened. APP2
    // is kept because jpeg_read_icc_profile puts the profile together from the saved chunks.
    jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&d, JPEG_COM, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    Plain p;
    p.progressive = d.progressive_mode != FALSE;
    p.arithmetic = d.arith_code != FALSE;
    p.h0 = d.comp_info[0].h_samp_factor;
    p.v0 = d.comp_info[0].v_samp_factor;
    for (int i = 0; i < DCTSIZE2; ++i) p.quant0.push_back(d.quant_tbl_ptrs[0]->quantval[i]);
    p.jfif = d.saw_JFIF_marker != FALSE;
    p.densityUnit = d.density_unit;
    p.xDensity = d.X_density;
    p.yDensity = d.Y_density;
    for (jpeg_saved_marker_ptr m = d.marker_list; m != nullptr; m = m->next) {
        // APP2 is left out of the list because its chunks come back joined as `icc` below. The
        // data is copied because jpeg_finish_decompress releases the saved markers.
        if (m->marker != JPEG_APP0 + 2) p.markers.push_back({m->marker, Bytes(m->data, m->data + m->data_length)});
    }
    JOCTET* icc = nullptr;
    unsigned iccLength = 0;
    // On success libjpeg hands over a malloc'ed buffer that the caller frees. Without a complete
    // profile the pointer stays null, `icc` stays empty and the free does nothing.
    if (jpeg_read_icc_profile(&d, &icc, &iccLength)) p.icc.assign(icc, icc + iccLength);
    std::free(icc);
    // Files stored as RGB and as YCbCr both come out as RGB, and grey stays at one channel, so the
    // pixels can be compared byte for byte with what DecodeAll returns.
    d.out_color_space = d.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    // The accurate integer transform, the same choice as in MakeJpeg. Another method would round
    // some samples differently, and the tests compare for equality.
    d.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d);
    p.width = static_cast<int>(d.output_width);
    p.height = static_cast<int>(d.output_height);
    p.channels = d.output_components;
    const size_t stride = static_cast<size_t>(p.width) * p.channels;
    p.pixels.resize(stride * p.height);
    while (d.output_scanline < d.output_height) {
        // output_scanline is the index of the next row and moves on inside jpeg_read_scanlines, so
        // the row pointer has to be taken afresh on each turn.
        JSAMPROW rows[1] = {&p.pixels[d.output_scanline * stride]};
        jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return p;
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Returns a temporary file holding `bytes`, positioned at its start, or null when none could be
// opened. Closing the returned pointer closes the file, so whatever reads from it must be gone
// first.
FilePtr FileWith(const Bytes& bytes) {
    FilePtr file(OpenTemporaryFile(), std::fclose);
    if (file) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
        std::rewind(file.get());
    }
    return file;
}

// ---- our decoder, all rows ----

DecodedImage DecodeAll(const Bytes& bytes, const DecodeLimits& limits = DecodeLimits()) {
    return DecodeImage(FileFormat::Jpeg, bytes, limits);
}

// The mean and the largest difference of two equal-sized sample runs.
struct Difference {
    double mean = 0;
    int largest = 0;
};

Difference Compare(const Bytes& a, const Bytes& b) {
    Difference d;
    // Runs of different or zero length return a difference beyond what a test allows. An empty
    // result therefore fails the closeness checks; a mean of 0 over no samples would pass them.
    if (a.size() != b.size() || a.empty()) return {1e9, 255};
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        sum += diff;
        if (diff > d.largest) d.largest = diff;
    }
    d.mean = sum / static_cast<double>(a.size());
    return d;
}

// ---- byte surgery on a file ----

// The offset of the first marker segment with `code` before the first scan's
// data (SOS included), or 0.
size_t FindSegment(const Bytes& file, uint8_t code) {
    // Starts at 2, past SOI. A segment's length field counts its own two bytes but not the
    // marker's, so the next segment is 2 + length further on: a JFIF segment at 2 with length 16
    // leads to 20. Offset 0 can mean "not found" since no segment starts before 2.
    size_t i = 2;
    while (i + 4 <= file.size() && file[i] == 0xFF) {
        if (file[i + 1] == code) return i;
        // Tested after the comparison, so SOS itself can be looked for. The walk has to stop here
        // because what follows SOS is entropy-coded data without length fields.
        if (file[i + 1] == 0xDA) break;
        i += 2 + (size_t(file[i + 2]) << 8 | file[i + 3]);
    }
    return 0;
}

// The codes of the marker segments up to the first scan's.
Bytes SegmentCodes(const Bytes& file) {
    Bytes codes;
    size_t i = 2;
    while (i + 4 <= file.size() && file[i] == 0xFF) {
        // Added before the stop at SOS, so a well-formed file's list ends in 0xDA.
        codes.push_back(file[i + 1]);
        if (file[i + 1] == 0xDA) break;
        i += 2 + (size_t(file[i + 2]) << 8 | file[i + 3]);
    }
    return codes;
}

// Where the first scan's entropy-coded data starts.
size_t ScanData(const Bytes& file) {
    const size_t sos = FindSegment(file, 0xDA);
    // Skips the marker and the SOS header, whose length counts its own two bytes. With three
    // components that length is 12, so the data starts 14 bytes after the marker. The file must
    // have an SOS segment, as a result of 0 from FindSegment would be taken for an offset.
    return sos + 2 + (size_t(file[sos + 2]) << 8 | file[sos + 3]);
}

Bytes WithSize(Bytes file, int width, int height) {
    // Looks for a baseline frame header and then for a progressive one, so the file must hold one
    // of these two. After the marker come two length bytes and one precision byte, which puts the
    // height at 5 and the width at 7, high byte first: 26754 is written as 0x68, 0x82.
    const size_t sof = FindSegment(file, 0xC0) != 0 ? FindSegment(file, 0xC0) : FindSegment(file, 0xC2);
    file[sof + 5] = static_cast<uint8_t>(height >> 8);
    file[sof + 6] = static_cast<uint8_t>(height);
    file[sof + 7] = static_cast<uint8_t>(width >> 8);
    file[sof + 8] = static_cast<uint8_t>(width);
    return file;
}

Bytes WithoutHuffmanTables(Bytes file) {
    // Each erasure moves the later segments, so the search starts again from the top until
    // FindSegment returns 0. It does not look past the first SOS; tables defined between scans are
    // the next function's business.
    for (size_t at; (at = FindSegment(file, 0xC4)) != 0;) {
        const size_t length = 2 + (size_t(file[at + 2]) << 8 | file[at + 3]);
        file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    return file;
}

// Without the tables defined between scans (after the first scan's data).
Bytes WithoutLaterHuffmanTables(Bytes file) {
    for (size_t i = ScanData(file); i + 4 <= file.size(); ++i) {
        // In entropy-coded data 0xFF is followed by 0x00 or a restart code, so this pair marks a
        // table segment and not image data.
        if (file[i] == 0xFF && file[i + 1] == 0xC4) {
            const size_t length = 2 + (size_t(file[i + 2]) << 8 | file[i + 3]);
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(i),
                       file.begin() + static_cast<std::ptrdiff_t>(i + length));
        }
    }
    return file;
}

// `bytes` written over the file from `at` on (as far as the file goes).
Bytes Overwritten(Bytes file, size_t at, const Bytes& bytes) {
    for (size_t i = 0; i < bytes.size() && at + i < file.size(); ++i) file[at + i] = bytes[i];
    return file;
}

Bytes Inserted(Bytes file, size_t at, const Bytes& bytes) {
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
    return file;
}

// An offset near `at` in entropy-coded data that does not follow 0xFF, so
// nothing there splits a stuffed byte or a marker.
size_t SafeOffset(const Bytes& file, size_t at) {
    while (file[at - 1] == 0xFF || file[at] == 0xFF) ++at;
    // `at` has moved forward past such bytes. In a stuffed pair FF 00, an offset on the 00 is
    // moved one further: writing there would leave the FF next to a new byte and turn the two into
    // a marker by accident.
    return at;
}

// ---- metadata samples ----

// A big-endian TIFF structure with one entry: Orientation = 6 (rotate 90°
// to view), which must come out unchanged (the pixels are not rotated).
Bytes ExifWithOrientation6() {
    return {'M', 'M', 0, 42, 0, 0, 0, 8,  // header, first IFD at 8
            0, 1,                         // one entry
            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,  // Orientation, SHORT, 1, 6
            0, 0, 0, 0};                  // no next IFD
}

// Bytes standing in for an ICC profile, big enough for three APP2 chunks.
Bytes LargeIcc() {
    // One APP2 marker holds at most 65535 - 2 - 14 = 65519 bytes of profile, after the length
    // field and the ICC chunk header. 150000 bytes therefore need three chunks.
    Bytes icc(150000);
    // i * 7 alone would repeat every 256 bytes. The slow term i / 251 shifts the sequence, so a
    // chunk put back in the wrong place gives different bytes.
    for (size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return icc;
}

const char kXmp[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";

Bytes Prefixed(const char* prefix, size_t prefixLength, const Bytes& data) {
    Bytes bytes(prefix, prefix + prefixLength);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}
// Used with sizeof, which counts the written \0 and the literal's own terminator: 4 + 1 + 1 = 6.
// Taking strlen would drop both zero bytes that the EXIF marker needs.
const char kExifPrefix[] = "Exif\0";                        // 6 bytes
// Here sizeof counts the terminator too, and the XMP marker needs that zero byte: 28 + 1 = 29. The
// packet itself, kXmp, is written with sizeof - 1, without a terminator.
const char kXmpPrefix[] = "http://ns.adobe.com/xap/1.0/";  // 29 bytes

// =====================================================================
// Decoder
// =====================================================================

TEST(JpegDecoder, EveryKindDecodesAsLibjpegDoesAndCloseToThePicture) {
    struct Case {
        const char* name;
        Recipe recipe;
        bool held;          // the whole image is read first
        double meanLimit;   // against the picture the file was made from
        int largestLimit;
    };
    // Starts from the default recipe, 37 x 29 in 4:2:0 at quality 92, so a case states just what
    // differs from it.
    auto make = [](std::function<void(Recipe&)> change) {
        Recipe r;
        change(r);
        return r;
    };
    // `held` is true where the image is spread over several scans, progressive or one per
    // component: no row is finished before the last scan has been read. Arithmetic coding alone
    // does not change it. The limits are wider where chroma is subsampled and wider still for the
    // very thin sizes, in which a few samples share one chroma value.
    const Case cases[] = {
        {"baseline 4:4:4", make([](Recipe& r) { r.h = 1; r.v = 1; }), false, 1.5, 16},
        {"baseline 4:2:2", make([](Recipe& r) { r.h = 2; r.v = 1; }), false, 2, 24},
        {"baseline 4:2:0", make([](Recipe&) {}), false, 2, 24},
        {"baseline 4:4:0", make([](Recipe& r) { r.h = 1; r.v = 2; }), false, 2, 24},
        {"grey", make([](Recipe& r) { r.input = JCS_GRAYSCALE; r.stored = JCS_GRAYSCALE; }), false, 1.5, 16},
        {"RGB without colour transform", make([](Recipe& r) { r.stored = JCS_RGB; r.h = 1; r.v = 1; }), false, 1.5,
         16},
        {"optimised Huffman tables", make([](Recipe& r) { r.optimize = true; }), false, 2, 24},
        {"restart markers every 2 MCUs", make([](Recipe& r) { r.restartInterval = 2; }), false, 2, 24},
        {"arithmetic coding", make([](Recipe& r) { r.arithmetic = true; }), false, 2, 24},
        {"progressive 4:2:0", make([](Recipe& r) { r.progressive = true; }), true, 2, 24},
        {"progressive grey",
         make([](Recipe& r) { r.progressive = true; r.input = JCS_GRAYSCALE; r.stored = JCS_GRAYSCALE; }), true,
         1.5, 16},
        {"progressive arithmetic", make([](Recipe& r) { r.progressive = true; r.arithmetic = true; }), true, 2, 24},
        {"one scan per component", make([](Recipe& r) { r.scanPerComponent = true; }), true, 2, 24},
        {"1 x 1", make([](Recipe& r) { r.width = 1; r.height = 1; }), false, 2, 24},
        {"1 x 40, 4:2:0", make([](Recipe& r) { r.width = 1; r.height = 40; }), false, 3, 40},
        {"65 x 9, 4:2:0", make([](Recipe& r) { r.width = 65; r.height = 9; }), false, 3, 40},
        {"progressive 17 x 1", make([](Recipe& r) { r.progressive = true; r.width = 17; r.height = 1; }), true, 3,
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = MakeJpeg(c.recipe);
        const DecodedImage ours = DecodeAll(file);
        ASSERT_TRUE(ours.opened) << ours.error;
        const Plain plain = ReadWithLibjpeg(file);
        EXPECT_EQ(ours.header.width, c.recipe.width);
        EXPECT_EQ(ours.header.height, c.recipe.height);
        // Three channels are expected for a file stored as RGB as well as for YCbCr, so the check
        // goes by the recipe's input and not by what the file holds.
        EXPECT_EQ(ours.header.channels, c.recipe.input == JCS_GRAYSCALE ? 1 : 3);
        EXPECT_EQ(ours.header.sourceBits, 8);
        EXPECT_EQ(ours.header.wholeImageHeld, c.held);
        EXPECT_TRUE(ours.notices.empty());
        EXPECT_EQ(ours.rowsRead, c.recipe.height) << ours.error;
        EXPECT_TRUE(ours.canariesIntact);
        EXPECT_TRUE(ours.pixels == plain.pixels);
        // The source picture made again with the decoded channel count. Equality with libjpeg
        // alone would also hold if both had read a badly made file, so closeness to the source is
        // checked separately.
        const Picture picture = Pattern(c.recipe.width, c.recipe.height, ours.header.channels);
        const Difference diff = Compare(ours.pixels, picture.pixels);
        EXPECT_LE(diff.mean, c.meanLimit);
        EXPECT_LE(diff.largest, c.largestLimit);
        EXPECT_EQ(ours.pastTheEnd,
                  "no row after the last (" + std::to_string(c.recipe.height) + ")");
    }
}

TEST(JpegDecoder, CmykAndYcckAreRefused) {
    // Both files are made from the same CMYK samples; for YCCK libjpeg converts them while
    // writing. The refusal comes at opening, before a row is read, with one message for both
    // layouts.
    for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        Recipe r;
        r.input = JCS_CMYK;
        r.stored = stored;
        const DecodedImage d = DecodeAll(MakeJpeg(r));
        EXPECT_FALSE(d.opened);
        EXPECT_EQ(d.error, "CMYK JPEG is not supported (no colour management is built in)");
    }
}

TEST(JpegDecoder, ReadsTheMetadataMarkers) {
    const Bytes exif = ExifWithOrientation6();
    const Bytes icc = LargeIcc();
    Recipe r;
    r.densityUnit = 1;
    r.xDensity = 300;
    r.yDensity = 240;
    // Captures by reference: `exif` and `icc` must live until MakeJpeg has called this, which
    // happens while the test function still runs. The calls fix the order of the markers in the
    // file, and the order of the two comments is checked below.
    r.markers = [&](j_compress_ptr c) {
        const Bytes app1 = Prefixed(kExifPrefix, sizeof kExifPrefix, exif);
        jpeg_write_marker(c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
        const Bytes xmp = Prefixed(kXmpPrefix, sizeof kXmpPrefix, Bytes(kXmp, kXmp + sizeof kXmp - 1));
        jpeg_write_marker(c, JPEG_APP0 + 1, xmp.data(), static_cast<unsigned>(xmp.size()));
        // libjpeg splits the profile into numbered APP2 chunks here, so the decoder has to join
        // them again to return the same 150000 bytes.
        jpeg_write_icc_profile(c, icc.data(), static_cast<unsigned>(icc.size()));
        const char first[] = "first comment, UTF-8: \xC3\xA9t\xC3\xA9";
        jpeg_write_marker(c, JPEG_COM, reinterpret_cast<const JOCTET*>(first), sizeof first - 1);
        const char latin1[] = "caf\xE9";  // Latin-1, as older writers put it
        jpeg_write_marker(c, JPEG_COM, reinterpret_cast<const JOCTET*>(latin1), sizeof latin1 - 1);
    };
    const DecodedImage d = DecodeAll(MakeJpeg(r));
    ASSERT_TRUE(d.opened) << d.error;
    EXPECT_EQ(d.header.meta.exif, exif);
    EXPECT_EQ(d.header.meta.xmp, kXmp);
    EXPECT_EQ(d.header.meta.icc, icc);
    EXPECT_EQ(d.header.meta.density.unit, DensityUnit::PerInch);
    EXPECT_EQ(d.header.meta.density.x, 300u);
    EXPECT_EQ(d.header.meta.density.y, 240u);
    ASSERT_EQ(d.header.meta.text.size(), 2u);
    EXPECT_EQ(d.header.meta.text[0].keyword, "Comment");
    EXPECT_EQ(d.header.meta.text[0].text, "first comment, UTF-8: \xC3\xA9t\xC3\xA9");
    // A lone 0xE9 at the end is not valid UTF-8, so the comment is expected to be read as Latin-1
    // and converted: E9 becomes C3 A9. The first comment is valid UTF-8 and must come through
    // unchanged, not converted a second time.
    EXPECT_EQ(d.header.meta.text[1].text, "caf\xC3\xA9");
    EXPECT_EQ(d.rowsRead, r.height);
}

TEST(JpegDecoder, DensityComesFromTheJfifMarkerOnly) {
    const struct {
        bool jfif;
        int unit, x, y;
        DensityUnit expectUnit;
        uint32_t expectX, expectY;
    } cases[] = {
        {true, 0, 2, 1, DensityUnit::Aspect, 2, 1},
        {true, 1, 72, 72, DensityUnit::PerInch, 72, 72},
        {true, 2, 118, 59, DensityUnit::PerCentimetre, 118, 59},
        {false, 1, 300, 300, DensityUnit::Aspect, 0, 0},  // no JFIF marker: none stated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + (c.jfif ? " JFIF" : " no JFIF"));
        Recipe r;
        // With `jfif` false MakeJpeg still sets the density fields, but libjpeg has no JFIF marker
        // to write them into. The last case's 300 x 300 thus never reaches the file, and 0 x 0 is
        // expected.
        r.jfif = c.jfif;
        r.densityUnit = c.unit;
        r.xDensity = c.x;
        r.yDensity = c.y;
        const DecodedImage d = DecodeAll(MakeJpeg(r));
        ASSERT_TRUE(d.opened) << d.error;
        EXPECT_EQ(d.header.meta.density.unit, c.expectUnit);
        EXPECT_EQ(d.header.meta.density.x, c.expectX);
        EXPECT_EQ(d.header.meta.density.y, c.expectY);
    }
}

TEST(JpegDecoder, DamagedIccChunksDropTheProfileWithANotice) {
    Recipe r;
    r.markers = [](j_compress_ptr c) {
        // Chunk 1 of 2 only.
        const char chunk[] = "ICC_PROFILE\0\x01\x02profile";
        jpeg_write_marker(c, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(chunk), sizeof chunk - 1);
        // The same chunk again, so the file has two chunks, as the count byte says, but number 1
        // twice and number 2 not at all. A check of the count alone would accept this and join a
        // false profile.
        const char again[] = "ICC_PROFILE\0\x01\x02profile";
        jpeg_write_marker(c, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(again), sizeof again - 1);
    };
    const DecodedImage d = DecodeAll(MakeJpeg(r));
    ASSERT_TRUE(d.opened) << d.error;
    EXPECT_TRUE(d.header.meta.icc.empty());
    // One notice for the profile as a whole, not one for each marker; the image itself must still
    // be read to its last row.
    ASSERT_EQ(d.notices.size(), 1u);
    EXPECT_NE(d.notices[0].find("ICC profile dropped"), std::string::npos) << d.notices[0];
    EXPECT_EQ(d.rowsRead, r.height);
}

TEST(JpegDecoder, CutShortFilesFailAtTheRowWhereTheDataEnds) {
    Recipe r;
    // Three MCUs wide and 13 MCU rows high in 4:2:0 (200 / 16 rounded up), so the cuts inside the
    // scan data have rows on both sides of them.
    r.width = 48;
    r.height = 200;
    const Bytes whole = MakeJpeg(r);
    const Plain plain = ReadWithLibjpeg(whole);
    const size_t scan = ScanData(whole);
    // The entropy-coded bytes alone: without everything before the scan and without the two bytes
    // of the end marker.
    const size_t data = whole.size() - 2 - scan;
    const struct {
        const char* name;
        // Bytes kept from the start. 30 lands in the first quantisation table: SOI takes 2 bytes
        // and the JFIF segment 18, so the table's segment starts at 20 and runs well past 30.
        size_t length;
        bool opens;
    } cases[] = {
        {"in the quantisation table", 30, false},
        {"at the start of the scan data", scan, true},
        {"a quarter into the scan data", scan + data / 4, true},
        {"half way", scan + data / 2, true},
        {"nine tenths into the scan data", scan + data * 9 / 10, true},
        {"before the end marker", whole.size() - 2, true},
        {"inside the end marker", whole.size() - 1, true},
    };
    // Under --fail-on warning, which refuses the cuts after the last row's
    // data too; the default level keeps those (decode_flaws_test.cpp).
    DecodeLimits warning;
    warning.failOn = FailLevel::Warning;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length));
        const DecodedImage d = DecodeAll(cut, warning);
        ASSERT_EQ(d.opened, c.opens) << d.error;
        if (!c.opens) {
            EXPECT_EQ(d.error, "truncated JPEG before the first row");
            continue;
        }
        // Some row fails, naming how far the file got; the rows before it
        // are the whole file's rows.
        ASSERT_LE(d.rowsRead, r.height);
        ASSERT_FALSE(d.error.empty());
        // The number in the message must be the count of rows handed out, so a caller can tell
        // which rows are good. With no rows the wording changes, since "after row 0" would name a
        // row that does not exist.
        EXPECT_EQ(d.error, d.rowsRead == 0 ? std::string("truncated JPEG before the first row")
                                           : "truncated JPEG after row " + std::to_string(d.rowsRead));
        EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.end(), plain.pixels.begin()));
        // The two bounds keep the test from passing emptily: a quarter of the data must yield some
        // rows, and half of it must not yield the full height. Cuts nearer the end are left open,
        // because the last rows may already be decoded when the missing bytes are noticed.
        if (c.length >= scan + data / 4) {
            EXPECT_GT(d.rowsRead, 0);
        }
        if (c.length <= scan + data / 2) {
            EXPECT_LT(d.rowsRead, r.height);
        }
    }

    // A progressive file is read whole before its first row.
    Recipe p = r;
    p.progressive = true;
    const Bytes progressive = MakeJpeg(p);
    const DecodedImage d = DecodeAll(Bytes(progressive.begin(), progressive.begin() + progressive.size() * 2 / 3));
    EXPECT_FALSE(d.opened);
    EXPECT_EQ(d.error, "truncated JPEG before the first row");
}

// The header's coding, for a JPEG output that keeps it: files written here
// with libjpeg at each quality and sampling, then files of other encoders
// (ImageMagick's, cjpeg's in the fuzz corpus, the README's photo).
TEST(JpegDecoder, ReadsTheQualityAndSubsamplingTheFileWasWrittenWith) {
    const struct {
        int h, v;
        Subsampling subsampling;
    } samplings[] = {{1, 1, Subsampling::S444}, {2, 1, Subsampling::S422}, {2, 2, Subsampling::S420}};
    // A JPEG file does not state its quality, so it has to be worked out from the quantisation
    // tables. libjpeg scales its standard tables by 5000 / q percent below 50 and by 200 - 2q from
    // 50 on. Quality 10 gives 500 percent, where a base entry of 52 or more is capped at 255 in
    // 8-bit tables and still has to be recognised; quality 100 gives 0 percent, which leaves 1 in
    // every entry.
    for (const int quality : {10, 50, 75, 85, 90, 95, 100}) {
        for (const auto& s : samplings) {
            SCOPED_TRACE("quality " + std::to_string(quality) + ", " + SubsamplingName(s.subsampling));
            Recipe r;
            r.quality = quality;
            r.h = s.h;
            r.v = s.v;
            const DecodedImage d = DecodeAll(MakeJpeg(r));
            ASSERT_TRUE(d.opened) << d.error;
            EXPECT_EQ(d.header.jpeg.quality, quality);
            EXPECT_EQ(d.header.jpeg.subsampling, s.subsampling);
            EXPECT_FALSE(d.header.jpeg.progressive);
        }
    }

    auto make = [](std::function<void(Recipe&)> change) {
        Recipe r;
        change(r);
        return r;
    };
    const struct {
        const char* name;
        Recipe recipe;
        int quality;
        // Auto stands for "not one of the four named samplings". That covers 4:1:1, with its
        // factor of 4, and grey files, which have no chroma to subsample.
        Subsampling subsampling;
        bool progressive;
    } kinds[] = {
        {"4:4:0", make([](Recipe& r) { r.h = 1; r.v = 2; r.quality = 70; }), 70, Subsampling::S440, false},
        {"4:1:1: none of the four", make([](Recipe& r) { r.h = 4; r.v = 1; r.quality = 80; }), 80,
         Subsampling::Auto, false},
        {"quality 10 in 16-bit tables",
         make([](Recipe& r) { r.quality = 10; r.baselineTables = false; }), 10, Subsampling::S420, false},
        {"progressive 4:2:0", make([](Recipe& r) { r.progressive = true; r.quality = 83; }), 83, Subsampling::S420,
         true},
        {"grey", make([](Recipe& r) { r.input = r.stored = JCS_GRAYSCALE; r.quality = 64; }), 64,
         Subsampling::Auto, false},
        {"progressive grey",
         make([](Recipe& r) { r.input = r.stored = JCS_GRAYSCALE; r.quality = 97; r.progressive = true; }), 97,
         Subsampling::Auto, true},
        {"RGB without colour transform", make([](Recipe& r) { r.stored = JCS_RGB; r.h = r.v = 1; r.quality = 88; }),
         88, Subsampling::S444, false},
        {"arithmetic coding", make([](Recipe& r) { r.arithmetic = true; r.quality = 45; }), 45, Subsampling::S420,
         false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const DecodedImage d = DecodeAll(MakeJpeg(k.recipe));
        ASSERT_TRUE(d.opened) << d.error;
        EXPECT_EQ(d.header.jpeg.quality, k.quality);
        EXPECT_EQ(d.header.jpeg.subsampling, k.subsampling);
        EXPECT_EQ(d.header.jpeg.progressive, k.progressive);
    }

    const struct {
        std::string path;
        int quality;
        Subsampling subsampling;
        bool progressive;
    } files[] = {
        {LM_JPEG_FIXTURES "/im_q30_440.jpg", 30, Subsampling::S440, false},
        {LM_JPEG_FIXTURES "/im_q60_422.jpg", 60, Subsampling::S422, false},
        {LM_JPEG_FIXTURES "/im_q85_grey.jpg", 85, Subsampling::Auto, false},
        {LM_JPEG_FIXTURES "/im_q95_444_progressive.jpg", 95, Subsampling::S444, true},
        {LM_DOCS_PHOTO, 85, Subsampling::S420, false},
        {LM_FUZZ_JPEG_FILES "/baseline_444.jpg", 75, Subsampling::S444, false},
        {LM_FUZZ_JPEG_FILES "/baseline_422.jpg", 75, Subsampling::S422, false},
        {LM_FUZZ_JPEG_FILES "/baseline_440.jpg", 75, Subsampling::S440, false},
        {LM_FUZZ_JPEG_FILES "/baseline_411.jpg", 75, Subsampling::Auto, false},
        {LM_FUZZ_JPEG_FILES "/progressive_420.jpg", 75, Subsampling::S420, true},
        {LM_FUZZ_JPEG_FILES "/arithmetic_progressive.jpg", 75, Subsampling::S420, true},
        {LM_FUZZ_JPEG_FILES "/grey.jpg", 75, Subsampling::Auto, false},
        {LM_FUZZ_JPEG_FILES "/rgb_no_transform.jpg", 75, Subsampling::S444, false},
        {LM_FUZZ_JPEG_FILES "/quality_1.jpg", 1, Subsampling::S420, false},  // cjpeg: 16-bit tables
        {LM_FUZZ_JPEG_FILES "/quality_100.jpg", 100, Subsampling::S420, false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        bool exists = false;
        const Bytes bytes = ReadBytes(f.path, &exists);
        // A file missing from the source tree must fail the test here; an empty byte vector would
        // otherwise fail later with a misleading decode error.
        ASSERT_TRUE(exists);
        const DecodedImage d = DecodeAll(bytes);
        ASSERT_TRUE(d.opened) << d.error;
        // One step of tolerance for files made elsewhere, while the files made above with libjpeg
        // in this test must give their quality exactly.
        EXPECT_GE(d.header.jpeg.quality, f.quality - 1);
        EXPECT_LE(d.header.jpeg.quality, f.quality + 1);
        EXPECT_EQ(d.header.jpeg.subsampling, f.subsampling);
        EXPECT_EQ(d.header.jpeg.progressive, f.progressive);
    }
}

TEST(JpegDecoder, DamagedFilesFailWithTheReason) {
    Recipe restart;
    // A restart marker after each MCU, so the first one, RST0, comes right after the first MCU and
    // is easy to find and change.
    restart.restartInterval = 1;
    // One 8 x 8 block in as few bytes as the recipe allows, later given a header of 26754 x 26754.
    // The minimum in the expected message equals two bits a block: 26754 / 8 rounds up to 3345,
    // 3345 * 3345 = 11189025 blocks, and a quarter of that is 2797256 bytes. Two bits are the
    // least a Huffman-coded block can take, one for its DC code and one for its end of block.
    Recipe tiny;
    tiny.width = 8;
    tiny.height = 8;
    tiny.input = tiny.stored = JCS_GRAYSCALE;
    tiny.optimize = true;
    tiny.quality = 10;
    Recipe progressive;
    progressive.progressive = true;
    Recipe multiScan;
    multiScan.scanPerComponent = true;
    // Grey, every sample refined bit by bit: 11 DC and 63 x 8 AC scans.
    Recipe manyScans;
    manyScans.input = manyScans.stored = JCS_GRAYSCALE;
    // The first scan sends the DC values down to bit 10, and the ten that follow add a bit each,
    // with Ah equal to the Al before: (10, 9), (9, 8) and so on to (1, 0).
    manyScans.script.push_back({1, {0}, 0, 0, 0, 10});
    for (int al = 9; al >= 0; --al) manyScans.script.push_back({1, {0}, 0, 0, al + 1, al});
    // For each AC coefficient one scan down to bit 7 and seven refinements. Together that makes 11
    // + 63 * 8 = 515 scans, which is over the decoder's limit of 500.
    for (int k = 1; k < 64; ++k) {
        manyScans.script.push_back({1, {0}, k, k, 0, 7});
        for (int al = 6; al >= 0; --al) manyScans.script.push_back({1, {0}, k, k, al + 1, al});
    }
    const Bytes plain = MakeJpeg(Recipe());
    // About the middle of the scan data, at a byte boundary that splits no stuffed pair. The four
    // FF 00 pairs written there in one case are 32 one-bits of data, and JPEG allows no Huffman
    // code made of ones alone.
    const size_t middle = SafeOffset(plain, ScanData(plain) + (plain.size() - ScanData(plain)) / 2);

    const struct {
        const char* name;
        Bytes file;
        // A file with a single sequential scan shows its damage when the row concerned is decoded.
        // A file whose scans are all read first shows it while opening, so bad entropy data gives
        // false there.
        bool opens;          // the header is fine; a row fails
        const char* expect;  // part of the message
    } cases[] = {
        {"no Huffman table", WithoutHuffmanTables(plain), false, "Huffman table 0 is used but never defined"},
        {"one scan per component, no table for the later scans", WithoutLaterHuffmanTables(MakeJpeg(multiScan)),
         false, "corrupt JPEG data: bad Huffman code"},
        {"515 scans", MakeJpeg(manyScans), false, "JPEG has more than 500 scans"},
        {"progressive, no Huffman table", WithoutHuffmanTables(MakeJpeg(progressive)), false,
         "Huffman table 0x00 was not defined"},
        {"unknown marker", Inserted(plain, 2, {0xFF, 0x99, 0, 4, 0, 0}), false, "Unsupported marker type 0x99"},
        {"bytes between markers", Inserted(plain, 2, {0x12, 0x34, 0x56}), false,
         "corrupt JPEG data: 3 extraneous bytes before marker 0xe0"},
        {"marker length too short", Overwritten(plain, FindSegment(plain, 0xDB) + 2, {0, 1}), false,
         "Bogus marker length"},
        {"height 0", WithSize(plain, 37, 0), false, "JPEG image has a width or height of 0"},
        {"width 0", WithSize(plain, 0, 29), false, "JPEG image has a width or height of 0"},
        {"26754 x 26754 in a tiny file", WithSize(MakeJpeg(tiny), 26754, 26754), false,
         "JPEG declares 26754 x 26754 pixels, which need at least 2797256 bytes, but the file has"},
        {"end marker inside the scan", Inserted(plain, middle, {0xFF, 0xD9}), true,
         "premature end of data segment"},
        {"bad Huffman code", Overwritten(plain, middle, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}), true,
         "bad Huffman code"},
        {"restart marker out of sequence", [&] {
             Bytes f = MakeJpeg(restart);
             // Changes the first restart marker and stops. An FF D0 pair in the scan data is a
             // real marker, since a data byte of FF is followed by 00. The reader expects RST0 at
             // that point and meets RST5.
             for (size_t i = ScanData(f); i + 1 < f.size(); ++i) {
                 if (f[i] == 0xFF && f[i + 1] == 0xD0) {
                     f[i + 1] = 0xD5;
                     break;
                 }
             }
             return f;
         }(), true, "corrupt JPEG data: found marker 0xd5 instead of RST0"},
    };
    // Under --fail-on warning, as every one of them refuses the file; the
    // other levels: decode_flaws_test.cpp.
    DecodeLimits warning;
    warning.failOn = FailLevel::Warning;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage d = DecodeAll(c.file, warning);
        EXPECT_EQ(d.opened, c.opens) << d.error;
        // Opening is allowed in these cases, but then some row must fail; a damaged file that gave
        // its full height would go unnoticed otherwise.
        if (d.opened) {
            EXPECT_LT(d.rowsRead, d.header.height);
        }
        EXPECT_NE(d.error.find(c.expect), std::string::npos) << d.error;
    }
}

// A failure in either language: the same id, the same row, and libjpeg's
// own words (English, as libjpeg writes them) left as they are behind the
// tool's words; nothing else of English in the Japanese.
TEST(JpegDecoder, FailuresAreSaidInEitherLanguageWithLibjpegsWordsAsTheyAre) {
    Recipe tall;
    tall.height = 200;
    const Bytes whole = MakeJpeg(tall);
    const Bytes plain = MakeJpeg(Recipe());
    DecodeLimits warning;
    warning.failOn = FailLevel::Warning;
    const struct {
        const char* name;
        Bytes file;
        DecodeLimits limits;
        const char* id;
        // Compared as the start of the message, so what follows, such as the actual size of the
        // file, is not fixed here. At most one "#" is filled in.
        const char* english;   // "#": the rows read before the failure
        const char* japanese;
        const char* library;   // libjpeg's own words in both
    } cases[] = {
        {"cut short", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)),
         DecodeLimits(), "jpeg-truncated", "truncated JPEG after row #", "JPEG が行 # の後で切れています", ""},
        {"cut in its header", Bytes(plain.begin(), plain.begin() + 30), DecodeLimits(),
         "jpeg-truncated-before-first-row", "truncated JPEG before the first row", "JPEG が最初の行の前で切れています", ""},
        {"bytes between markers", Inserted(plain, 2, {0x12, 0x34, 0x56}), warning, "jpeg-corrupt",
         "corrupt JPEG data: 3 extraneous bytes before marker 0xe0",
         "JPEG のデータが壊れています: 3 extraneous bytes before marker 0xe0", "3 extraneous bytes before marker 0xe0"},
        {"marker length too short", Overwritten(plain, FindSegment(plain, 0xDB) + 2, {0, 1}), DecodeLimits(),
         "jpeg-bad", "bad JPEG: Bogus marker length", "壊れた JPEG: Bogus marker length", "Bogus marker length"},
        {"no Huffman table", WithoutHuffmanTables(plain), DecodeLimits(), "jpeg-huffman-table-undefined",
         "bad JPEG: Huffman table 0 is used but never defined",
         "壊れた JPEG: ハフマンテーブル 0 が定義されずに使われています", ""},
        {"26754 x 26754 in a tiny file", WithSize(plain, 26754, 26754), DecodeLimits(), "jpeg-too-short",
         "JPEG declares 26754 x 26754 pixels, which need at least # bytes, but the file has",
         "JPEG は 26754 x 26754 画素と宣言していますが、それには # バイト以上が必要なのに、ファイルは", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage d = DecodeAll(c.file, c.limits);
        ASSERT_FALSE(d.complete);
        EXPECT_EQ(d.failure.id, c.id);
        const std::string english = Render(d.failure, Language::English);
        const std::string japanese = Render(d.failure, Language::Japanese);
        // The number the message names, as the English gives it: the same
        // in Japanese.
        std::string number;
        // The text before "#" is the same in the template and in the message, so the position of
        // "#" in one is where the digits start in the other: 25 in "truncated JPEG after row #".
        const size_t hash = std::string(c.english).find('#');
        if (hash != std::string::npos) {
            // When the digits run to the end of the message this is npos, and npos - hash is then
            // a length that makes substr take the rest.
            const size_t end = english.find_first_not_of("0123456789", hash);
            number = english.substr(hash, end - hash);
            ASSERT_FALSE(number.empty()) << english;
        }
        const auto filled = [&](std::string text) {
            const size_t at = text.find('#');
            return at == std::string::npos ? text : text.replace(at, 1, number);
        };
        // rfind from position 0 can match at the start and nowhere else, so a result of 0 means
        // the message begins with the filled template.
        EXPECT_EQ(english.rfind(filled(c.english), 0), 0u) << english;
        EXPECT_EQ(japanese.rfind(filled(c.japanese), 0), 0u) << japanese;
        // Here the number is known independently: it must be the count of rows read, and not just
        // the same in both languages.
        if (std::string(c.id) == "jpeg-truncated") {
            EXPECT_EQ(number, std::to_string(d.rowsRead));
            EXPECT_GT(d.rowsRead, 0);
        }
        EXPECT_EQ(EnglishLeft(japanese, {c.library}), "") << japanese;
    }
}

TEST(JpegDecoder, LimitsAreCheckedBeforeAnyRow) {
    Recipe r;
    r.width = 40;
    r.height = 25;
    const Bytes file = MakeJpeg(r);
    DecodeLimits exact;
    // 40 x 25 is exactly 1000 pixels, and the width is exactly 40. Both limits are inclusive, so
    // the first case must open and one less of either must be refused.
    exact.maxPixels = 1000;
    exact.maxWidth = 40;
    DecodeLimits fewPixels = exact;
    fewPixels.maxPixels = 999;
    DecodeLimits narrow = exact;
    narrow.maxWidth = 39;
    const struct {
        const char* name;
        DecodeLimits limits;
        const char* error;
    } cases[] = {
        {"at the limits", exact, ""},
        {"one pixel too many", fewPixels, "image of 40 x 25 pixels exceeds the limit of 999 pixels"},
        {"one column too wide", narrow, "image width 40 exceeds the limit 39"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage d = DecodeAll(file, c.limits);
        // An empty expected message means that the file opens, so the table needs no separate
        // flag.
        EXPECT_EQ(d.opened, *c.error == '\0');
        EXPECT_EQ(d.error, c.error);
    }
}

TEST(JpegDecoder, RestartGivesTheSameRows) {
    Recipe progressive;
    progressive.progressive = true;
    Recipe multiScan;
    multiScan.scanPerComponent = true;
    Recipe tall;
    tall.height = 150;  // several 64 KiB reads
    tall.width = 600;
    tall.quality = 100;
    const struct {
        const char* name;
        Recipe recipe;
    } cases[] = {{"baseline", tall}, {"progressive", progressive}, {"one scan per component", multiScan}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = MakeJpeg(c.recipe);
        const Plain plain = ReadWithLibjpeg(file);
        // Declared before the decoder, so it is destroyed after it; the decoder reads from this
        // file, also when it restarts.
        FilePtr f = FileWith(file);
        OpenedDecoder opened = OpenDecoderOf(FileFormat::Jpeg, f.get(), DecodeLimits());
        ASSERT_TRUE(opened.decoder) << opened.error;
        RowDecoder* decoder = opened.decoder.get();
        DecodedImage d;
        d.header = opened.header;
        // Stops after 7 rows, fewer than an MCU row has. The first Restart thus happens in the
        // middle of a decoded MCU row, with rows still waiting to be handed out.
        ReadRows(*decoder, d, 7);
        ASSERT_EQ(d.rowsRead, 7) << d.error;
        // The first round restarts from row 7 and the second after the last row, so both a
        // half-read and a finished decoder are covered.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(decoder->Restart(d.failure)) << d.failure;
            // Cleared along with the row count so that the comparison below sees the rows of this
            // round and none from before.
            d.pixels.clear();
            d.rowsRead = 0;
            ReadRows(*decoder, d, c.recipe.height);
            EXPECT_EQ(d.rowsRead, c.recipe.height) << d.error;
            EXPECT_TRUE(d.pixels == plain.pixels);
        }
    }
}

TEST(JpegDecoder, RestartAfterACutShortFileFailsAtTheSameRow) {
    Recipe r;
    r.height = 120;
    const Bytes whole = MakeJpeg(r);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    FilePtr f = FileWith(cut);
    OpenedDecoder opened = OpenDecoderOf(FileFormat::Jpeg, f.get(), DecodeLimits());
    ASSERT_TRUE(opened.decoder) << opened.error;
    RowDecoder* decoder = opened.decoder.get();
    DecodedImage first;
    first.header = opened.header;
    ReadRows(*decoder, first, r.height);
    // Needed for the test to mean something: if the cut file gave its full height, the two passes
    // would have no common failure to compare.
    ASSERT_LT(first.rowsRead, r.height);
    DecodedImage again;
    again.header = first.header;
    ASSERT_TRUE(decoder->Restart(again.failure)) << again.failure;
    ReadRows(*decoder, again, r.height);
    // The failure must not leave a trace that changes the second pass: same number of rows, same
    // message, same pixels up to there.
    EXPECT_EQ(again.rowsRead, first.rowsRead);
    EXPECT_EQ(again.error, first.error);
    EXPECT_TRUE(again.pixels == first.pixels);
}

TEST(JpegDecoder, ReadFailuresGiveTheSystemsReason) {
    // A file opened for appending only: its length is known, reading fails.
    const TempFolder folder;
    const std::string file = JoinPath(folder.Path(), "append_only.jpg");
    const char* path = file.c_str();
    const Bytes bytes = MakeJpeg(Recipe());
    FilePtr make(std::fopen(path, "wb"), std::fclose);
    ASSERT_TRUE(make);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), make.get()), bytes.size());
    // Closes the file, which also writes out what stdio still buffers, before it is opened again
    // by name.
    make.reset();
    FilePtr appendOnly(std::fopen(path, "ab"), std::fclose);
    ASSERT_TRUE(appendOnly);
    uint8_t probe;
    // The probe finds out what this system reports for such a read, so the expected text is not
    // tied to one platform. errno is cleared before the call and read right after it, before
    // another library call can change it.
    errno = 0;
    ASSERT_EQ(std::fread(&probe, 1, 1, appendOnly.get()), 0u);
    const std::string reason = std::strerror(errno);
    const bool failed = std::ferror(appendOnly.get()) != 0;
    // The probe has set the error flag on the stream. It is cleared so that the decoder starts on
    // a stream without an error and meets the failure by itself.
    std::clearerr(appendOnly.get());
    if (!failed) {
        appendOnly.reset();
        GTEST_SKIP() << "this C library reads an append-only file as empty, without an error";
    }
    std::rewind(appendOnly.get());
    const OpenedDecoder opened = OpenDecoderOf(FileFormat::Jpeg, appendOnly.get(), DecodeLimits());
    EXPECT_FALSE(opened.decoder);
    EXPECT_EQ(English(opened.error), "cannot read the JPEG file: " + reason);
}

// =====================================================================
// Encoder
// =====================================================================

struct Encode {
    bool ok = false;
    Message error;
    std::vector<std::string> notices;
    Bytes file;
};

// Writes the whole picture through the encoder and reads the file back. `ok` turns true after
// Finish has succeeded; before that the first failure returns with its message in `error` and
// `file` empty. Notices come from opening and are there in either case.
Encode EncodeWithOurs(const Picture& picture, const EncodeOptions& options, const ImageMetadata& meta = {}) {
    Encode e;
    // Declared before the encoder taken out below, so the encoder is destroyed while its file is
    // still open.
    FilePtr f(OpenTemporaryFile(), std::fclose);
    if (!f) {
        e.error = Word("no temporary file");
        return e;
    }
    ImageHeader header;
    header.width = picture.width;
    header.height = picture.height;
    header.channels = picture.channels;
    header.meta = meta;
    OpenedEncoder opened = OpenEncoder(FileFormat::Jpeg, f.get(), header, options);
    e.notices = English(opened.notices);
    e.error = opened.error;
    std::unique_ptr<RowEncoder> encoder = std::move(opened.encoder);
    if (!encoder) return e;
    const size_t stride = static_cast<size_t>(picture.width) * picture.channels;
    for (int y = 0; y < picture.height; ++y) {
        if (!encoder->WriteRow(&picture.pixels[y * stride], e.error)) return e;
    }
    if (!encoder->Finish(e.error)) return e;
    e.ok = true;
    // Read after Finish, since a file is complete when its last data and its end marker have been
    // written.
    e.file = ContentsOf(f.get());
    return e;
}

TEST(JpegEncoder, WritesWhatLibjpegWritesWithTheSameSettings) {
    const struct {
        const char* name;
        int channels;
        int quality;
        Subsampling subsampling;
        bool progressive;
        // With Auto the quality decides: 90 and above gives 1 x 1 and 89 and below gives 2 x 2,
        // with a case on each side of that edge. Grey is 1 x 1 whatever subsampling is asked for.
        int expectH;  // sampling factors of the first component in the file
        int expectV;
    } cases[] = {
        {"quality 92, automatic: 4:4:4", 3, 92, Subsampling::Auto, false, 1, 1},
        {"quality 90, automatic: 4:4:4", 3, 90, Subsampling::Auto, false, 1, 1},
        {"quality 89, automatic: 4:2:0", 3, 89, Subsampling::Auto, false, 2, 2},
        {"quality 95, 4:2:0", 3, 95, Subsampling::S420, false, 2, 2},
        {"quality 40, 4:4:4", 3, 40, Subsampling::S444, false, 1, 1},
        {"quality 70, 4:2:2", 3, 70, Subsampling::S422, false, 2, 1},
        {"quality 95, 4:4:0", 3, 95, Subsampling::S440, false, 1, 2},
        {"progressive 4:2:2", 3, 60, Subsampling::S422, true, 2, 1},
        {"quality 1", 3, 1, Subsampling::Auto, false, 2, 2},
        {"quality 100", 3, 100, Subsampling::Auto, false, 1, 1},
        {"progressive", 3, 80, Subsampling::Auto, true, 2, 2},
        {"grey", 1, 75, Subsampling::S420, false, 1, 1},
        {"grey progressive", 1, 92, Subsampling::Auto, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Pattern(45, 31, c.channels);
        EncodeOptions options;
        options.jpegQuality = c.quality;
        options.subsampling = c.subsampling;
        options.jpegProgressive = c.progressive;
        const Encode ours = EncodeWithOurs(picture, options);
        ASSERT_TRUE(ours.ok) << ours.error;
        EXPECT_TRUE(ours.notices.empty());

        Recipe r;
        r.width = picture.width;
        r.height = picture.height;
        r.input = r.stored = c.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
        if (c.channels == 3) r.stored = JCS_YCbCr;
        r.quality = c.quality;
        r.h = c.expectH;
        r.v = c.expectV;
        r.progressive = c.progressive;
        // The files must match byte for byte, headers included. No restart interval is set in the
        // recipe because 45 x 31 fits one strip, for which the encoder writes no restart markers;
        // StripSizeComesFromTheImageAlone pins that.
        EXPECT_TRUE(ours.file == MakeJpeg(r, picture));

        // What the file says, read back.
        const Plain plain = ReadWithLibjpeg(ours.file);
        EXPECT_EQ(plain.progressive, c.progressive);
        EXPECT_FALSE(plain.arithmetic);
        EXPECT_EQ(plain.h0, c.expectH);
        EXPECT_EQ(plain.v0, c.expectV);
        // A compressor that is set up but never started, so that libjpeg works out the table for
        // this quality. in_color_space has to be set first because jpeg_set_defaults reads it.
        jpeg_compress_struct reference;
        jpeg_error_mgr e;
        reference.err = jpeg_std_error(&e);
        jpeg_create_compress(&reference);
        reference.in_color_space = JCS_RGB;
        jpeg_set_defaults(&reference);
        jpeg_set_quality(&reference, c.quality, TRUE);
        for (int i = 0; i < DCTSIZE2; ++i) EXPECT_EQ(plain.quant0[i], reference.quant_tbl_ptrs[0]->quantval[i]);
        jpeg_destroy_compress(&reference);
        // Below 80 the loss from quantisation is no longer small, so closeness is not checked
        // there; byte equality with libjpeg's file has already been.
        if (c.quality >= 80) {
            const Difference diff = Compare(plain.pixels, picture.pixels);
            EXPECT_LE(diff.mean, 2.5);
            EXPECT_LE(diff.largest, 32);
        }
    }
}

TEST(JpegEncoder, AlphaIsDroppedWithANotice) {
    for (const int channels : {2, 4}) {
        SCOPED_TRACE(channels);
        const Picture withAlpha = Pattern(23, 17, channels);
        // Same colour samples without the last channel, as Pattern computes them independently of
        // alpha. Dropping alpha must therefore give the same file as never having had it.
        Picture colour = Pattern(23, 17, channels - 1);
        EncodeOptions options;
        const Encode ours = EncodeWithOurs(withAlpha, options);
        ASSERT_TRUE(ours.ok) << ours.error;
        ASSERT_EQ(ours.notices.size(), 1u);
        EXPECT_EQ(ours.notices[0], "alpha channel dropped: JPEG has none");
        const Encode without = EncodeWithOurs(colour, options);
        ASSERT_TRUE(without.ok) << without.error;
        EXPECT_TRUE(ours.file == without.file);
        EXPECT_EQ(ReadWithLibjpeg(ours.file).channels, channels - 1);
    }
}

TEST(JpegEncoder, MetadataIsWrittenAndComesBack) {
    ImageMetadata meta;
    meta.exif = ExifWithOrientation6();
    meta.xmp = kXmp;
    meta.icc = LargeIcc();
    meta.density = {DensityUnit::PerInch, 300, 300};
    // The keywords differ in case on purpose: both texts are expected as comment markers, so
    // "comment" counts as "Comment" and is not dropped as other text would be.
    meta.text = {{"Comment", "a comment \xE2\x80\x94 in UTF-8"}, {"comment", "second"}};
    const Encode ours = EncodeWithOurs(Pattern(20, 10, 3), EncodeOptions(), meta);
    ASSERT_TRUE(ours.ok) << ours.error;
    EXPECT_TRUE(ours.notices.empty());

    // Read back with libjpeg itself.
    const Plain plain = ReadWithLibjpeg(ours.file);
    EXPECT_EQ(plain.icc, meta.icc);
    EXPECT_TRUE(plain.jfif);
    EXPECT_EQ(plain.densityUnit, 1);
    EXPECT_EQ(plain.xDensity, 300);
    EXPECT_EQ(plain.yDensity, 300);
    const std::string comment0 = meta.text[0].text;
    // Order matters, as the list is compared as a whole: EXIF before XMP, then the comments in the
    // order given. The ICC chunks are missing because ReadWithLibjpeg returns them joined in
    // `icc`.
    const std::vector<std::pair<int, Bytes>> expected = {
        {JPEG_APP0 + 1, Prefixed(kExifPrefix, sizeof kExifPrefix, meta.exif)},
        {JPEG_APP0 + 1, Prefixed(kXmpPrefix, sizeof kXmpPrefix, Bytes(meta.xmp.begin(), meta.xmp.end()))},
        {JPEG_COM, Bytes(comment0.begin(), comment0.end())},
        {JPEG_COM, Bytes{'s', 'e', 'c', 'o', 'n', 'd'}},
    };
    EXPECT_TRUE(plain.markers == expected);
    // SOI, JFIF, EXIF, XMP, three APP2 chunks for the 150000-byte profile,
    // the comments, then the frame.
    const Bytes expectedOrder = {0xE0, 0xE1, 0xE1, 0xE2, 0xE2, 0xE2, 0xFE, 0xFE, 0xDB};
    const Bytes codes = SegmentCodes(ours.file);
    // Compares the first nine codes; the segments after the first quantisation table are not
    // checked here.
    EXPECT_TRUE(std::equal(expectedOrder.begin(), expectedOrder.end(), codes.begin()));

    // And through our decoder: the same metadata.
    const DecodedImage d = DecodeAll(ours.file);
    ASSERT_TRUE(d.opened) << d.error;
    EXPECT_EQ(d.header.meta.exif, meta.exif);
    EXPECT_EQ(d.header.meta.xmp, meta.xmp);
    EXPECT_EQ(d.header.meta.icc, meta.icc);
    EXPECT_EQ(d.header.meta.density.unit, DensityUnit::PerInch);
    EXPECT_EQ(d.header.meta.density.x, 300u);
    ASSERT_EQ(d.header.meta.text.size(), 2u);
    EXPECT_EQ(d.header.meta.text[0].text, meta.text[0].text);
    EXPECT_EQ(d.header.meta.text[1].text, "second");
}

TEST(JpegEncoder, DensityInJfifUnits) {
    const struct {
        Density density;
        // A density per metre has to become whole numbers per inch or per centimetre, and the unit
        // that loses less is expected. 2835 per metre is 72.009 per inch but 28.35 per centimetre,
        // so 72 per inch. 10000 x 5000 per metre is exact in both, 254 x 127 per inch and 100 x 50
        // per centimetre, and there the centimetre is expected.
        int unit, x, y;
        bool notice;
    } cases[] = {
        {{DensityUnit::PerInch, 300, 150}, 1, 300, 150, false},
        {{DensityUnit::PerCentimetre, 118, 118}, 2, 118, 118, false},
        {{DensityUnit::PerMetre, 2835, 2835}, 1, 72, 72, false},      // 72.009 per inch, 28.35 per cm
        {{DensityUnit::PerMetre, 11811, 5906}, 1, 300, 150, false},   // 299.9994 per inch
        {{DensityUnit::PerMetre, 10000, 5000}, 2, 100, 50, false},    // exactly 100 per cm
        {{DensityUnit::Aspect, 2, 1}, 0, 2, 1, false},
        {{DensityUnit::PerInch, 0, 0}, 0, 1, 1, false},               // none stated: JFIF's 1:1
        {{DensityUnit::PerInch, 70000, 70000}, 0, 1, 1, true},        // does not fit 16 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.density.x) + " x " + std::to_string(c.density.y));
        ImageMetadata meta;
        meta.density = c.density;
        const Encode ours = EncodeWithOurs(Pattern(8, 8, 1), EncodeOptions(), meta);
        ASSERT_TRUE(ours.ok) << ours.error;
        // Having no density to state is not a loss and gives no notice, while 70000, over the
        // 65535 of a 16-bit field, does. Both end up as the 1:1 aspect ratio.
        EXPECT_EQ(ours.notices.size(), c.notice ? 1u : 0u);
        const Plain plain = ReadWithLibjpeg(ours.file);
        EXPECT_EQ(plain.densityUnit, c.unit);
        EXPECT_EQ(plain.xDensity, c.x);
        EXPECT_EQ(plain.yDensity, c.y);
    }
}

// EXIF bytes of the given length: a TIFF header, then filler.
std::vector<uint8_t> TiffBytes(size_t length) {
    // `length` must be at least 8, the size of the header copied over the start. The header is
    // little-endian and points to offset 8, where the filler begins; it looks like TIFF at the
    // front and has no real entries.
    std::vector<uint8_t> bytes(length, 'e');
    const uint8_t header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    std::copy(header, header + 8, bytes.begin());
    return bytes;
}

TEST(JpegEncoder, WhatDoesNotFitIsDroppedOrSplitWithANotice) {
    ImageMetadata meta;
    // A marker's length field holds at most 65535 and counts its own two bytes, which leaves 65533
    // for the content. Less the six bytes of the EXIF prefix that is 65527, so 65528 is one too
    // many.
    meta.exif = TiffBytes(65528);                    // one byte over an APP1 marker with its prefix
    // The XMP limit tested here is 65502, a little under the 65504 that arithmetic would leave
    // after the 29-byte prefix: 65535 - 2 - 29.
    meta.xmp.assign(65503, 'x');                     // one byte over the XMP limit
    std::string longComment(70000, 'c');
    // Replaces two bytes by two, so the length stays 70000. A full first marker would take bytes 0
    // to 65532 and split the character at 65532 and 65533. The cut therefore moves back one byte,
    // giving pieces of 65532 and 4468 bytes.
    longComment.replace(65532, 2, "\xC3\xA9");       // a two-byte character across the first cut
    meta.text = {{"Comment", longComment}, {"Title", "t"}, {"Software", "s"}};
    const Encode ours = EncodeWithOurs(Pattern(8, 8, 3), EncodeOptions(), meta);
    ASSERT_TRUE(ours.ok) << ours.error;
    const std::vector<std::string> expected = {
        "EXIF dropped: its 65528 bytes do not fit in one JPEG marker",
        "XMP dropped: its 65503 bytes do not fit in one JPEG marker",
        "a comment of 70000 bytes was split over several JPEG comment markers",
        "text dropped: JPEG keeps only comments (Title, Software)",
    };
    EXPECT_EQ(ours.notices, expected);
    const Plain plain = ReadWithLibjpeg(ours.file);
    ASSERT_EQ(plain.markers.size(), 2u);  // the comment in two pieces, nothing else
    EXPECT_EQ(plain.markers[0].second.size(), 65532u);  // cut before the é
    std::string joined(plain.markers[0].second.begin(), plain.markers[0].second.end());
    joined.append(plain.markers[1].second.begin(), plain.markers[1].second.end());
    EXPECT_EQ(joined, longComment);

    // The largest that fit are written.
    ImageMetadata fits;
    // The largest sizes under each limit, so together with the cases above both edges are pinned
    // from either side.
    fits.exif = TiffBytes(65527);
    fits.xmp.assign(65502, 'x');
    const Encode full = EncodeWithOurs(Pattern(8, 8, 3), EncodeOptions(), fits);
    ASSERT_TRUE(full.ok) << full.error;
    EXPECT_TRUE(full.notices.empty());
    const DecodedImage d = DecodeAll(full.file);
    EXPECT_EQ(d.header.meta.exif, fits.exif);
    EXPECT_EQ(d.header.meta.xmp, fits.xmp);
}

TEST(JpegEncoder, RefusesWhatJpegCannotHold) {
    const struct {
        int width, height, channels, quality;
        const char* error;
    } cases[] = {
        {100000, 10, 3, 92, "width 100000 exceeds the limit 65500 of JPEG"},
        {65501, 10, 3, 92, "width 65501 exceeds the limit 65500 of JPEG"},
        {10, 70000, 3, 92, "height 70000 exceeds the limit 65500 of JPEG"},
        {0, 10, 3, 92, "JPEG image of 0 x 10 pixels cannot be written"},
        {10, 10, 5, 92, "cannot write 5 channels a pixel as JPEG"},
        {10, 10, 3, 0, "JPEG quality 0 is outside 1..100"},
        {10, 10, 3, 101, "JPEG quality 101 is outside 1..100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        FilePtr f(OpenTemporaryFile(), std::fclose);
        ASSERT_TRUE(f);
        ImageHeader header;
        header.width = c.width;
        header.height = c.height;
        header.channels = c.channels;
        EncodeOptions options;
        options.jpegQuality = c.quality;
        const OpenedEncoder opened = OpenEncoder(FileFormat::Jpeg, f.get(), header, options);
        EXPECT_FALSE(opened.encoder);
        EXPECT_EQ(English(opened.error), c.error);
        // A refusal must come before the first byte goes out, so that no stub of a file is left
        // behind.
        EXPECT_EQ(ContentsOf(f.get()).size(), 0u);
    }
    // The largest width libjpeg takes is written.
    const Encode widest = EncodeWithOurs(Pattern(65500, 1, 1), EncodeOptions());
    ASSERT_TRUE(widest.ok) << widest.error;
    EXPECT_EQ(ReadWithLibjpeg(widest.file).width, 65500);
}

TEST(JpegEncoder, RowsMustMatchTheHeight) {
    const Picture picture = Pattern(9, 4, 3);
    ImageHeader header;
    header.width = picture.width;
    header.height = picture.height;
    header.channels = 3;
    Message error;

    FilePtr f(OpenTemporaryFile(), std::fclose);
    std::unique_ptr<RowEncoder> shortOne = OpenEncoder(FileFormat::Jpeg, f.get(), header, EncodeOptions()).encoder;
    ASSERT_TRUE(shortOne);
    ASSERT_TRUE(shortOne->WriteRow(picture.pixels.data(), error)) << error;
    // Finishing early must fail, because the header has already promised four rows; the message
    // counts what was written.
    EXPECT_FALSE(shortOne->Finish(error));
    EXPECT_EQ(English(error), "JPEG incomplete: 1 of 4 rows written");

    FilePtr g(OpenTemporaryFile(), std::fclose);
    std::unique_ptr<RowEncoder> longOne = OpenEncoder(FileFormat::Jpeg, g.get(), header, EncodeOptions()).encoder;
    ASSERT_TRUE(longOne);
    // 27 is the row length in samples, 9 pixels of 3 channels.
    for (int y = 0; y < 4; ++y) ASSERT_TRUE(longOne->WriteRow(&picture.pixels[y * 27u], error)) << error;
    // A fifth row is refused without spoiling the encoder: Finish must still succeed, as the four
    // rows promised are there.
    EXPECT_FALSE(longOne->WriteRow(picture.pixels.data(), error));
    EXPECT_EQ(English(error), "no row after the last (4)");
    EXPECT_TRUE(longOne->Finish(error)) << error;
}

// Writes a 300 x 300 picture into `file`; the first failure's message.
std::string WriteInto(std::FILE* file) {
    const Picture picture = Pattern(300, 300, 3);
    ImageHeader header;
    header.width = picture.width;
    header.height = picture.height;
    header.channels = 3;
    EncodeOptions options;
    options.jpegQuality = 100;
    OpenedEncoder opened = OpenEncoder(FileFormat::Jpeg, file, header, options);
    Message error = opened.error;
    std::unique_ptr<RowEncoder> encoder = std::move(opened.encoder);
    if (!encoder) return English(error);
    for (int y = 0; y < picture.height; ++y) {
        // 900 is the row length in samples, 300 pixels of 3 channels.
        if (!encoder->WriteRow(&picture.pixels[y * 900u], error)) return English(error);
    }
    if (!encoder->Finish(error)) return English(error);
    return "";
}

TEST(JpegEncoder, WriteFailuresGiveTheSystemsReason) {
    // A file opened for reading only.
    const char* path = "jpeg_codec_test_read_only.jpg";
    FilePtr make(std::fopen(path, "wb"), std::fclose);
    ASSERT_TRUE(make);
    // The file was opened for writing just to make it exist, empty; it is closed before being
    // opened again for reading.
    make.reset();
    FilePtr readOnly(std::fopen(path, "rb"), std::fclose);
    ASSERT_TRUE(readOnly);
    errno = 0;
    // Tries the forbidden write once to learn the system's own reason, which the encoder's message
    // must then contain. errno is read before clearerr, which also takes the error flag off the
    // stream again for the encoder's turn.
    const size_t written = std::fwrite("x", 1, 1, readOnly.get());
#ifdef _WIN32
    // The system refuses the write to a handle opened for reading; its
    // reason is said, not the C runtime's errno for it.
    const std::string reason = SystemErrorText(ERROR_ACCESS_DENIED);
#else
    const std::string reason = std::strerror(errno);
#endif
    std::clearerr(readOnly.get());
    ASSERT_EQ(written, 0u);
    EXPECT_EQ(WriteInto(readOnly.get()), "cannot write the JPEG file: " + reason);
    // Closed before the removal, since Windows does not delete a file that is open in this way.
    readOnly.reset();
    std::remove(path);

#ifndef _WIN32
    // A full device: the failure shows in a write or in the final flush.
    FilePtr full(std::fopen("/dev/full", "wb"), std::fclose);
    ASSERT_TRUE(full);
    EXPECT_EQ(WriteInto(full.get()), std::string("cannot write the JPEG file: ") + std::strerror(ENOSPC));
#endif
}

TEST(JpegCodec, EncodedFilesDecodeCloseToThePicture) {
    for (const int channels : {1, 3}) {
        for (const bool progressive : {false, true}) {
            SCOPED_TRACE(std::to_string(channels) + (progressive ? " progressive" : " baseline"));
            const Picture picture = Pattern(77, 41, channels);
            EncodeOptions options;
            options.jpegProgressive = progressive;
            const Encode ours = EncodeWithOurs(picture, options);
            ASSERT_TRUE(ours.ok) << ours.error;
            const DecodedImage d = DecodeAll(ours.file);
            ASSERT_TRUE(d.opened) << d.error;
            EXPECT_EQ(d.header.channels, channels);
            // Follows the number of scans: a baseline file written by the encoder can be decoded
            // row by row, a progressive one has to be read whole first.
            EXPECT_EQ(d.header.wholeImageHeld, progressive);
            const Difference diff = Compare(d.pixels, picture.pixels);
            EXPECT_LE(diff.mean, 1.5);
            EXPECT_LE(diff.largest, 16);
        }
    }
}

// ---- baseline files in restart segments, coded in parallel strips ----

// A smooth pattern with grain, so that the Huffman codes vary as in a photo.
Picture Grainy(int width, int height, int channels) {
    Picture p = Pattern(width, height, channels);
    // A fixed start value makes the picture the same on every call, which the tests rely on when
    // they make it twice. It must not be 0, because the shifts and xors below would then stay at
    // 0.
    uint32_t noise = 2463534242u;
    for (uint8_t& sample : p.pixels) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // Adds a value from -20 to 20 (noise % 41 is 0 to 40) and clamps before the cast, since
        // 250 + 20 would otherwise wrap to 14.
        sample = uint8_t(std::min(255, std::max(0, int(sample) + int(noise % 41) - 20)));
    }
    return p;
}

// Every block's quantised coefficients as libjpeg reads them, component
// after component, row of blocks after row.
std::vector<std::vector<int16_t>> CoefficientsWithLibjpeg(const Bytes& file) {
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // Reads the scans to the end and gives one virtual array per component, without dequantising
    // or transforming. The arrays belong to the decompressor and are gone after
    // jpeg_finish_decompress, so the values are copied out before it.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    std::vector<std::vector<int16_t>> out(size_t(d.num_components));
    for (int c = 0; c < d.num_components; ++c) {
        const jpeg_component_info& info = d.comp_info[c];
        // height_in_blocks and width_in_blocks count the blocks that hold image samples and leave
        // out the padding blocks of the last MCUs, so the result does not depend on what an
        // encoder put there.
        for (JDIMENSION y = 0; y < info.height_in_blocks; ++y) {
            JBLOCKARRAY row = d.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&d), arrays[c], y, 1, FALSE);
            for (JDIMENSION x = 0; x < info.width_in_blocks; ++x) {
                // Appends the block's 64 coefficients in natural order, as libjpeg keeps them in
                // memory.
                out[size_t(c)].insert(out[size_t(c)].end(), row[0][x], row[0][x] + DCTSIZE2);
            }
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

TEST(JpegEncoder, StripsAreRestartSegmentsAndTheBytesDoNotDependOnThreads) {
    const struct {
        const char* name;
        int width, height, channels;
        Subsampling subsampling;
        int h, v;      // the file's luma sampling
        int quality;
    } cases[] = {
        {"4:4:4, odd size", 1031, 613, 3, Subsampling::S444, 1, 1, 92},
        {"4:2:2, odd size", 997, 555, 3, Subsampling::S422, 2, 1, 85},
        {"4:2:0, odd size", 1203, 901, 3, Subsampling::S420, 2, 2, 75},
        {"4:4:0", 800, 1201, 3, Subsampling::S440, 1, 2, 95},
        {"grey, odd size", 1501, 1001, 1, Subsampling::Auto, 1, 1, 92},
        {"alpha dropped, 4:2:0", 1024, 700, 4, Subsampling::S420, 2, 2, 90},
        {"one row of MCUs a strip", 9001, 61, 3, Subsampling::S444, 1, 1, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Grainy(c.width, c.height, c.channels);
        const int components = c.channels <= 2 ? 1 : 3;
        JpegPixelCoding coding;
        coding.components = components;
        coding.quality = c.quality;
        coding.lumaH = c.h;
        coding.lumaV = c.v;
        // The interval comes from the encoder's own function; 0 would mean a single strip and no
        // restart markers, and the case would then test nothing about strips.
        const unsigned interval = JpegRestartInterval(uint32_t(c.width), uint32_t(c.height), coding);
        ASSERT_GT(interval, 0u) << "the case must have more than one strip";

        Bytes first;
        // The file from one thread is the measure for the other two. 15 threads make it likely
        // that strips finish out of order, which must not show in the file.
        for (const int threads : {1, 2, 15}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            EncodeOptions options;
            options.jpegQuality = c.quality;
            options.subsampling = c.subsampling;
            options.threads = threads;
            const Encode ours = EncodeWithOurs(picture, options);
            ASSERT_TRUE(ours.ok) << ours.error;
            if (first.empty()) first = ours.file;
            EXPECT_TRUE(ours.file == first) << "bytes differ from one thread's";
        }

        // libjpeg, on one thread with the same restart interval, writes the
        // same bytes.
        Picture colours = picture;
        // The colours are taken from the noisy picture itself. Grainy(width, height, 3) would not
        // do: the noise runs through the alpha samples too, so each colour sample would get
        // another value.
        if (c.channels == 4) {
            colours.channels = 3;
            colours.pixels.clear();
            for (size_t i = 0; i < picture.pixels.size(); i += 4) {
                colours.pixels.insert(colours.pixels.end(), &picture.pixels[i], &picture.pixels[i] + 3);
            }
        }
        Recipe r;
        r.width = c.width;
        r.height = c.height;
        r.input = r.stored = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        if (components == 3) r.stored = JCS_YCbCr;
        r.quality = c.quality;
        r.h = c.h;
        r.v = c.v;
        r.restartInterval = int(interval);
        EXPECT_TRUE(first == MakeJpeg(r, colours)) << "not libjpeg's own restart segments";

        // The independent reader finds every restart marker in place and
        // the same coefficients as libjpeg reads from a file without them,
        // and libjpeg and our decoder read the same pixels from both.
        r.restartInterval = 0;
        const Bytes unmarked = MakeJpeg(r, colours);
        const ScanCheck check = CheckBaselineScan(first);
        ASSERT_TRUE(check.ok) << check.error;
        EXPECT_EQ(check.restartInterval, interval);
        // A scan with one component has single blocks as MCUs, 8 rows high; with three, an MCU is
        // as high as the luma sampling makes it, 16 rows for v = 2.
        const int mcuHeight = components == 1 ? 8 : 8 * c.v;
        const int mcuRows = (c.height + mcuHeight - 1) / mcuHeight;
        const int perStrip = int(JpegStripMcuRows(uint32_t(c.width), uint32_t(c.height), coding));
        // Strips rounded up, less one, as there is no marker after the last strip. For 9001 x 61
        // in 4:4:4 there are 8 MCU rows and one to a strip, so 8 strips and 7 markers.
        EXPECT_EQ(check.restartMarkers, (mcuRows + perStrip - 1) / perStrip - 1);
        const std::vector<std::vector<int16_t>> reference = CoefficientsWithLibjpeg(unmarked);
        ASSERT_EQ(check.components.size(), reference.size());
        for (size_t i = 0; i < reference.size(); ++i) {
            EXPECT_TRUE(check.components[i].blocks == reference[i]) << "component " << i;
        }
        const Plain plain = ReadWithLibjpeg(first);
        // Restart markers change how the data is cut up and not what it says, so the file without
        // them must decode to the same pixels.
        EXPECT_TRUE(plain.pixels == ReadWithLibjpeg(unmarked).pixels);
        const DecodedImage d = DecodeAll(first);
        ASSERT_EQ(d.rowsRead, c.height) << d.error;
        EXPECT_TRUE(d.pixels == plain.pixels);
    }
}

TEST(JpegEncoder, StripSizeComesFromTheImageAlone) {
    const struct {
        uint32_t width, height;
        int components, h, v;
        // The values fit a strip of 65536 pixels counted in whole MCUs, with at least one MCU row.
        // Grey at 257 wide is 33 MCUs of 64 pixels, 2112 a row, and 65536 / 2112 rounds down to 31
        // rows. A 4:2:0 image 1 pixel wide still has 16 x 16 MCUs of 256 pixels, hence 256 rows
        // and not 4096.
        uint32_t mcuRows;   // a strip's; 0: one strip, no restart markers
        // MCUs between restart markers: the strip's MCU rows times the MCUs in a row, 31 * 33 =
        // 1023 for the 257-wide grey image.
        unsigned interval;  // DRI
    } cases[] = {
        {45, 31, 3, 1, 1, 0, 0},
        {256, 256, 1, 1, 1, 0, 0},            // 65536 pixels: one strip exactly
        {257, 256, 1, 1, 1, 31, 31 * 33},
        {4000, 3000, 3, 2, 2, 1, 250},        // 12 Mpix 4:2:0: strips of 16 rows
        {4000, 3000, 3, 1, 1, 2, 2 * 500},    // and 4:4:4
        {8660, 5773, 3, 1, 1, 1, 1083},       // wider than a strip's pixels: one MCU row
        {65500, 100, 3, 1, 1, 1, 8188},
        {65500, 100, 1, 1, 1, 1, 8188},
        {1, 65500, 3, 2, 2, 256, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        JpegPixelCoding coding;
        coding.components = c.components;
        coding.lumaH = c.h;
        coding.lumaV = c.v;
        EXPECT_EQ(JpegStripMcuRows(c.width, c.height, coding), c.mcuRows);
        EXPECT_EQ(JpegRestartInterval(c.width, c.height, coding), c.interval);
        // The DRI segment stores the interval in 16 bits, so a larger one could not be written.
        EXPECT_LE(JpegRestartInterval(c.width, c.height, coding), 65535u);
        coding.quality = 40;  // the quality changes nothing
        EXPECT_EQ(JpegStripMcuRows(c.width, c.height, coding), c.mcuRows);
    }
}

#ifndef _WIN32
TEST(JpegEncoder, StripWriteFailuresGiveTheSystemsReason) {
    const Picture picture = Grainy(1031, 613, 3);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        FilePtr full(std::fopen("/dev/full", "wb"), std::fclose);
        ASSERT_TRUE(full);
        ImageHeader header;
        header.width = picture.width;
        header.height = picture.height;
        EncodeOptions options;
        options.threads = threads;
        OpenedEncoder opened = OpenEncoder(FileFormat::Jpeg, full.get(), header, options);
        Message error = opened.error;
        bool ok = opened.encoder != nullptr;
        // Stops at the first failure, wherever buffering and threads make it appear, and so keeps
        // that failure's message. 3093 is the row length in samples, 1031 * 3.
        for (int y = 0; ok && y < picture.height; ++y) ok = opened.encoder->WriteRow(&picture.pixels[y * 3093u], error);
        if (ok) ok = opened.encoder->Finish(error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(English(error), std::string("cannot write the JPEG file: ") + std::strerror(ENOSPC));
    }
}
#endif

// ---- baseline files with restart markers, decoded in parallel bands ----

// The parallel decoder's plan for the file, read from `f` (the file's
// bytes); false when it has none (the file is decoded on one thread).
bool PlanOf(const Bytes& file, FILE* f, JpegBandPlan& plan) {
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header stops right after the SOS header. As the memory source holds the whole
    // file, what it has left is the scan data and the rest, and the file size less that is the
    // offset where the scan data starts.
    const int64_t scanAt = int64_t(file.size() - d.src->bytes_in_buffer);
    const bool planned = f != nullptr && PlanJpegBands(f, 0, scanAt, &d, plan);
    jpeg_destroy_decompress(&d);
    return planned;
}

// How many bands the parallel decoder plans for the file; 0: none.
size_t PlannedBands(const Bytes& file) {
    FilePtr f = FileWith(file);
    JpegBandPlan plan;
    // firstRow has one entry for each band. The result is also 0 when no temporary file could be
    // opened, as PlanOf then gets a null file.
    return PlanOf(file, f.get(), plan) ? plan.firstRow.size() : 0;
}

// Every row of the file from the band decoder alone, on `threads` threads
// (no one-thread decode to fall back on); false when it has none or a band
// fails.
bool RowsFromBands(const Bytes& file, int threads, Bytes& pixels) {
    FilePtr f = FileWith(file);
    JpegBandPlan plan;
    if (!PlanOf(file, f.get(), plan)) return false;
    // Stride and height are taken from the plan before it is moved into the decoder; after that
    // its contents may no longer be relied on.
    const size_t stride = size_t(plan.width) * size_t(plan.channels);
    const uint32_t height = plan.height;
    pixels.assign(stride * height, 0);
    // Declared after the file, so the band decoder is gone before the file it reads from is
    // closed.
    JpegBandDecoder bands;
    if (!bands.Start(f.get(), std::move(plan), threads)) return false;
    for (uint32_t y = 0; y < height; ++y) {
        if (!bands.ReadRow(&pixels[y * stride])) return false;
    }
    return true;
}

// The offset of the n-th restart marker (from 0) in the scan data, or 0.
size_t RestartMarker(const Bytes& f, int n) {
    for (size_t i = ScanData(f); i + 1 < f.size(); ++i) {
        // n goes down only when a marker has matched, because && evaluates it last. n = 5 thus
        // finds the sixth marker, RST5, as the codes count from RST0 and repeat after eight.
        if (f[i] == 0xFF && f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7 && n-- == 0) return i;
    }
    return 0;
}

Bytes Erased(Bytes file, size_t at, size_t count) {
    file.erase(file.begin() + long(at), file.begin() + long(at + count));
    return file;
}

TEST(JpegDecoder, BandsInParallelGiveTheOneThreadRowsAndNotices) {
    const auto make = [](int width, int height, int channels, int h, int v, int interval) {
        Recipe r;
        r.width = width;
        r.height = height;
        r.input = r.stored = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
        if (channels == 3) r.stored = JCS_YCbCr;
        r.h = h;
        r.v = v;
        r.restartInterval = interval;
        return MakeJpeg(r, Grainy(width, height, channels));
    };
    // 4:2:0, 1203 wide: 76 MCUs a row; restart markers every row and every
    // half row (38 MCUs), and every 4 rows as this encoder writes them.
    const Bytes f420 = make(1203, 901, 3, 2, 2, 76);
    const Bytes ours = [] {
        EncodeOptions options;
        options.subsampling = Subsampling::S420;
        options.threads = 4;
        return EncodeWithOurs(Grainy(2001, 1501, 3), options).file;
    }();
    // RST5, which the damaged cases change, erase or duplicate; each of these breaks the sequence
    // of codes, and no bands are planned. The cut-short segment loses 150 bytes that end 50 before
    // this marker, so the sequence stays whole and bands are still planned.
    const size_t m5 = RestartMarker(f420, 5);
    // Some 300 bytes into the segment after RST5, at a byte that splits no stuffed pair.
    const size_t mid = SafeOffset(f420, m5 + 300);
    const struct {
        const char* name;
        Bytes file;
        // The cases need a restart segment to start where an MCU row does for a band to begin
        // there. With 76 MCUs a row and 7 a segment that happens every seventh row. A height of
        // 901 has 57 MCU rows and enough such places; a height of 120 has 8, with row 7 the one
        // possible start after the top.
        bool parallel;  // whether bands are planned
    } cases[] = {
        {"4:4:4, odd size, a row a segment", make(1031, 613, 3, 1, 1, 129), true},
        {"4:2:2, odd size, two rows a segment", make(997, 555, 3, 2, 1, 126), true},
        {"4:2:0, odd size, a row a segment", f420, true},
        {"4:2:0, half a row a segment", make(1203, 901, 3, 2, 2, 38), true},
        {"4:4:0, odd size", make(801, 1203, 3, 1, 2, 101), true},
        {"grey, odd size", make(1501, 1001, 1, 1, 1, 188), true},
        {"this encoder's own output, 4:2:0", ours, true},
        {"7 MCUs a segment: every 7th row starts one", make(1203, 901, 3, 2, 2, 7), true},
        {"7 MCUs a segment, too few rows for two bands", make(1203, 120, 3, 2, 2, 7), false},
        {"no restart markers", make(1203, 901, 3, 2, 2, 0), false},
        // The bands' rows in flight are bounded: at 8000 pixels wide four
        // rows of 4:2:0 MCUs (the least a band with context rows takes) do
        // not fit two workers, one row of 4:4:4 MCUs does.
        {"4:2:0 too wide for its bands' memory", make(8000, 160, 3, 2, 2, 500), false},
        {"4:4:4 as wide", make(8000, 96, 3, 1, 1, 1000), true},
        {"a restart marker out of order", Overwritten(f420, m5 + 1, {0xD7}), false},
        {"a restart marker missing", Erased(f420, m5, 2), false},
        {"a restart marker duplicated", Inserted(f420, m5, {0xFF, uint8_t(0xD0 + 5 % 8)}), false},
        {"a DRI that lies", Overwritten(f420, FindSegment(f420, 0xDD) + 4, {0, 75}), false},
        {"a segment cut short", Erased(f420, m5 - 200, 150), true},
        {"damaged data inside a segment", Overwritten(f420, mid, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}), true},
        {"the file cut in the middle", Bytes(f420.begin(), f420.begin() + long(f420.size() / 2)), false},
        {"bytes after the last segment's data", Inserted(f420, f420.size() - 2, {0x12, 0x34}), true},
        {"a comment after the scan", Inserted(f420, f420.size() - 2, {0xFF, 0xFE, 0, 4, 'h', 'i'}), false},
        {"a second frame after the scan", Inserted(f420, f420.size() - 2, {0xFF, 0xC0, 0, 2}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlannedBands(c.file) >= 2, c.parallel) << PlannedBands(c.file) << " bands";
        for (const FailLevel level : {FailLevel::Warning, FailLevel::Damage, FailLevel::None}) {
            SCOPED_TRACE("--fail-on " + std::to_string(int(level)));
            DecodeLimits one;
            one.failOn = level;
            // The result the parallel runs are held to, taken anew for each level, because the
            // level decides whether damage stops the decode or ends up in the report.
            const DecodedImage reference = DecodeAll(c.file, one);
            for (const int threads : {2, 15}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                DecodeLimits many = one;
                many.threads = threads;
                // Damaged files are compared as strictly as sound ones: threads may change neither
                // the message nor the row where it fails, nor the notices, nor the pixels.
                const DecodedImage d = DecodeAll(c.file, many);
                EXPECT_EQ(d.opened, reference.opened);
                EXPECT_EQ(d.complete, reference.complete);
                EXPECT_EQ(d.error, reference.error);
                EXPECT_EQ(d.rowsRead, reference.rowsRead);
                EXPECT_TRUE(d.pixels == reference.pixels);
                EXPECT_EQ(d.report.notices, reference.report.notices);
                EXPECT_EQ(d.report.firstDamagedRow, reference.report.firstDamagedRow);
                EXPECT_EQ(d.pastTheEnd, reference.pastTheEnd);
                EXPECT_TRUE(d.canariesIntact);
            }
            // Reading through the ordinary decoder cannot tell whether bands were used, since a
            // failed band may be decoded again on one thread. RowsFromBands has no such way out,
            // so here the bands themselves must deliver the picture.
            if (c.parallel && level == FailLevel::Warning && reference.complete) {
                // libjpeg's own rows, read on one thread, and every band
                // decoded whole (not left to the one-thread decode).
                EXPECT_TRUE(reference.pixels == ReadWithLibjpeg(c.file).pixels);
                Bytes banded;
                EXPECT_TRUE(RowsFromBands(c.file, 3, banded));
                EXPECT_TRUE(banded == reference.pixels);
            }
        }
    }
}

TEST(JpegDecoder, BandsRestartFromTheFirstRow) {
    Recipe r;
    r.width = 1203;
    r.height = 901;
    // One MCU row to a segment: 1203 / 16 rounds up to 76. Bands can then start at any MCU row.
    r.restartInterval = 76;
    const Bytes file = MakeJpeg(r, Grainy(r.width, r.height, 3));
    ASSERT_GE(PlannedBands(file), 2u);
    MemoryFile memory(file);
    DecodeLimits limits;
    limits.threads = 4;
    OpenedDecoder opened = OpenDecoder(memory.file, limits);
    ASSERT_TRUE(opened.decoder) << opened.error;
    const size_t stride = size_t(r.width) * 3;
    // Room for 700 rows, the larger of the two stops below; the second pass overwrites the first
    // three of them.
    Bytes first(stride * size_t(r.height)), again(stride * 700);
    Message error;
    for (int y = 0; y < r.height; ++y) ASSERT_TRUE(opened.decoder->ReadRow(&first[size_t(y) * stride], error)) << error;
    // The first Restart comes after all 901 rows, the second after 700 of them, with later rows
    // still undelivered. The test then ends 3 rows into a pass, so the decoder is also destroyed
    // with work outstanding.
    for (const int stop : {700, 3}) {
        ASSERT_TRUE(opened.decoder->Restart(error)) << error;
        for (int y = 0; y < stop; ++y) ASSERT_TRUE(opened.decoder->ReadRow(&again[size_t(y) * stride], error)) << error;
        EXPECT_TRUE(std::equal(again.begin(), again.begin() + long(size_t(stop) * stride), first.begin()));
    }
    EXPECT_TRUE(first == ReadWithLibjpeg(file).pixels);
}

// The native and the Windows builds use the same libjpeg-turbo release
// (with its SIMD code in both) and must write and read the same bytes;
// these sums pin them. They change only with a new library release or a
// change to the codec's settings.
uint64_t Fnv1a(const Bytes& bytes) {
    uint64_t hash = 14695981039346656037u;
    // 64-bit FNV-1a, xor first and then multiply. The product is meant to wrap modulo 2^64, which
    // unsigned arithmetic guarantees, so the sum is the same on each platform.
    for (const uint8_t b : bytes) hash = (hash ^ b) * 1099511628211u;
    return hash;
}

TEST(JpegCodec, BytesArePinnedAcrossBuilds) {
    // Made here and not with Pattern or Grainy, so a change to those leaves the pinned sums alone.
    Picture picture{97, 61, 3, Bytes(size_t(97) * 61 * 3)};
    uint32_t noise = 12345;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        // i / 3 % 97 is the column, so the ramp ends at 192, and the top four bits of the noise
        // add 0 to 15. The largest value is 207, and no clamping is needed.
        picture.pixels[i] = uint8_t(i / 3 % 97 * 2 + (noise >> 28));  // a ramp with noise, like a photo
    }
    ImageMetadata meta;
    meta.exif = ExifWithOrientation6();
    // Written to the file as 72 per inch, so the conversion of the density is part of the pinned
    // bytes, as are the EXIF and comment markers.
    meta.density = {DensityUnit::PerMetre, 2835, 2835};
    meta.text = {{"Comment", "pinned"}};
    const struct {
        int quality;
        Subsampling subsampling;
        bool progressive;
        // Depends on the picture, the metadata and the settings above, and on libjpeg's output.
        // When a change is intended, the failing check prints the new value in hexadecimal.
        uint64_t file;     // what the encoder writes
        uint64_t pixels;   // what the decoder reads back from it
    } pins[] = {
        {92, Subsampling::Auto, false, 0xb9b2e2de2ee884cbu, 0x73d48b35e7ef0dc6u},
        {75, Subsampling::S420, false, 0x15b052810581c6ffu, 0xee33f0db509f6bb2u},
        {85, Subsampling::S420, true, 0xd08f344e53396685u, 0x7a70d186fa4150c0u},
    };
    for (const auto& pin : pins) {
        SCOPED_TRACE(std::to_string(pin.quality) + (pin.progressive ? " progressive" : ""));
        EncodeOptions options;
        options.jpegQuality = pin.quality;
        options.subsampling = pin.subsampling;
        options.jpegProgressive = pin.progressive;
        const Encode ours = EncodeWithOurs(picture, options, meta);
        ASSERT_TRUE(ours.ok) << ours.error;
        const DecodedImage d = DecodeAll(ours.file);
        ASSERT_EQ(d.rowsRead, picture.height) << d.error;
        EXPECT_EQ(Fnv1a(ours.file), pin.file) << std::hex << Fnv1a(ours.file);
        EXPECT_EQ(Fnv1a(d.pixels), pin.pixels) << std::hex << Fnv1a(d.pixels);
    }
}

}  // namespace
