// OpenJpegDecoder: rows of a JPEG file through libjpeg-turbo, one
// jpeg_read_scanlines call a row. A single-scan file (baseline, sequential)
// streams: libjpeg holds a few rows of blocks. A multi-scan file
// (progressive, or one scan per component) is read whole first into
// libjpeg's coefficient buffer, in buffered-image mode, so Restart only
// starts another output pass.
//
// libjpeg's warnings are judged by the table of flaws (decode_warnings.h)
// under the limits' failure level: one that stops the decode is an error at
// the row where it shows; one let pass becomes a notice in the report.
// Once the last row of a single-scan file is decoded the file is read on to
// its end marker; what goes wrong there (stray bytes, a second scan or
// frame header, a file cut before its end marker) leaves every row whole,
// and fails the last row only under FailLevel::Warning. A header that
// claims more than the file can hold is an error at every level. Damaged
// ICC chunks only drop the profile. Grey comes out as 1 channel, everything
// else as RGB.
#include "imageio/codec_internals.h"
#include "imageio/decode_warnings.h"
#include "os/file_position.h"
#include "imageio/jpeg_error.h"
#include "imageio/jpeg_markers.h"
#include "imageio/jpeg_parallel_decode.h"
#include "imageio/jpeg_quality.h"
#include "imageio/text_encoding.h"
#include "os/file_access.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jerror.h>

namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
// Real progressive files have about ten scans; each scan passes over the
// blocks of its components, so a few bytes of scan headers must not buy
// unbounded work. Hundreds of scans only come from hostile files.
constexpr int kMaxScans = 500;
constexpr char kExifPrefix[] = "Exif\0";              // 6 bytes with the final NUL
constexpr char kXmpPrefix[] = "http://ns.adobe.com/xap/1.0/";  // 29 with the NUL

// ---- libjpeg's data source over the borrowed FILE ----

struct FileSource {
    jpeg_source_mgr pub;  // first member: libjpeg's src pointer is this record
    std::FILE* file;
    JOCTET buffer[kReadBufferSize];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The end of the file is libjpeg's "premature end" warning, which stops the
// decode as a truncated file.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
    FileSource& source = *reinterpret_cast<FileSource*>(cinfo->src);
    ClearStreamError();
    size_t count = std::fread(source.buffer, 1, sizeof source.buffer, source.file);
    if (count == 0) {
        if (std::ferror(source.file)) {
            StopJpegWithSystemError(reinterpret_cast<j_common_ptr>(cinfo), "jpeg-read-failed");
        }
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // Reached only while warnings are let pass: an end marker, as
        // libjpeg's own source inserts.
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        count = 2;
    }
    source.pub.next_input_byte = source.buffer;
    source.pub.bytes_in_buffer = count;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& source = *cinfo->src;
    size_t left = static_cast<size_t>(count);
    while (left > source.bytes_in_buffer) {
        left -= source.bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    source.next_input_byte += left;
    source.bytes_in_buffer -= left;
}

void AttachSource(FileSource& source, std::FILE* file, j_decompress_ptr cinfo) {
    source.pub.init_source = InitSource;
    source.pub.fill_input_buffer = FillInputBuffer;
    source.pub.skip_input_data = SkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = TermSource;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    source.file = file;
    cinfo->src = &source.pub;
}

// ---- the calls into libjpeg: each returns false when the library stopped ----

bool CreateDecompress(j_decompress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_create_decompress(cinfo);
    return true;
}

bool SaveMetadataMarkers(j_decompress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);  // EXIF, XMP
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC profile
    jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
    return true;
}

bool ReadHeader(j_decompress_ptr cinfo, bool* multipleScans) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_read_header(cinfo, TRUE);
    *multipleScans = jpeg_has_multiple_scans(cinfo) != FALSE;
    return true;
}

// The ICC profile, if the file has one and its APP2 chunks are whole.
// Damaged chunks are libjpeg's warning, let pass here: the profile is
// dropped, not the image.
bool ReadIccProfile(j_decompress_ptr cinfo, JOCTET** data, unsigned* length, bool* found) {
    JpegErrorHandler& handler = JpegHandler(cinfo);
    if (setjmp(handler.jump) != 0) {
        handler.warningsStop = true;
        return false;
    }
    handler.warningsStop = false;
    *found = jpeg_read_icc_profile(cinfo, data, length) != FALSE;
    handler.warningsStop = true;
    return true;
}

// A sequential Huffman file that defines no table would be decoded with
// libjpeg's standard tables (as for motion JPEG frames) into pictures the
// file never held. Slots still empty get a table with no codes, so a later
// scan that uses one stops at its first block as corrupt data.
bool FillMissingHuffmanTables(j_decompress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    JHUFF_TBL** slots[2] = {cinfo->dc_huff_tbl_ptrs, cinfo->ac_huff_tbl_ptrs};
    for (JHUFF_TBL** tables : slots) {
        for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
            if (tables[i] != nullptr) continue;
            tables[i] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
            std::memset(tables[i]->bits, 0, sizeof tables[i]->bits);
            std::memset(tables[i]->huffval, 0, sizeof tables[i]->huffval);
        }
    }
    return true;
}

bool StartDecompress(j_decompress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_start_decompress(cinfo);
    return true;
}

// Buffered-image mode: every scan into the coefficient buffer, then the
// output pass of the complete image. False also past kMaxScans scans, with
// `tooManyScans` set.
bool ReadAllScans(j_decompress_ptr cinfo, bool* tooManyScans) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    while (!jpeg_input_complete(cinfo)) {
        if (jpeg_consume_input(cinfo) == JPEG_SUSPENDED) {
            StopJpeg(reinterpret_cast<j_common_ptr>(cinfo), "jpeg-stalled");
        }
        if (cinfo->input_scan_number > kMaxScans) {
            *tooManyScans = true;
            return false;
        }
    }
    jpeg_start_output(cinfo, cinfo->input_scan_number);
    return true;
}

bool RewindOutput(j_decompress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_finish_output(cinfo);
    jpeg_start_output(cinfo, cinfo->input_scan_number);
    return true;
}

bool ReadScanline(j_decompress_ptr cinfo, uint8_t* row) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) {
        StopJpeg(reinterpret_cast<j_common_ptr>(cinfo), "jpeg-no-row");
    }
    return true;
}

// Reads on to the end marker: damage after the last row still counts.
bool FinishDecompress(j_decompress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_finish_decompress(cinfo);
    return true;
}

// ---- messages, metadata, coding, the header check ----

// The message for what stopped libjpeg, `rows` rows into the image;
// libjpeg's own words are an argument, as it wrote them.
Message Describe(const JpegErrorHandler& handler, uint32_t rows) {
    const std::string row = std::to_string(rows);
    // A single-scan file cut short: the end of the file was let pass, and
    // what stopped the decode came of it (the scan's data ending early, no
    // scan in the header).
    const bool cut = (handler.passed >> JpegFlawIndex(JWRN_JPEG_EOF) & 1u) != 0;
    if (handler.code == JWRN_JPEG_EOF || cut) {
        return rows > 0 ? Msg("jpeg-truncated", {{"row", row}}) : Msg("jpeg-truncated-before-first-row");
    }
    if (handler.code == -1) return JpegOwnMessage(handler);
    if (handler.code == JERR_OUT_OF_MEMORY) return Msg("jpeg-out-of-memory");
    if (handler.code == JERR_EMPTY_IMAGE) return Msg("jpeg-empty-image");
    if (handler.stoppedByWarning) {
        // libjpeg starts its corrupt-data warnings with these words, which
        // the message says itself.
        static const char kCorrupt[] = "Corrupt JPEG data: ";
        const char* text = handler.message;
        if (std::strncmp(text, kCorrupt, sizeof kCorrupt - 1) == 0) text += sizeof kCorrupt - 1;
        if (rows == 0) return Msg("jpeg-corrupt", {{"library_text", text}});
        return Msg("jpeg-corrupt-after-row", {{"row", row}, {"library_text", text}});
    }
    if (rows == 0) return Msg("jpeg-bad", {{"library_text", handler.message}});
    return Msg("jpeg-bad-after-row", {{"row", row}, {"library_text", handler.message}});
}

bool StartsWith(const jpeg_saved_marker_ptr marker, const char* prefix, size_t length) {
    return marker->data_length >= length && std::memcmp(marker->data, prefix, length) == 0;
}

// A comment's bytes as UTF-8: kept when they already are, else read as
// Latin-1 (what older writers put in COM markers).
std::string CommentText(const JOCTET* data, size_t length) {
    std::string text(reinterpret_cast<const char*>(data), length);
    return IsUtf8(text) ? text : Latin1ToUtf8(text);
}

void CollectMetadata(j_decompress_ptr cinfo, ImageMetadata& meta, std::vector<Message>& notices) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_COM) {
            meta.text.push_back({"Comment", CommentText(m->data, m->data_length)});
        } else if (m->marker == JPEG_APP0 + 1 && StartsWith(m, kExifPrefix, sizeof kExifPrefix)) {
            // Only a TIFF structure is EXIF; other bytes after the prefix
            // would be written on as if they were.
            const uint8_t* tiff = m->data + sizeof kExifPrefix;
            const size_t length = m->data_length - sizeof kExifPrefix;
            if (!IsTiffHeader(tiff, length)) {
                notices.push_back(Msg("codec-exif-no-tiff-header"));
            } else if (meta.exif.empty()) {
                meta.exif.assign(tiff, tiff + length);
            }
        } else if (m->marker == JPEG_APP0 + 1 && StartsWith(m, kXmpPrefix, sizeof kXmpPrefix)) {
            if (meta.xmp.empty()) {
                meta.xmp.assign(reinterpret_cast<const char*>(m->data) + sizeof kXmpPrefix,
                                m->data_length - sizeof kXmpPrefix);
            }
        }
    }

    JOCTET* icc = nullptr;
    unsigned iccLength = 0;
    bool found = false;
    const long warningsBefore = cinfo->err->num_warnings;
    if (!ReadIccProfile(cinfo, &icc, &iccLength, &found)) {
        notices.push_back(Msg("jpeg-icc-unreadable", {{"library_text", JpegHandler(cinfo).message}}));
    } else if (found) {
        meta.icc.assign(icc, icc + iccLength);
    } else if (cinfo->err->num_warnings != warningsBefore) {
        notices.push_back(Msg("jpeg-icc-damaged"));
    }
    std::free(icc);

    if (cinfo->saw_JFIF_marker && cinfo->density_unit <= 2) {
        static const DensityUnit kUnits[3] = {DensityUnit::Aspect, DensityUnit::PerInch,
                                              DensityUnit::PerCentimetre};
        meta.density.unit = kUnits[cinfo->density_unit];
        meta.density.x = cinfo->X_density;
        meta.density.y = cinfo->Y_density;
    }
}

// The subsampling of a three-component file: the luma's sampling factors
// against the chroma's, Cb and Cr alike. Auto for others (grey, 4:1:1).
Subsampling SubsamplingOf(j_decompress_ptr cinfo) {
    if (cinfo->num_components != 3) return Subsampling::Auto;
    const jpeg_component_info* c = cinfo->comp_info;
    if (c[1].h_samp_factor != c[2].h_samp_factor || c[1].v_samp_factor != c[2].v_samp_factor ||
        c[0].h_samp_factor % c[1].h_samp_factor != 0 || c[0].v_samp_factor % c[1].v_samp_factor != 0) {
        return Subsampling::Auto;
    }
    const int h = c[0].h_samp_factor / c[1].h_samp_factor;
    const int v = c[0].v_samp_factor / c[1].v_samp_factor;
    if (h == 1 && v == 1) return Subsampling::S444;
    if (h == 2 && v == 1) return Subsampling::S422;
    if (h == 2 && v == 2) return Subsampling::S420;
    if (h == 1 && v == 2) return Subsampling::S440;
    return Subsampling::Auto;
}

// What the header says of how the file was coded. The quality comes from
// the tables of the first two components, or of the first alone when the
// second shares it (grey; RGB as libjpeg writes it). They must be defined
// before the first scan; a file that defines one later has none estimated.
JpegCoding CodingOf(j_decompress_ptr cinfo) {
    JpegCoding coding;
    coding.subsampling = SubsamplingOf(cinfo);
    coding.progressive = cinfo->progressive_mode != FALSE;
    const JQUANT_TBL* tables[2] = {};
    const bool ownChromaTable =
        cinfo->num_components >= 3 && cinfo->comp_info[1].quant_tbl_no != cinfo->comp_info[0].quant_tbl_no;
    const int used = ownChromaTable ? 2 : 1;
    for (int i = 0; i < used; ++i) {
        const int slot = cinfo->comp_info[i].quant_tbl_no;
        if (slot < 0 || slot >= NUM_QUANT_TBLS || cinfo->quant_tbl_ptrs[slot] == nullptr) return coding;
        tables[i] = cinfo->quant_tbl_ptrs[slot];
    }
    static_assert(sizeof tables[0]->quantval[0] == sizeof(uint16_t), "libjpeg's table entries are 16-bit");
    coding.quality = EstimateJpegQuality(tables[0]->quantval, used == 2 ? tables[1]->quantval : nullptr);
    return coding;
}

// The fewest bytes the file's scans can take for its blocks: a Huffman
// block of a sequential scan codes at least its DC difference and an end
// of block (2 bits); a progressive file codes every block in its first DC
// scan (1 bit). Arithmetic coding can take far less, and a single-scan
// arithmetic file streams in bounded memory, so it gets no bound; a
// multi-scan one would have its coefficients held, 128 bytes a block, and
// gets the progressive bound.
uint64_t LeastBytesForBlocks(j_decompress_ptr cinfo, bool multipleScans) {
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info& c = cinfo->comp_info[i];
        blocks += static_cast<uint64_t>(c.width_in_blocks) * c.height_in_blocks;
    }
    if (cinfo->arith_code) return multipleScans ? blocks / 8 : 0;
    return cinfo->progressive_mode ? blocks / 8 : blocks / 4;
}

// The header against the caller's limits and against what the file holds.
bool CheckHeader(j_decompress_ptr cinfo, bool multipleScans, const DecodeLimits& limits, int64_t fileLength,
                 Message& error) {
    const uint64_t width = cinfo->image_width;
    const uint64_t height = cinfo->image_height;
    if (width == 0 || height == 0) {
        error = Msg("jpeg-empty-image");
        return false;
    }
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        error = Msg("jpeg-cmyk");
        return false;
    }
    if (cinfo->jpeg_color_space != JCS_GRAYSCALE && cinfo->jpeg_color_space != JCS_YCbCr &&
        cinfo->jpeg_color_space != JCS_RGB) {
        error = Msg("jpeg-unknown-components", {{"components", std::to_string(cinfo->num_components)}});
        return false;
    }
    if (width > static_cast<uint64_t>(limits.maxWidth)) {
        error = Msg("jpeg-too-wide",
                    {{"width", std::to_string(width)}, {"limit", std::to_string(limits.maxWidth)}});
        return false;
    }
    if (width * height > limits.maxPixels) {
        error = Msg("jpeg-too-many-pixels", {{"width", std::to_string(width)},
                                          {"height", std::to_string(height)},
                                          {"limit", std::to_string(limits.maxPixels)}});
        return false;
    }
    const uint64_t least = LeastBytesForBlocks(cinfo, multipleScans);
    if (fileLength >= 0 && least > static_cast<uint64_t>(fileLength)) {
        error = Msg("jpeg-too-short", {{"width", std::to_string(width)},
                                       {"height", std::to_string(height)},
                                       {"least", std::to_string(least)},
                                       {"bytes", std::to_string(fileLength)}});
        return false;
    }
    if (!cinfo->arith_code && !cinfo->progressive_mode) {
        for (int i = 0; i < cinfo->comps_in_scan; ++i) {
            const jpeg_component_info& c = *cinfo->cur_comp_info[i];
            // The selectors come from the SOS marker (4 bits each); libjpeg
            // checks their range only later, when the scan starts.
            if (c.dc_tbl_no < 0 || c.dc_tbl_no >= NUM_HUFF_TBLS || c.ac_tbl_no < 0 ||
                c.ac_tbl_no >= NUM_HUFF_TBLS) {
                const int table = c.dc_tbl_no >= NUM_HUFF_TBLS ? c.dc_tbl_no : c.ac_tbl_no;
                error = Msg("jpeg-huffman-table-missing", {{"table", std::to_string(table)}});
                return false;
            }
            const bool dcMissing = cinfo->dc_huff_tbl_ptrs[c.dc_tbl_no] == nullptr;
            if (dcMissing || cinfo->ac_huff_tbl_ptrs[c.ac_tbl_no] == nullptr) {
                const int table = dcMissing ? c.dc_tbl_no : c.ac_tbl_no;
                error = Msg("jpeg-huffman-table-undefined", {{"table", std::to_string(table)}});
                return false;
            }
        }
    }
    return true;
}

class JpegDecoder final : public RowDecoder {
public:
    JpegDecoder(std::FILE* file, int64_t start, int64_t length) : file_(file), start_(start), length_(length) {}
    ~JpegDecoder() override { Close(); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the file from its start up to the first row. The first time
    // (`header` given) it keeps the metadata and fills in `header`; later
    // it checks that the file still says the same.
    bool Begin(const DecodeLimits& limits, ImageHeader* header, std::vector<Message>& notices,
               Message& error);

    bool ReadRow(uint8_t* row, Message& error) override;
    bool Restart(Message& error) override;
    // From a band that failed on: the file on one thread from its start,
    // up to the row the bands reached.
    bool ReadOnOneThread(uint8_t* row, Message& error);
    DecodeReport Report() const override;

private:
    bool Stopped(Message& error) {
        failed_ = true;
        error = Describe(handler_, rowsRead_);
        return false;
    }
    // Bands when they can be had; else the file goes back to where
    // libjpeg's source left it (false when it cannot).
    bool StartBands(int64_t scanAt, int64_t filePosition, Message& error) {
        if (held_ || bandsTried_ || limits_.threads < 2 || filePosition < 0) return true;
        JpegBandPlan plan;
        if (PlanJpegBands(file_, start_, scanAt, &cinfo_, plan)) {
            bands_.reset(new JpegBandDecoder);
            if (bands_->Start(file_, std::move(plan), limits_.threads)) {
                // The bands decode the rows: this decoder's row buffers go
                // (a decode on one thread after a band fails starts afresh).
                jpeg_abort_decompress(&cinfo_);
                return true;
            }
            bands_.reset();
        }
        if (SeekFile(file_, static_cast<uint64_t>(filePosition))) return true;
        error = Msg("jpeg-seek-failed", {{"system_text", StreamErrorReason(errno)}});
        return false;
    }
    void Close() {
        if (created_) jpeg_destroy_decompress(&cinfo_);
        created_ = false;
    }

    std::FILE* file_;
    int64_t start_;
    int64_t length_;
    DecodeLimits limits_;
    JpegErrorHandler handler_;
    FileSource source_;
    jpeg_decompress_struct cinfo_;
    bool created_ = false;
    bool held_ = false;      // buffered-image mode: the whole image's coefficients are held
    bool failed_ = false;    // libjpeg stopped: a restart starts it afresh
    uint32_t rowsRead_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int channels_ = 0;
    // A baseline file with restart markers on limits.threads >= 2: the rows
    // come from bands decoded in parallel (jpeg_parallel_decode.h), until
    // one fails; then the file is decoded on one thread.
    std::unique_ptr<JpegBandDecoder> bands_;
    bool bandsTried_ = false;  // and failed: one thread from then on
};

bool JpegDecoder::Begin(const DecodeLimits& limits, ImageHeader* header, std::vector<Message>& notices,
                        Message& error) {
    bands_.reset();
    Close();
    limits_ = limits;
    failed_ = false;
    rowsRead_ = 0;
    std::memset(&cinfo_, 0, sizeof cinfo_);
    InstallJpegErrorHandler(handler_, *reinterpret_cast<j_common_ptr>(&cinfo_));
    // What was let pass stays noted across restarts: the report says it once.
    handler_.failOn = limits.failOn;
    handler_.afterLastRow = false;
    handler_.row = 0;
    if (!CreateDecompress(&cinfo_)) return Stopped(error);
    created_ = true;
    // The segments libjpeg is not asked to keep, and the MPF images.
    if (header != nullptr) {
        ScanJpegFile(file_, static_cast<uint64_t>(start_), static_cast<uint64_t>(length_), header->meta, notices);
    }
    if (!SeekFile(file_, static_cast<uint64_t>(start_))) {
        error = Msg("jpeg-rewind-failed", {{"system_text", StreamErrorReason(errno)}});
        return false;
    }
    AttachSource(source_, file_, &cinfo_);
    if (header != nullptr && !SaveMetadataMarkers(&cinfo_)) return Stopped(error);
    bool multipleScans = false;
    if (!ReadHeader(&cinfo_, &multipleScans)) return Stopped(error);
    const int64_t filePosition = FilePosition(file_);  // what libjpeg read to
    const int64_t scanAt = filePosition - static_cast<int64_t>(source_.pub.bytes_in_buffer);
    if (!CheckHeader(&cinfo_, multipleScans, limits, length_, error)) return false;

    const bool grey = cinfo_.jpeg_color_space == JCS_GRAYSCALE;
    cinfo_.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    cinfo_.dct_method = JDCT_ISLOW;
    cinfo_.do_fancy_upsampling = TRUE;
    cinfo_.buffered_image = multipleScans ? TRUE : FALSE;
    held_ = multipleScans;
    handler_.multiScan = multipleScans;
    if (!cinfo_.arith_code && !cinfo_.progressive_mode && multipleScans && !FillMissingHuffmanTables(&cinfo_)) {
        return Stopped(error);
    }
    if (header != nullptr) {
        CollectMetadata(&cinfo_, header->meta, notices);
        header->jpeg = CodingOf(&cinfo_);
    }
    if (!StartDecompress(&cinfo_)) return Stopped(error);
    bool tooManyScans = false;
    if (held_ && !ReadAllScans(&cinfo_, &tooManyScans)) {
        if (!tooManyScans) return Stopped(error);
        failed_ = true;
        error = Msg("jpeg-too-many-scans", {{"scans", std::to_string(kMaxScans)}});
        return false;
    }

    const int channels = grey ? 1 : 3;
    if (cinfo_.output_width != cinfo_.image_width || cinfo_.output_height != cinfo_.image_height ||
        cinfo_.output_components != channels) {
        error = Msg("jpeg-unexpected-layout");
        return false;
    }
    if (header == nullptr) {
        if (cinfo_.output_width != width_ || cinfo_.output_height != height_ || channels != channels_) {
            error = Msg("jpeg-changed");
            return false;
        }
        return StartBands(scanAt, filePosition, error);
    }
    width_ = cinfo_.output_width;
    height_ = cinfo_.output_height;
    channels_ = channels;
    header->width = static_cast<int32_t>(width_);
    header->height = static_cast<int32_t>(height_);
    header->channels = channels;
    header->sourceBits = cinfo_.data_precision;
    header->wholeImageHeld = held_;
    return StartBands(scanAt, filePosition, error);
}

bool JpegDecoder::ReadRow(uint8_t* row, Message& error) {
    if (bands_) {
        if (bands_->ReadRow(row)) {
            ++rowsRead_;
            return true;
        }
        return ReadOnOneThread(row, error);
    }
    handler_.row = static_cast<int32_t>(rowsRead_);
    if (!ReadScanline(&cinfo_, row)) {
        std::memset(row, 0, static_cast<size_t>(width_) * static_cast<size_t>(channels_));
        return Stopped(error);
    }
    // What follows the last row: under FailLevel::Warning its damage fails
    // that row (the message counts the rows before it); else it is noted.
    if (rowsRead_ + 1 == height_ && !held_) {
        handler_.afterLastRow = true;
        const bool finished = FinishDecompress(&cinfo_);
        handler_.afterLastRow = false;
        if (!finished) {
            if (handler_.failOn == FailLevel::Warning) return Stopped(error);
            handler_.passedAfterLastRow |= 1u << JpegFlawIndex(handler_.code);
            Close();  // libjpeg cannot go on after its error; a restart begins afresh
            failed_ = true;
        }
    }
    ++rowsRead_;
    return true;
}

bool JpegDecoder::ReadOnOneThread(uint8_t* row, Message& error) {
    const uint32_t reached = rowsRead_;
    bands_.reset();
    bandsTried_ = true;
    std::vector<Message> notices;
    if (!Begin(limits_, nullptr, notices, error)) return false;
    while (rowsRead_ < reached) {
        if (!ReadRow(row, error)) return false;
    }
    return ReadRow(row, error);
}

DecodeReport JpegDecoder::Report() const {
    DecodeReport report;
    const int eof = JpegFlawIndex(JWRN_JPEG_EOF);
    const bool cut = (handler_.passed >> eof & 1u) != 0;
    for (int i = 0; i < kJpegFlawCount; ++i) {
        const JpegFlaw& flaw = JpegFlawAt(i);
        if (flaw.code == JWRN_BOGUS_ICC) continue;  // said as the profile dropped
        if (i == eof && handler_.firstDamagedRow >= 0) continue;  // said as the damage
        if ((handler_.passed >> i & 1u) != 0) report.notices.push_back(JpegWholeNotice(flaw));
        if ((handler_.passedAfterLastRow >> i & 1u) != 0) report.notices.push_back(JpegAfterLastRowNotice(flaw));
    }
    if (handler_.firstDamagedRow >= 0) {
        report.firstDamagedRow = handler_.firstDamagedRow;
        // Data ending early in a file cut short: said as the cut.
        const int index = cut && JpegFlawAt(handler_.damagedIndex).code == JWRN_HIT_MARKER ? eof
                                                                                             : handler_.damagedIndex;
        report.notices.push_back(JpegDamagedNotice(JpegFlawAt(index), handler_.firstDamagedRow,
                                                   static_cast<int32_t>(height_)));
    }
    return report;
}

bool JpegDecoder::Restart(Message& error) {
    if (held_ && !failed_) {
        rowsRead_ = 0;
        if (!RewindOutput(&cinfo_)) return Stopped(error);
        return true;
    }
    std::vector<Message> notices;
    return Begin(limits_, nullptr, notices, error);
}

}  // namespace

OpenedDecoder OpenJpegDecoder(std::FILE* file, const DecodeLimits& limits) {
    OpenedDecoder opened;
    const int64_t start = FilePosition(file);
    int64_t length = -1;
    uint64_t end = 0;
    if (start >= 0 && FileLength(file, end) && end >= static_cast<uint64_t>(start)) {
        length = static_cast<int64_t>(end) - start;
    }
    if (start < 0 || length < 0) {
        opened.error = Msg("jpeg-length-unknown", {{"system_text", StreamErrorReason(errno)}});
        return opened;
    }
    std::unique_ptr<JpegDecoder> decoder(new JpegDecoder(file, start, length));
    ImageHeader read;
    if (!decoder->Begin(limits, &read, opened.notices, opened.error)) return opened;
    opened.header = std::move(read);  // it may hold MiBs of MPF images
    opened.decoder = std::move(decoder);
    return opened;
}
