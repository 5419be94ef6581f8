// OpenJpegEncoder: rows into a baseline (or progressive) JPEG file through
// libjpeg-turbo, one jpeg_write_scanlines call a row, with the metadata a
// JPEG can carry: JFIF density, EXIF and XMP in APP1, the ICC profile in
// APP2 chunks, comments in COM markers; from a JPEG input its other APPn
// segments as they were, and the images of its MPF index after the new
// primary image, the index patched to their new offsets
// (imageio/jpeg_markers.h, imageio/mpf.h).
//
// Huffman tables are libjpeg's standard ones (optimize_coding off): the
// optimised tables need a second pass over the coefficients of the whole
// image, which libjpeg then holds (2 bytes a sample), where a baseline file
// otherwise streams in a few rows of blocks. Progressive files are held
// that way in any case.
#include "imageio/codec_internals.h"
#include "imageio/jpeg_error.h"
#include "imageio/jpeg_markers.h"
#include "imageio/jpeg_parallel_encode.h"
#include "imageio/mpf.h"
#include "os/file_access.h"
#include "os/file_position.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kWriteBufferSize = 64 * 1024;
constexpr uint32_t kMaxDimension = JPEG_MAX_DIMENSION;  // libjpeg's limit, a little under 65535
constexpr size_t kMaxMarkerData = 65533;                // a marker's length field counts itself
constexpr char kExifPrefix[] = "Exif\0";                // 6 bytes with the final NUL
constexpr char kXmpPrefix[] = "http://ns.adobe.com/xap/1.0/";  // 29 with the NUL
constexpr size_t kMaxXmp = 65502;                       // the most an XMP packet may take in APP1
constexpr size_t kMaxIcc = 255u * 65519u;               // 255 chunks of 65519 bytes

// ---- libjpeg's destination: the borrowed FILE, in 64 KiB pieces ----

struct FileDestination {
    jpeg_destination_mgr pub;  // first member: libjpeg's dest pointer is this record
    std::FILE* file;
    uint64_t flushed;  // bytes handed to the file so far
    JOCTET buffer[kWriteBufferSize];
};

void WriteOut(j_compress_ptr cinfo, const JOCTET* bytes, size_t count) {
    FileDestination& dest = *reinterpret_cast<FileDestination*>(cinfo->dest);
    ClearStreamError();
    if (count > 0 && std::fwrite(bytes, 1, count, dest.file) != count) {
        StopJpegWithSystemError(reinterpret_cast<j_common_ptr>(cinfo), "jpeg-write-failed");
    }
    dest.flushed += count;
}

void InitDestination(j_compress_ptr cinfo) {
    FileDestination& dest = *reinterpret_cast<FileDestination*>(cinfo->dest);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = sizeof dest.buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    FileDestination& dest = *reinterpret_cast<FileDestination*>(cinfo->dest);
    WriteOut(cinfo, dest.buffer, sizeof dest.buffer);
    dest.pub.next_output_byte = dest.buffer;
    dest.pub.free_in_buffer = sizeof dest.buffer;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    FileDestination& dest = *reinterpret_cast<FileDestination*>(cinfo->dest);
    WriteOut(cinfo, dest.buffer, sizeof dest.buffer - dest.pub.free_in_buffer);
}

// A failed write of the file, with the system's reason for `errorNumber`.
Message WriteFailed(int errorNumber) {
    return Msg("jpeg-write-failed", {{"system_text", StreamErrorReason(errorNumber)}});
}

// The strip encoder's output (jpeg_parallel_encode.h): straight to the file,
// keeping errno of a failed write for the message.
struct StripOutput {
    std::FILE* file = nullptr;
    uint64_t written = 0;  // bytes handed to the file
    int failedErrno = 0;
};

bool WriteStripBytes(void* context, const uint8_t* data, size_t size) {
    StripOutput& out = *static_cast<StripOutput*>(context);
    ClearStreamError();
    if (size > 0 && std::fwrite(data, 1, size, out.file) != size) {
        out.failedErrno = errno;
        return false;
    }
    out.written += size;
    return true;
}

// ---- the calls into libjpeg: each returns false when the library stopped ----

bool CreateCompress(j_compress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_create_compress(cinfo);
    return true;
}

struct JfifDensity {
    uint8_t unit = 0;  // 0 aspect ratio only, 1 per inch, 2 per centimetre
    uint16_t x = 1;
    uint16_t y = 1;
};

// The luma component's sampling factors for `subsampling` (never Auto);
// the chroma components keep libjpeg's 1x1.
struct LumaSampling {
    int h = 1;
    int v = 1;
};

LumaSampling SamplingOf(Subsampling subsampling) {
    switch (subsampling) {
        case Subsampling::S422: return {2, 1};
        case Subsampling::S420: return {2, 2};
        case Subsampling::S440: return {1, 2};
        case Subsampling::S444:
        case Subsampling::Auto: break;
    }
    return {1, 1};
}

bool Configure(j_compress_ptr cinfo, const JpegPixelCoding& coding, bool progressive, const JfifDensity* density) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    ConfigureJpegCoding(cinfo, coding);
    if (progressive) {
        jpeg_simple_progression(cinfo);
    } else {
        // Baseline files are coded in restart segments of a fixed number
        // of MCU rows (jpeg_parallel_encode.h), on one thread or several.
        cinfo->restart_interval = JpegRestartInterval(cinfo->image_width, cinfo->image_height, coding);
    }
    cinfo->write_JFIF_header = TRUE;
    cinfo->density_unit = density->unit;
    cinfo->X_density = density->x;
    cinfo->Y_density = density->y;
    return true;
}

bool StartCompress(j_compress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_start_compress(cinfo, TRUE);
    return true;
}

// One marker: `prefix` (may be empty) then `data`, together at most
// kMaxMarkerData bytes.
bool WriteMarker(j_compress_ptr cinfo, int code, const char* prefix, size_t prefixLength, const uint8_t* data,
                 size_t length) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_write_m_header(cinfo, code, static_cast<unsigned>(prefixLength + length));
    for (size_t i = 0; i < prefixLength; ++i) jpeg_write_m_byte(cinfo, static_cast<unsigned char>(prefix[i]));
    for (size_t i = 0; i < length; ++i) jpeg_write_m_byte(cinfo, data[i]);
    return true;
}

bool WriteIccProfile(j_compress_ptr cinfo, const uint8_t* data, size_t length) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_write_icc_profile(cinfo, data, static_cast<unsigned>(length));
    return true;
}

bool WriteScanline(j_compress_ptr cinfo, const uint8_t* row) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    // libjpeg reads the row and never writes to it.
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    jpeg_write_scanlines(cinfo, rows, 1);
    return true;
}

// The frame and scan headers (DQT, SOF, DHT, DRI, SOS), which libjpeg
// writes at the first jpeg_write_scanlines, out to the file: the scan data
// after them comes from the strip encoder.
bool WriteHeadersOut(j_compress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    JSAMPROW none[1] = {nullptr};
    jpeg_write_scanlines(cinfo, none, 0);
    TermDestination(cinfo);
    InitDestination(cinfo);
    return true;
}

bool FinishCompress(j_compress_ptr cinfo) {
    if (setjmp(JpegHandler(cinfo).jump) != 0) return false;
    jpeg_finish_compress(cinfo);
    return true;
}

// ---- metadata as JPEG holds it ----

// Pixels per metre become dots per inch or per centimetre, whichever states
// x closer (2835/m: 72 per inch, not 28 per centimetre).
JfifDensity ToJfif(const Density& density, std::vector<Message>& notices) {
    JfifDensity jfif;
    if (density.x == 0 || density.y == 0) return jfif;
    uint64_t x = density.x;
    uint64_t y = density.y;
    uint8_t unit = density.unit == DensityUnit::PerInch ? 1 : density.unit == DensityUnit::Aspect ? 0 : 2;
    if (density.unit == DensityUnit::PerMetre) {
        const uint64_t perInch = (x * 254 + 5000) / 10000;
        const uint64_t perCm = (x + 50) / 100;
        const uint64_t inchMiss = perInch * 10000 > x * 254 ? perInch * 10000 - x * 254 : x * 254 - perInch * 10000;
        const uint64_t cmMiss = 254 * (perCm * 100 > x ? perCm * 100 - x : x - perCm * 100);
        if (inchMiss < cmMiss) {
            unit = 1;
            x = perInch;
            y = (y * 254 + 5000) / 10000;
        } else {
            x = perCm;
            y = (y + 50) / 100;
        }
    }
    if (x == 0 || y == 0 || x > 65535 || y > 65535) {
        notices.push_back(
            Msg("jpeg-density-dropped", {{"x", std::to_string(density.x)}, {"y", std::to_string(density.y)}}));
        return jfif;
    }
    jfif.unit = unit;
    jfif.x = static_cast<uint16_t>(x);
    jfif.y = static_cast<uint16_t>(y);
    return jfif;
}

bool IsCommentKeyword(const std::string& keyword) {
    static const char kComment[] = "comment";
    if (keyword.size() != sizeof kComment - 1) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        const char c = keyword[i] >= 'A' && keyword[i] <= 'Z' ? static_cast<char>(keyword[i] - 'A' + 'a') : keyword[i];
        if (c != kComment[i]) return false;
    }
    return true;
}

// Where a comment longer than one COM marker is cut: at most kMaxMarkerData
// bytes on, never inside a UTF-8 sequence.
size_t CommentPieceEnd(const std::string& text, size_t from) {
    if (text.size() - from <= kMaxMarkerData) return text.size();
    size_t end = from + kMaxMarkerData;
    while (end > from + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

class JpegEncoder final : public RowEncoder {
public:
    explicit JpegEncoder(std::FILE* file) : file_(file) {}
    ~JpegEncoder() override {
        if (created_) jpeg_destroy_compress(&cinfo_);
    }
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    bool Begin(const ImageHeader& header, const EncodeOptions& options, std::vector<Message>& notices,
               Message& error);
    bool WriteRow(const uint8_t* row, Message& error) override;
    bool Finish(Message& error) override;

private:
    bool Stopped(Message& error) {
        error = handler_.code == -1 ? JpegOwnMessage(handler_)
                                    : Msg("jpeg-encode-failed", {{"library_text", handler_.message}});
        return false;
    }
    bool WriteMetadata(const ImageMetadata& meta, std::vector<Message>& notices, Message& error);
    bool StripsFailed(Message& error) {
        if (strips_->OutputFailed()) error = WriteFailed(stripOutput_.failedErrno);
        return false;
    }
    bool WriteJpegParts(const ImageMetadata& meta, std::vector<Message>& notices, Message& error);

    std::FILE* file_;
    JpegErrorHandler handler_;
    FileDestination dest_;
    jpeg_compress_struct cinfo_;
    bool created_ = false;
    int inChannels_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<uint8_t> colour_;  // a row without its alpha channel
    // Baseline files of more than one strip with more than one thread: the
    // scan data is coded in parallel strips, and cinfo_ writes only the
    // headers.
    std::unique_ptr<JpegStripEncoder> strips_;
    StripOutput stripOutput_;
    // The MPF index and its images, written after the primary at Finish.
    int64_t start_ = -1;           // the file's position at the SOI; -1: it cannot be sought
    uint64_t mpfTiffAt_ = 0;       // the index's TIFF header, from the SOI
    std::vector<uint8_t> mpf_;
    std::vector<MpfImage> mpfImages_;
};

bool JpegEncoder::Begin(const ImageHeader& header, const EncodeOptions& options, std::vector<Message>& notices,
                        Message& error) {
    width_ = static_cast<uint32_t>(header.width);
    height_ = static_cast<uint32_t>(header.height);
    inChannels_ = header.channels;
    const int components = inChannels_ <= 2 ? 1 : 3;
    if (inChannels_ == 2 || inChannels_ == 4) {
        notices.push_back(Msg("jpeg-alpha-dropped"));
        colour_.resize(static_cast<size_t>(width_) * static_cast<size_t>(components));
    }
    const LumaSampling sampling = SamplingOf(ChosenSubsampling(options));
    JpegPixelCoding coding;
    coding.components = components;
    coding.quality = options.jpegQuality;
    coding.lumaH = sampling.h;
    coding.lumaV = sampling.v;
    const JfifDensity density = ToJfif(header.meta.density, notices);

    std::memset(&cinfo_, 0, sizeof cinfo_);
    InstallJpegErrorHandler(handler_, *reinterpret_cast<j_common_ptr>(&cinfo_));
    if (!CreateCompress(&cinfo_)) return Stopped(error);
    created_ = true;
    dest_.file = file_;
    dest_.flushed = 0;
    start_ = options.canGoBack ? FilePosition(file_) : -1;
    dest_.pub.init_destination = InitDestination;
    dest_.pub.empty_output_buffer = EmptyOutputBuffer;
    dest_.pub.term_destination = TermDestination;
    cinfo_.dest = &dest_.pub;
    cinfo_.image_width = width_;
    cinfo_.image_height = height_;
    if (!Configure(&cinfo_, coding, options.jpegProgressive, &density) || !StartCompress(&cinfo_)) {
        return Stopped(error);
    }
    if (!WriteMetadata(header.meta, notices, error)) return false;
    if (options.jpegProgressive || options.threads < 2 || cinfo_.restart_interval == 0) return true;
    if (!WriteHeadersOut(&cinfo_)) return Stopped(error);
    strips_.reset(new JpegStripEncoder);
    stripOutput_.file = file_;
    return strips_->Start(width_, height_, coding, options.threads, WriteStripBytes, &stripOutput_, error) ||
           StripsFailed(error);
}

bool JpegEncoder::WriteMetadata(const ImageMetadata& meta, std::vector<Message>& notices, Message& error) {
    if (!meta.exif.empty()) {
        if (meta.exif.size() > kMaxMarkerData - sizeof kExifPrefix) {
            notices.push_back(Msg("jpeg-exif-too-large", {{"bytes", std::to_string(meta.exif.size())}}));
        } else if (!WriteMarker(&cinfo_, JPEG_APP0 + 1, kExifPrefix, sizeof kExifPrefix, meta.exif.data(),
                                meta.exif.size())) {
            return Stopped(error);
        }
    }
    if (!meta.xmp.empty()) {
        if (meta.xmp.size() > kMaxXmp) {
            notices.push_back(Msg("jpeg-xmp-too-large", {{"bytes", std::to_string(meta.xmp.size())}}));
        } else if (!WriteMarker(&cinfo_, JPEG_APP0 + 1, kXmpPrefix, sizeof kXmpPrefix,
                                reinterpret_cast<const uint8_t*>(meta.xmp.data()), meta.xmp.size())) {
            return Stopped(error);
        }
    }
    if (!meta.icc.empty()) {
        if (meta.icc.size() > kMaxIcc) {
            notices.push_back(Msg("jpeg-icc-too-large",
                                  {{"bytes", std::to_string(meta.icc.size())}, {"limit", std::to_string(kMaxIcc)}}));
        } else if (!WriteIccProfile(&cinfo_, meta.icc.data(), meta.icc.size())) {
            return Stopped(error);
        }
    }
    if (!WriteJpegParts(meta, notices, error)) return false;
    std::string dropped;
    for (const TextEntry& entry : meta.text) {
        if (!IsCommentKeyword(entry.keyword)) {
            dropped += (dropped.empty() ? "" : ", ") + entry.keyword;
            continue;
        }
        size_t from = 0;
        do {
            const size_t end = CommentPieceEnd(entry.text, from);
            if (!WriteMarker(&cinfo_, JPEG_COM, "", 0, reinterpret_cast<const uint8_t*>(entry.text.data()) + from,
                             end - from)) {
                return Stopped(error);
            }
            from = end;
        } while (from < entry.text.size());
        if (entry.text.size() > kMaxMarkerData) {
            notices.push_back(Msg("jpeg-comment-split", {{"bytes", std::to_string(entry.text.size())}}));
        }
    }
    if (!dropped.empty()) notices.push_back(Msg("jpeg-text-dropped", {{"keywords", dropped}}));
    const Message colour = ColourChunksDropped(meta, "JPEG");
    if (!colour.empty()) notices.push_back(colour);
    return true;
}

// A JPEG input's other segments, unchanged, and its MPF index, to be
// patched at Finish: that needs a file that can be gone back over (not a
// pipe: EncodeOptions::canGoBack). The trailer is not written: what it
// is, and whether it points into the input's bytes, is unknown.
bool JpegEncoder::WriteJpegParts(const ImageMetadata& meta, std::vector<Message>& notices, Message& error) {
    for (const JpegSegment& segment : meta.segments) {
        if (!WriteMarker(&cinfo_, segment.marker, "", 0, segment.data.data(), segment.data.size())) {
            return Stopped(error);
        }
    }
    if (!meta.mpfImages.empty() && start_ < 0) {
        std::vector<Message> names;
        for (const MpfImage& image : meta.mpfImages) names.push_back(Msg(image.name.c_str()));
        notices.push_back(NamesDropped(names, Msg("mpf-no-going-back")));
    } else if (!meta.mpfImages.empty()) {
        mpfTiffAt_ = dest_.flushed + (kWriteBufferSize - dest_.pub.free_in_buffer) + 4 + kMpfHeaderBytes;
        if (!WriteMarker(&cinfo_, JPEG_APP0 + 2, "", 0, meta.mpf.data(), meta.mpf.size())) return Stopped(error);
        mpf_ = meta.mpf;
        mpfImages_ = meta.mpfImages;
    }
    if (meta.trailerBytes > 0) {
        notices.push_back(Msg("mpf-trailer-dropped", {{"bytes", std::to_string(meta.trailerBytes)}}));
    }
    return true;
}

bool JpegEncoder::WriteRow(const uint8_t* row, Message& error) {
    const uint8_t* samples = row;
    if (!colour_.empty()) {
        const size_t colours = inChannels_ == 2 ? 1 : 3;
        for (size_t x = 0; x < width_; ++x) {
            std::memcpy(&colour_[x * colours], row + x * static_cast<size_t>(inChannels_), colours);
        }
        samples = colour_.data();
    }
    if (strips_) return strips_->AddRow(samples, error) || StripsFailed(error);
    if (!WriteScanline(&cinfo_, samples)) return Stopped(error);
    return true;
}

bool JpegEncoder::Finish(Message& error) {
    if (strips_) {
        static const uint8_t kEndOfImage[2] = {0xFF, 0xD9};
        if (!strips_->Finish(error)) return StripsFailed(error);
        if (!WriteStripBytes(&stripOutput_, kEndOfImage, 2)) {
            error = WriteFailed(stripOutput_.failedErrno);
            return false;
        }
    } else if (!FinishCompress(&cinfo_)) {
        return Stopped(error);
    }
    ClearStreamError();
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        error = WriteFailed(errno);
        return false;
    }
    if (mpfImages_.empty()) return true;
    // The primary's bytes: libjpeg's, and the strips' written past it.
    const uint64_t primary = dest_.flushed + stripOutput_.written;
    return AppendMpfImages(file_, static_cast<uint64_t>(start_), primary, mpfTiffAt_, mpf_, mpfImages_, error);
}

}  // namespace

OpenedEncoder OpenJpegEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options) {
    OpenedEncoder opened;
    Message& error = opened.error;
    if (static_cast<uint32_t>(header.width) > kMaxDimension || static_cast<uint32_t>(header.height) > kMaxDimension) {
        const bool wide = static_cast<uint32_t>(header.width) > kMaxDimension;
        error = wide ? Msg("jpeg-width-limit", {{"width", std::to_string(header.width)},
                                                {"limit", std::to_string(kMaxDimension)}})
                     : Msg("jpeg-height-limit", {{"height", std::to_string(header.height)},
                                                 {"limit", std::to_string(kMaxDimension)}});
        return opened;
    }
    if (options.jpegQuality < 1 || options.jpegQuality > 100) {
        error = Msg("jpeg-quality-range", {{"quality", std::to_string(options.jpegQuality)}});
        return opened;
    }
    std::unique_ptr<JpegEncoder> encoder(new JpegEncoder(file));
    if (encoder->Begin(header, options, opened.notices, error)) opened.encoder = std::move(encoder);
    return opened;
}
