// Test image files through libpng and libjpeg directly. Each call into a
// library that may longjmp runs in a small function whose frame holds no
// C++ object with a destructor; the vectors live in the caller's frame.
#include "tests/host/test_files.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "tests/support/reference_sharpen.h"

namespace {

// ---- PNG ----

struct PngBuffer {
    // A read sets in and at, a write sets out, and the unused pointer stays null. PngRead uses the
    // first pair and PngWrite the last field, so one struct serves both directions.
    const std::vector<uint8_t>* in = nullptr;
    size_t at = 0;
    std::vector<uint8_t>* out = nullptr;
};

void PngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* buffer = static_cast<PngBuffer*>(png_get_io_ptr(png));
    // Keeps at within the size of in. png_error does not return: it jumps back to the setjmp in
    // PngReadInner, so a truncated file ends as a false result and the memcpy is not reached.
    if (buffer->at + length > buffer->in->size()) png_error(png, "read past the end");
    std::memcpy(data, buffer->in->data() + buffer->at, length);
    buffer->at += length;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* buffer = static_cast<PngBuffer*>(png_get_io_ptr(png));
    buffer->out->insert(buffer->out->end(), data, data + length);
}

// Nothing is buffered here, but the function must exist: given a null flush callback, libpng falls
// back to its own, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// Borrowed pointers to what MakePng owns, passed as one argument so that the vectors stay outside
// the frame that longjmp returns to. MakePng fills it by position, so the field order must match
// its initializer.
struct PngWriteJob {
    const PngKind* kind;
    int32_t width, height;
    const std::vector<uint8_t>* rows;  // packed as the file holds them
    size_t rowBytes;
    const std::vector<png_color>* palette;
    const std::vector<png_byte>* alphas;
    const png_color_16* key;
    const FileMeta* meta;
    std::vector<png_text>* texts;
};

bool PngWriteInner(png_structp png, png_infop info, const PngWriteJob* job) {
    // Errors raised by the libpng calls below land here. The png structs are left for the caller
    // to destroy, unlike the JPEG functions, which destroy their own.
    if (setjmp(png_jmpbuf(png))) return false;
    const PngKind& kind = *job->kind;
    png_set_IHDR(png, info, static_cast<png_uint_32>(job->width), static_cast<png_uint_32>(job->height),
                 kind.bitDepth, kind.colorType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, job->palette->data(), static_cast<int>(job->palette->size()));
        if (kind.transparency) {
            // The alpha list may be shorter than the palette; PNG treats the entries beyond it as
            // opaque.
            png_set_tRNS(png, info, job->alphas->data(), static_cast<int>(job->alphas->size()), nullptr);
        }
    } else if (kind.transparency) {
        // For grey and RGB, tRNS names one colour that is fully transparent. PNG forbids the chunk
        // for types that already have an alpha channel, so such kinds must leave transparency off.
        png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(job->key));
    }
    if (job->meta != nullptr) {
        const FileMeta& m = *job->meta;
        if (!m.icc.empty()) {
            png_set_iCCP(png, info, "test profile", PNG_COMPRESSION_TYPE_BASE, m.icc.data(),
                         static_cast<png_uint_32>(m.icc.size()));
        }
        if (!m.exif.empty()) {
            png_set_eXIf_1(png, info, static_cast<png_uint_32>(m.exif.size()),
                           const_cast<png_bytep>(m.exif.data()));
        }
        // A negative unit means that no density is given. Zero is a real value in PNG, the unknown
        // unit, so the test is not for greater than zero.
        if (m.densityUnit >= 0) png_set_pHYs(png, info, m.densityX, m.densityY, m.densityUnit);
        if (!job->texts->empty()) png_set_text(png, info, job->texts->data(), static_cast<int>(job->texts->size()));
    }
    // Writes the header and the chunks set so far, so the metadata has to be set before this call
    // to come ahead of the image data.
    png_write_info(png, info);
    // Returns 7 for Adam7 and 1 otherwise. Full rows are handed over in each pass, and libpng
    // picks the pixels that belong to that pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < job->height; ++y) {
            png_write_row(png, job->rows->data() + static_cast<size_t>(y) * job->rowBytes);
        }
    }
    png_write_end(png, info);
    return true;
}

struct PngReadJob {
    Pixels* pixels;
    FileMeta* meta;
    int* colorType;
    // ReadPng points this at the data vector of the same Pixels, so decoded rows land directly in
    // the result.
    std::vector<uint8_t>* rows;
};

// Must run after png_read_end, since text and some other chunks may follow the image data. The
// pointers libpng returns belong to info, so the bytes are copied before ReadPng destroys it.
void CollectPngMeta(png_structp png, png_infop info, FileMeta* meta) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0) {
        meta->icc.assign(profile, profile + length);
    }
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) != 0) meta->exif.assign(exif, exif + exifLength);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0) {
        // The unit changes only when the chunk is present, so a caller can tell a missing density
        // by the negative value it started with.
        meta->densityUnit = unit;
        meta->densityX = x;
        meta->densityY = y;
    }
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    meta->text.clear();
    meta->xmp.clear();
    for (int i = 0; i < count; ++i) {
        // libpng gives iTXt entries positive compression values and puts their length in
        // itxt_length; tEXt and zTXt use zero or less and text_length. Reading the wrong field
        // would give a wrong length for the string.
        const std::string value(text[i].text, text[i].compression > 0 ? text[i].itxt_length : text[i].text_length);
        // XMP travels in PNG as a text entry with this fixed keyword, the one MakePng writes, so
        // it is split off here to keep it out of the ordinary texts.
        if (std::strcmp(text[i].key, "XML:com.adobe.xmp") == 0) {
            meta->xmp = value;
        } else {
            meta->text.push_back({text[i].key, value});
        }
    }
}

bool PngReadInner(png_structp png, png_infop info, const PngReadJob* job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    // Taken before the expand transform is applied, so the caller sees the type stored in the
    // file: a palette file reports palette although its pixels come out as RGB or RGBA.
    if (job->colorType != nullptr) *job->colorType = png_get_color_type(png, info);
    // Turns palette indices into RGB, grey below 8 bits into 8 bits, and tRNS into an alpha
    // channel. With the scaling of 16-bit samples below, what comes out has one byte per sample.
    png_set_expand(png);
    png_set_scale_16(png);
    const int passes = png_set_interlace_handling(png);
    // Makes the info struct describe the transformed rows. The channel count and row size read
    // below would otherwise be those of the file, such as 1 channel for a palette image.
    png_read_update_info(png, info);
    Pixels& p = *job->pixels;
    p.width = static_cast<int32_t>(png_get_image_width(png, info));
    p.height = static_cast<int32_t>(png_get_image_height(png, info));
    p.channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Holds just when a sample takes one byte and rows have no padding, which is the layout of
    // Pixels: 5 pixels of RGBA must give 20 bytes.
    if (rowBytes != static_cast<size_t>(p.width) * p.channels) return false;
    job->rows->assign(rowBytes * p.height, 0);
    // Interlaced passes fill in the same rows, so the buffer must keep its contents from one pass
    // to the next; it is sized once, before the loop.
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = 0; y < p.height; ++y) png_read_row(png, job->rows->data() + y * rowBytes, nullptr);
    }
    png_read_end(png, info);
    if (job->meta != nullptr) CollectPngMeta(png, info, job->meta);
    return true;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to the manager, and the handlers
    // cast it to JpegError to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this jumps to the setjmp of the running
// inner function, which destroys the codec object and returns false.
void JpegFail(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// Warnings (corrupt data) are failures too: the reference must be clean.
void JpegWarn(j_common_ptr cinfo, int level) {
    // libjpeg passes -1 for warnings and 0 or more for trace messages. Trace messages are dropped
    // here without output.
    if (level < 0) longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

struct JpegWriteJob {
    const Pixels* pixels;
    const JpegKind* kind;
    const FileMeta* meta;
    const std::vector<uint8_t>* exifMarker;
    const std::vector<uint8_t>* xmpMarker;
    // Address of the caller's pointer, which jpeg_mem_dest sets to memory from malloc. MakeJpeg
    // releases it with free.
    unsigned char** buffer;
    unsigned long* size;
};

bool JpegWriteInner(jpeg_compress_struct* cinfo, JpegError* error, const JpegWriteJob* job) {
    // Set before the create call, which can fail too. MakeJpeg zeroes cinfo and sets its err
    // first, so destroying an object that was not fully created finds a null memory manager and
    // does nothing.
    if (setjmp(error->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, job->buffer, job->size);
    const Pixels& p = *job->pixels;
    cinfo->image_width = static_cast<JDIMENSION>(p.width);
    cinfo->image_height = static_cast<JDIMENSION>(p.height);
    cinfo->input_components = p.channels;
    cinfo->in_color_space = p.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Derives its settings from the input colour space, which must be set by now, and overwrites
    // the fields changed below, so quality, sampling and progression have to follow it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, job->kind->quality, TRUE);
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->optimize_coding = FALSE;
    // Only component 0 is changed. The defaults give the chroma components 1x1, so 2x2 here means
    // 4:2:0, 2x1 means 4:2:2 and 1x1 means no subsampling.
    cinfo->comp_info[0].h_samp_factor = job->kind->hSample;
    cinfo->comp_info[0].v_samp_factor = job->kind->vSample;
    if (job->kind->progressive) jpeg_simple_progression(cinfo);
    if (job->kind->arithmetic) cinfo->arith_code = TRUE;
    const FileMeta* m = job->meta;
    if (m != nullptr && m->densityUnit >= 0) {
        cinfo->density_unit = static_cast<UINT8>(m->densityUnit);
        cinfo->X_density = static_cast<UINT16>(m->densityX);
        cinfo->Y_density = static_cast<UINT16>(m->densityY);
    }
    jpeg_start_compress(cinfo, TRUE);
    // Markers are accepted only after jpeg_start_compress and before the first scanline. A payload
    // above 65533 bytes is a libjpeg error, which makes MakeJpeg return an empty vector; the ICC
    // call splits a long profile over several APP2 markers itself.
    if (m != nullptr) {
        if (!job->exifMarker->empty()) {
            jpeg_write_marker(cinfo, JPEG_APP0 + 1, job->exifMarker->data(),
                              static_cast<unsigned>(job->exifMarker->size()));
        }
        if (!job->xmpMarker->empty()) {
            jpeg_write_marker(cinfo, JPEG_APP0 + 1, job->xmpMarker->data(),
                              static_cast<unsigned>(job->xmpMarker->size()));
        }
        if (!m->icc.empty()) jpeg_write_icc_profile(cinfo, m->icc.data(), static_cast<unsigned>(m->icc.size()));
        // A JPEG comment has no keyword, so only the text is stored; ReadJpeg gives such entries
        // the keyword "Comment".
        for (const TestText& t : m->text) {
            jpeg_write_marker(cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(t.text.data()),
                              static_cast<unsigned>(t.text.size()));
        }
    }
    const size_t stride = static_cast<size_t>(p.width) * p.channels;
    // libjpeg advances next_scanline as it takes rows, so the loop needs no counter of its own.
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(p.data.data() + cinfo->next_scanline * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

struct JpegReadJob {
    const std::vector<uint8_t>* bytes;
    Pixels* pixels;
    std::vector<uint8_t>* icc;
    std::vector<std::vector<uint8_t>>* markers;  // APP1 and COM payloads, marker byte first
    JpegFacts* facts;
};

bool JpegReadInner(jpeg_decompress_struct* cinfo, JpegError* error, const JpegReadJob* job) {
    if (setjmp(error->jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, job->bytes->data(), static_cast<unsigned long>(job->bytes->size()));
    // Saving has to be requested before jpeg_read_header, which parses the markers and otherwise
    // drops them. The limit 0xFFFF exceeds any marker's payload, so none is cut short.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    JpegFacts& f = *job->facts;
    f.components = cinfo->num_components;
    f.hSample = cinfo->comp_info[0].h_samp_factor;
    f.vSample = cinfo->comp_info[0].v_samp_factor;
    f.progressive = cinfo->progressive_mode != 0;
    if (cinfo->quant_tbl_ptrs[0] != nullptr) {
        // Copies the 64 steps of table slot 0, where libjpeg's default settings put the luma
        // table. quantval is in natural row order, not in the file's zigzag order.
        f.lumaTable.assign(cinfo->quant_tbl_ptrs[0]->quantval, cinfo->quant_tbl_ptrs[0]->quantval + 64);
    }
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        // APP2 is saved for jpeg_read_icc_profile, which joins the profile's pieces further down,
        // so it is not passed on as a raw marker.
        if (m->marker == JPEG_APP0 + 2) continue;
        // The marker code goes first so that ReadJpeg can tell a comment from APP1 after the
        // libjpeg list is gone.
        std::vector<uint8_t> payload = {static_cast<uint8_t>(m->marker)};
        payload.insert(payload.end(), m->data, m->data + m->data_length);
        job->markers->push_back(payload);
    }
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(cinfo, &icc, &iccLength)) {
        job->icc->assign(icc, icc + iccLength);
        // jpeg_read_icc_profile allocates the joined profile with malloc and leaves it to the
        // caller, unlike the marker list, which jpeg_destroy_decompress releases.
        std::free(icc);
    }
    // These choices must come after jpeg_read_header, which sets the defaults, and before
    // jpeg_start_decompress, which fixes them. They decide the exact pixel values, so a comparison
    // with another decoder depends on them.
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->do_fancy_upsampling = TRUE;
    // Grey files stay at one channel; the others are converted to RGB, or fail if libjpeg has no
    // such conversion.
    cinfo->out_color_space = cinfo->jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(cinfo);
    Pixels& p = *job->pixels;
    p.width = static_cast<int32_t>(cinfo->output_width);
    p.height = static_cast<int32_t>(cinfo->output_height);
    p.channels = cinfo->output_components;
    const size_t stride = static_cast<size_t>(p.width) * p.channels;
    p.data.assign(stride * p.height, 0);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = p.data.data() + cinfo->output_scanline * stride;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

// The id is the four letters and two zeros. The literal adds a third zero, so the code uses the
// number 6 and not sizeof, which is 7.
const char kExifId[] = "Exif\0\0";
// Here the terminating zero is part of the id, so sizeof gives the right length, 29 bytes for 28
// characters.
const char kXmpId[] = "http://ns.adobe.com/xap/1.0/";

// ---- BMP ----

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Little-endian, low half first: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// The index is not checked, so the caller must know that at + 1 lies inside the buffer, or at + 3
// for Get32.
uint32_t Get16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

}  // namespace

// Builds the expected result for an image of 1 to 4 channels. The reference takes packed RGB, so
// grey is copied into three equal channels and the first one is taken back afterwards.
Pixels SharpenedPixels(const Pixels& source) {
    const size_t count = static_cast<size_t>(source.width) * source.height;
    std::vector<uint8_t> rgb(3 * count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &source.data[i * source.channels];
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = source.channels <= 2 ? p[0] : p[c];
    }
    const std::vector<uint8_t> sharp = ReferenceSharpen(rgb.data(), source.width, source.height);
    // Starting from a copy carries the size and the alpha over; the loop below replaces the colour
    // samples only.
    Pixels out = source;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = &out.data[i * out.channels];
        if (out.channels <= 2) {
            p[0] = sharp[3 * i];
        } else {
            std::memcpy(p, &sharp[3 * i], 3);
        }
    }
    return out;
}

std::vector<uint8_t> MakePng(const PngKind& kind, int32_t width, int32_t height, uint32_t seed,
                             const FileMeta* meta) {
    const int samples = kind.colorType == PNG_COLOR_TYPE_GRAY || kind.colorType == PNG_COLOR_TYPE_PALETTE ? 1
                        : kind.colorType == PNG_COLOR_TYPE_GRAY_ALPHA                                    ? 2
                        : kind.colorType == PNG_COLOR_TYPE_RGB                                           ? 3
                                                                                                         : 4;
    // Rounds up to whole bytes, as PNG packs rows: 5 pixels of one 2-bit sample are 10 bits, so 2
    // bytes.
    const size_t rowBytes = (static_cast<size_t>(width) * samples * kind.bitDepth + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height, 0);
    // An 8-bit palette gets 200 entries, indices 0 to 199, so the palette is shorter than the
    // depth allows. Smaller depths use their full range, for example 15 for 4 bits.
    const uint32_t maxValue = kind.colorType == PNG_COLOR_TYPE_PALETTE && kind.bitDepth == 8 ? 199
                                                                                       : (1u << kind.bitDepth) - 1;
    uint32_t state = seed;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = &rows[y * rowBytes];
        for (int32_t i = 0; i < width * samples; ++i) {
            // Half noise, half a gradient, so keys and edges both occur.
            uint32_t v = (i / samples + y) % 2 ? NextRandom(state) % (maxValue + 1)
                                               : static_cast<uint32_t>(i / samples) * maxValue / (width > 1 ? width - 1 : 1);
            if (kind.bitDepth == 16) {
                // PNG stores 16-bit samples with the high byte first.
                row[2 * i] = static_cast<uint8_t>(v >> 8);
                row[2 * i + 1] = static_cast<uint8_t>(v);
            } else if (kind.bitDepth == 8) {
                row[i] = static_cast<uint8_t>(v);
            } else {
                const size_t bit = static_cast<size_t>(i) * kind.bitDepth;
                // Packs from the high bits down: for 2-bit samples, i = 5 starts at bit 10, so
                // byte 1 is used with a shift of 8 - 2 - 2 = 4. The OR relies on the rows starting
                // as zeros and on v fitting the depth.
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - kind.bitDepth - bit % 8));
            }
        }
    }
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    for (uint32_t i = 0; i <= maxValue && kind.colorType == PNG_COLOR_TYPE_PALETTE; ++i) {
        // Green equals the index, so no two entries are the same colour and a mixed-up index shows
        // in the decoded pixels.
        palette.push_back({static_cast<png_byte>(NextRandom(state)), static_cast<png_byte>(i),
                           static_cast<png_byte>(255 - i)});
        // At 8 bits this leaves entries 150 to 199 without an alpha, which covers the short tRNS
        // case; smaller palettes get an alpha for each entry.
        if (i < 150) alphas.push_back(static_cast<png_byte>(NextRandom(state)));
    }
    png_color_16 key = {};
    // The key is the gradient's first value (0), which every row has.
    key.gray = 0;
    // In even rows the pixel at x = 0 takes the gradient value 0 in all its samples, so it matches
    // this key.
    key.red = key.green = key.blue = 0;
    std::vector<png_text> texts;
    if (meta != nullptr) {
        for (const TestText& t : meta->text) {
            png_text entry = {};
            entry.compression = PNG_TEXT_COMPRESSION_NONE;
            // The entries borrow their strings from meta, which must therefore stay unchanged
            // until the file is written. The casts are needed because png_text has non-const
            // pointers.
            entry.key = const_cast<char*>(t.keyword.c_str());
            entry.text = const_cast<char*>(t.text.c_str());
            entry.text_length = t.text.size();
            texts.push_back(entry);
        }
        if (!meta->xmp.empty()) {
            png_text entry = {};
            // Chooses the iTXt chunk, whose length goes into itxt_length and not text_length;
            // CollectPngMeta makes the same distinction when reading.
            entry.compression = PNG_ITXT_COMPRESSION_NONE;
            entry.key = const_cast<char*>("XML:com.adobe.xmp");
            entry.text = const_cast<char*>(meta->xmp.c_str());
            entry.itxt_length = meta->xmp.size();
            entry.lang = const_cast<char*>("");
            entry.lang_key = const_cast<char*>("");
            texts.push_back(entry);
        }
    }
    std::vector<uint8_t> out;
    PngBuffer buffer;
    buffer.out = &out;
    // With null handlers, libpng's own error function prints the message and jumps to the buffer
    // set through png_jmpbuf, which PngWriteInner prepares.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &buffer, PngWrite, PngFlush);
    const PngWriteJob job = {&kind, width, height, &rows, rowBytes, &palette, &alphas, &key, meta, &texts};
    const bool ok = PngWriteInner(png, info, &job);
    png_destroy_write_struct(&png, &info);
    // Drops the part written before the error, so an empty vector means failure and a caller can't
    // take half a file for a whole one.
    if (!ok) out.clear();
    return out;
}

// meta and colorType may be null when not wanted. On false, pixels may already hold the size and
// some of the rows, so its contents count only after true.
bool ReadPng(const std::vector<uint8_t>& bytes, Pixels& pixels, FileMeta* meta, int* colorType) {
    PngBuffer buffer;
    buffer.in = &bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &buffer, PngRead);
    const PngReadJob job = {&pixels, meta, colorType, &pixels.data};
    const bool ok = PngReadInner(png, info, &job);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

std::vector<uint8_t> MakeJpeg(const Pixels& pixels, const JpegKind& kind, const FileMeta* meta) {
    std::vector<uint8_t> exifMarker, xmpMarker;
    if (meta != nullptr && !meta->exif.empty()) {
        exifMarker.resize(6 + meta->exif.size());
        // The 6-byte id comes before the raw EXIF data in a JPEG. PNG's eXIf chunk holds the data
        // without it, so FileMeta keeps it without the id and both formats can share one value.
        std::memcpy(exifMarker.data(), kExifId, 6);
        std::copy(meta->exif.begin(), meta->exif.end(), exifMarker.begin() + 6);
    }
    if (meta != nullptr && !meta->xmp.empty()) {
        xmpMarker.resize(sizeof kXmpId + meta->xmp.size());  // the id with its terminating zero
        std::memcpy(xmpMarker.data(), kXmpId, sizeof kXmpId);
        std::copy(meta->xmp.begin(), meta->xmp.end(), xmpMarker.begin() + sizeof kXmpId);
    }
    jpeg_compress_struct cinfo = {};
    JpegError error = {};
    cinfo.err = jpeg_std_error(&error.manager);
    // jpeg_std_error fills in the whole manager, so the handler has to be replaced after it. The
    // default error_exit would end the test program.
    error.manager.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const JpegWriteJob job = {&pixels, &kind, meta, &exifMarker, &xmpMarker, &buffer, &size};
    const bool ok = JpegWriteInner(&cinfo, &error, &job);
    std::vector<uint8_t> out;
    if (ok && buffer != nullptr) out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

bool ReadJpeg(const std::vector<uint8_t>& bytes, Pixels& pixels, FileMeta* meta, JpegFacts* facts) {
    jpeg_decompress_struct cinfo = {};
    JpegError error = {};
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegWarn;
    std::vector<uint8_t> icc;
    std::vector<std::vector<uint8_t>> markers;
    JpegFacts ignored;
    // The inner function fills the facts without a null check, so a throwaway object stands in
    // when the caller wants none.
    const JpegReadJob job = {&bytes, &pixels, &icc, &markers, facts != nullptr ? facts : &ignored};
    if (!JpegReadInner(&cinfo, &error, &job)) return false;
    if (meta != nullptr) {
        *meta = FileMeta{};
        meta->icc = icc;
        for (const std::vector<uint8_t>& m : markers) {
            // Skips the marker code that JpegReadInner put first, so the ids below are compared
            // from the payload's first byte.
            const std::vector<uint8_t> payload(m.begin() + 1, m.end());
            if (m[0] == JPEG_COM) {
                meta->text.push_back({"Comment", std::string(payload.begin(), payload.end())});
            } else if (payload.size() >= 6 && std::memcmp(payload.data(), kExifId, 6) == 0) {
                meta->exif.assign(payload.begin() + 6, payload.end());
            } else if (payload.size() > sizeof kXmpId &&
                       std::memcmp(payload.data(), kXmpId, sizeof kXmpId) == 0) {
                meta->xmp.assign(payload.begin() + sizeof kXmpId, payload.end());
            }
        }
        // The JFIF density is in the APP0 marker libjpeg has read.
        if (cinfo.saw_JFIF_marker) {
            // Still readable here: jpeg_destroy_decompress frees libjpeg's memory pools but leaves
            // plain fields of cinfo as they were. Without a JFIF marker the density keeps the
            // FileMeta default.
            meta->densityUnit = cinfo.density_unit;
            meta->densityX = cinfo.X_density;
            meta->densityY = cinfo.Y_density;
        }
    }
    return true;
}

// Returns the file and sets holds to the pixels a correct decoder should give, top row first in
// RGB or RGBA order. For palette and 5-6-5 kinds holds is rewritten below to match the loss in
// colour.
std::vector<uint8_t> MakeBmp(BmpKind kind, int32_t width, int32_t height, uint32_t seed, Pixels& holds) {
    const bool alpha = kind == BmpKind::Bgra32;
    holds = TestPixels(width, height, alpha ? 4 : 3, seed);
    int bits = 24;
    uint32_t compression = 0;
    std::vector<uint8_t> palette;  // BGRA entries
    int colours = 0;
    switch (kind) {
        // In the BMP header compression 3 means that bit masks follow, 1 is RLE8 and 0 is plain
        // pixels. The default case leaves both 24-bit kinds plain.
        case BmpKind::Bgra32: bits = 32; compression = 3; break;
        case BmpKind::Palette8: case BmpKind::Rle8: bits = 8; colours = 256; break;
        case BmpKind::Palette4: bits = 4; colours = 16; break;
        case BmpKind::Palette1: bits = 1; colours = 2; break;
        case BmpKind::Rgb565: bits = 16; compression = 3; break;
        default: break;
    }
    if (kind == BmpKind::Rle8) compression = 1;
    uint32_t state = seed;
    for (int i = 0; i < colours; ++i) {
        // Green rises with the index, so entries differ: with 16 colours, entry 5 gets 5 * 255 /
        // 15 = 85. There are at least 2 colours whenever this runs, so the divisor is not zero.
        const uint8_t bgr[3] = {static_cast<uint8_t>(NextRandom(state)), static_cast<uint8_t>(i * 255 / (colours - 1)),
                                static_cast<uint8_t>(NextRandom(state))};
        palette.insert(palette.end(), {bgr[0], bgr[1], bgr[2], 0});
    }
    // Indexed and 5-6-5 pictures: choose the index or the reduced value,
    // and make `holds` what the file then holds.
    std::vector<uint32_t> codes(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < codes.size(); ++i) {
        uint8_t* p = &holds.data[i * holds.channels];
        if (colours > 0) {
            // Runs of one index now and then, so RLE has runs to encode.
            const uint32_t index = (i % 7 < 3 && i > 0) ? codes[i - 1] : NextRandom(state) % colours;
            codes[i] = index;
            p[0] = palette[4 * index + 2];
            p[1] = palette[4 * index + 1];
            p[2] = palette[4 * index];
        } else if (kind == BmpKind::Rgb565) {
            const uint32_t r = p[0] >> 3, g = p[1] >> 2, b = p[2] >> 3;
            codes[i] = (r << 11) | (g << 5) | b;
            // Expands back to 8 bits with rounding: red 200 becomes 200 >> 3 = 25, then (25 * 255
            // + 15) / 31 = 206. A decoder that widens by shifting bits can differ slightly from
            // this.
            p[0] = static_cast<uint8_t>((r * 255 + 15) / 31);
            p[1] = static_cast<uint8_t>((g * 255 + 31) / 63);
            p[2] = static_cast<uint8_t>((b * 255 + 15) / 31);
        }
    }
    std::vector<uint8_t> pixelBytes;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes, so the
    // stride is 16. RLE rows do not use it.
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    const bool topDown = kind == BmpKind::TopDown24;
    for (int32_t r = 0; r < height; ++r) {
        // r counts rows in file order and y in picture order. BMP stores the bottom row first
        // unless the height is negative.
        const int32_t y = topDown ? r : height - 1 - r;
        if (kind == BmpKind::Rle8) {
            // Encoded runs of up to 255 equal indices, then end of line.
            for (int32_t x = 0; x < width;) {
                // The count is one byte, so 300 equal indices become runs of 255 and 45. Runs also
                // stop at the end of the row, even where the next row goes on with the same index.
                int32_t run = 1;
                const uint32_t index = codes[static_cast<size_t>(y) * width + x];
                while (x + run < width && run < 255 && codes[static_cast<size_t>(y) * width + x + run] == index) ++run;
                pixelBytes.push_back(static_cast<uint8_t>(run));
                pixelBytes.push_back(static_cast<uint8_t>(index));
                x += run;
            }
            // The pair 0, 0 ends a line and 0, 1 ends the bitmap; the last row gets the second in
            // place of the first.
            pixelBytes.insert(pixelBytes.end(), {0, static_cast<uint8_t>(r == height - 1 ? 1 : 0)});
            continue;
        }
        std::vector<uint8_t> row(stride, 0);
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const uint8_t* p = &holds.data[i * holds.channels];
            if (bits == 24) {
                row[3 * x] = p[2]; row[3 * x + 1] = p[1]; row[3 * x + 2] = p[0];
            } else if (bits == 32) {
                row[4 * x] = p[2]; row[4 * x + 1] = p[1]; row[4 * x + 2] = p[0]; row[4 * x + 3] = p[3];
            } else if (bits == 16) {
                row[2 * x] = static_cast<uint8_t>(codes[i]); row[2 * x + 1] = static_cast<uint8_t>(codes[i] >> 8);
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel takes the high bits: at 4 bits, x = 2 is shifted by 4 and x =
                // 3 by 0 within byte 1.
                row[bit / 8] |= static_cast<uint8_t>(codes[i] << (8 - bits - bit % 8));
            }
        }
        pixelBytes.insert(pixelBytes.end(), row.begin(), row.end());
    }
    const uint32_t infoBytes = compression == 3 ? 108 : 40;  // V4 header for bit fields
    // The file header is 14 bytes and the palette follows the info header, so an 8-bit file starts
    // its pixels at 14 + 40 + 1024 = 1078.
    const uint32_t offset = 14 + infoBytes + static_cast<uint32_t>(palette.size());
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, offset + static_cast<uint32_t>(pixelBytes.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, infoBytes);
    Put32(out, static_cast<uint32_t>(width));
    // A negative height, stored in two's complement, marks the rows as top-down and has to agree
    // with the row order chosen above.
    Put32(out, static_cast<uint32_t>(topDown ? -height : height));
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, compression);
    Put32(out, static_cast<uint32_t>(pixelBytes.size()));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, static_cast<uint32_t>(colours));
    Put32(out, 0);
    if (infoBytes == 108) {
        // Red, green, blue, alpha. The 16-bit masks match the shifts by 11, 5 and 0 used for the
        // codes; the 32-bit ones match the byte order B, G, R, A.
        const uint32_t masks[4] = {bits == 16 ? 0xF800u : 0x00FF0000u, bits == 16 ? 0x07E0u : 0x0000FF00u,
                                   bits == 16 ? 0x001Fu : 0x000000FFu, bits == 16 ? 0u : 0xFF000000u};
        for (uint32_t m : masks) Put32(out, m);
        Put32(out, 0x73524742);  // 'sRGB'
        // The 16 bytes of masks, 4 of colour space and these 48 make up the 68 bytes by which the
        // 108-byte header exceeds the 40-byte one.
        out.insert(out.end(), 48, 0);  // endpoints and gamma, unused for sRGB
    }
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixelBytes.begin(), pixelBytes.end());
    return out;
}

// Reads 8-bit palette, 24-bit and 32-bit files without RLE; other depths and compressions return
// false, so several kinds from MakeBmp are not readable here. Pixels may already be resized when
// it returns false.
bool ReadBmp(const std::vector<uint8_t>& b, Pixels& pixels) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t offset = Get32(b, 10);
    const uint32_t infoBytes = Get32(b, 14);
    const int32_t width = static_cast<int32_t>(Get32(b, 18));
    const int32_t rawHeight = static_cast<int32_t>(Get32(b, 22));
    const uint32_t bits = Get16(b, 28);
    const uint32_t compression = Get32(b, 30);
    if (width < 1 || rawHeight == 0 || (compression != 0 && compression != 3)) return false;
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    uint32_t alphaMask = 0;
    if (compression == 3 && infoBytes >= 56) alphaMask = Get32(b, 14 + 52);
    std::vector<uint8_t> palette;
    bool greyPalette = false;
    if (bits == 8) {
        uint32_t colours = Get32(b, 46);
        // A stored count of zero means the full palette for the depth.
        if (colours == 0) colours = 256;
        const size_t at = 14 + infoBytes;
        if (at + 4 * colours > b.size()) return false;
        palette.assign(b.begin() + at, b.begin() + at + 4 * colours);
        greyPalette = true;
        for (uint32_t i = 0; i < colours; ++i) {
            // One entry with unequal channels clears the flag for good. A palette of pure greys
            // then yields one channel, even if its entries are not in rising order.
            greyPalette = greyPalette && palette[4 * i] == palette[4 * i + 1] && palette[4 * i] == palette[4 * i + 2];
        }
    } else if (bits != 24 && bits != 32) {
        return false;
    }
    pixels.width = width;
    pixels.height = height;
    // The fourth byte of a 32-bit pixel counts as alpha only if the header declares an alpha mask;
    // otherwise it is padding and the result has 3 channels.
    pixels.channels = bits == 8 ? (greyPalette ? 1 : 3) : (bits == 32 && alphaMask != 0 ? 4 : 3);
    pixels.data.assign(static_cast<size_t>(width) * height * pixels.channels, 0);
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    if (offset + stride * height > b.size()) return false;
    for (int32_t y = 0; y < height; ++y) {
        // Undoes the file's row order, so y = 0 is the top row in pixels: with a positive height
        // of 10 it is read from stored row 9.
        const uint8_t* row = &b[offset + stride * (rawHeight < 0 ? y : height - 1 - y)];
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels.data[(static_cast<size_t>(y) * width + x) * pixels.channels];
            if (bits == 8) {
                const uint8_t* entry = &palette[4 * row[x]];
                if (row[x] * 4u >= palette.size()) return false;
                if (pixels.channels == 1) {
                    p[0] = entry[0];
                } else {
                    p[0] = entry[2]; p[1] = entry[1]; p[2] = entry[0];
                }
            } else {
                // The colour masks are not consulted, so the bytes of a pixel must be in the order
                // B, G, R and then alpha or padding.
                const uint8_t* s = row + x * (bits / 8);
                p[0] = s[2]; p[1] = s[1]; p[2] = s[0];
                if (pixels.channels == 4) p[3] = s[3];
            }
        }
    }
    return true;
}

// Picks the reader by the first two bytes: BM for BMP, FF D8 for the JPEG start marker. Anything
// else, including empty input, goes to ReadPng, where libpng's failure on the signature becomes
// false.
bool Decode(const std::vector<uint8_t>& bytes, Pixels& pixels) {
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ReadBmp(bytes, pixels);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return ReadJpeg(bytes, pixels);
    return ReadPng(bytes, pixels);
}
