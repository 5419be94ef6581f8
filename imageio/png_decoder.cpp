// OpenPngDecoder: rows of any PNG through libpng, which expands palettes,
// colour keys and 1/2/4-bit grey to 8-bit samples and scales 16-bit ones.
//
// A non-interlaced image is decoded row by row, straight into the caller's
// row; an interlaced one is decoded whole at the first row and held. libpng
// reads through PngStream, over the ranges png_chunks.h plans: at open with
// the metadata (that which follows the image data moved in front of it),
// at a restart with only what the pixels need.
//
// Bounds against hostile files: the declared size must fit what the file's
// length can hold; libpng's allocations while it reads the chunks before
// the image data are capped (kMetadataBudget; a chunk past the cap is
// dropped with a notice); each ancillary chunk is capped at
// kPngMaxChunkBytes; and compressed data after the last row is read only
// a little way (kDrainAllowance), not to its end.
//
// Damage, as the table of flaws (decode_warnings.h) judges libpng's
// warnings under the limits' failure level: a CRC error in a critical
// chunk is an error; in an ancillary chunk the chunk is dropped with a
// notice, as are the other chunks libpng warns about before the image
// data. A warning while the rows are decoded damages them, except the two
// that say only that more image data follows than the image needs. A file
// that ends after its last row but before IEND (the walk of the chunks
// found no IEND, or libpng met the end finishing the image data) keeps
// every row: a notice says what followed is lost, or under
// FailLevel::Warning the last row fails.
//
// Every call into libpng that can longjmp runs in one of the Guarded*
// functions, whose frames hold nothing with a destructor.
#include "imageio/codec_internals.h"

#include "imageio/decode_warnings.h"
#include "imageio/jpeg_markers.h"
#include "os/file_position.h"
#include "imageio/png_chunks.h"
#include "imageio/png_support.h"
#include "imageio/text_encoding.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kMetadataBudget = 24u << 20;
constexpr png_uint_32 kMaxTextChunks = 100;
constexpr uint64_t kDrainAllowance = 64u << 10;
constexpr size_t kSalvageReadBytes = 256;
// At most this many output bytes of a deflate stream per input byte.
constexpr uint64_t kDeflateMaxRatio = 1032;

// libpng's allocator: counts what is live and refuses past `budget`.
struct PngMemory {
    uint64_t used = 0;
    uint64_t budget = UINT64_MAX;
};

constexpr size_t kBlockHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                             : sizeof(size_t);

png_voidp PngAllocate(png_structp png, png_alloc_size_t size) {
    auto* memory = static_cast<PngMemory*>(png_get_mem_ptr(png));
    if (size > memory->budget - memory->used || size > SIZE_MAX - kBlockHeader) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    memory->used += size;
    return block + kBlockHeader;
}

void PngRelease(png_structp png, png_voidp pointer) {
    if (pointer == nullptr) return;
    auto* memory = static_cast<PngMemory*>(png_get_mem_ptr(png));
    auto* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    memory->used -= size;
    std::free(block);
}

// The bytes libpng reads: `ranges` of the file, one after another.
struct PngStream {
    std::FILE* file = nullptr;
    const std::vector<PngRange>* ranges = nullptr;
    size_t index = 0;        // current range
    uint64_t used = 0;       // bytes of it already given
    uint64_t position = 0;   // the FILE's position
    bool truncated = false;
    int readErrno = 0;       // errno of a failed read
    // Once every row is decoded libpng reads on to the end of the compressed
    // data; that is cut short after kDrainAllowance bytes.
    bool interlaced = false;
    uint32_t height = 0;
    uint64_t drained = 0;
    bool drainStopped = false;
};

// Whether libpng has decoded the last row (and is now only finishing the
// compressed data): its row counter is past the end, or its pass is.
bool ImageComplete(png_structp png, const PngStream& stream) {
    return stream.interlaced ? png_get_current_pass_number(png) >= 7
                             : png_get_current_row_number(png) >= stream.height;
}

void ReadFromStream(png_structp png, png_bytep out, size_t count) {
    auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
    if (ImageComplete(png, *stream)) {
        stream->drained += count;
        if (stream->drained > kDrainAllowance) {
            stream->drainStopped = true;
            png_error(png, "image data after the last row is not read");
        }
    }
    while (count > 0) {
        if (stream->index >= stream->ranges->size()) {
            stream->truncated = true;
            png_error(png, "truncated");
        }
        const PngRange& range = (*stream->ranges)[stream->index];
        const uint64_t left = range.length == kPngToEnd ? UINT64_MAX : range.length - stream->used;
        if (left == 0) {
            ++stream->index;
            stream->used = 0;
            continue;
        }
        const size_t take = left < count ? static_cast<size_t>(left) : count;
        const uint64_t at = range.offset + stream->used;
        if (at != stream->position) {
            if (!SeekFile(stream->file, at)) {
                stream->readErrno = errno;
                png_error(png, "seek failed");
            }
            stream->position = at;
        }
        const size_t got = std::fread(out, 1, take, stream->file);
        stream->position += got;
        stream->used += got;
        out += got;
        count -= got;
        if (got < take) {
            if (std::ferror(stream->file)) {
                stream->readErrno = errno;
                png_error(png, "read error");
            }
            stream->truncated = true;
            png_error(png, "truncated");
        }
    }
}

bool GuardedReadInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    return true;
}

// The conversions to 8-bit grey, grey + alpha, RGB or RGBA; `passes` gets
// 7 for an interlaced image, else 1.
bool GuardedSetConversions(png_structp png, png_infop info, int* passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool GuardedReadRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

// Every pass of an interlaced image into `image`; `rowsDone` counts the
// calls made, for the message of a failure.
bool GuardedReadImage(png_structp png, png_bytep image, size_t stride, uint32_t height, int passes,
                      uint64_t* rowsDone) {
    if (setjmp(png_jmpbuf(png))) return false;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            png_read_row(png, image + y * stride, nullptr);
            ++*rowsDone;
        }
    }
    return true;
}

// Bytes of one row as stored, before conversion. An invalid colour type
// counts one sample, so that libpng, not the size check, names the fault.
uint64_t StoredRowBytes(const PngIhdr& ihdr) {
    static const int kSamples[7] = {1, 1, 3, 1, 2, 1, 4};  // by colour type: 0 grey ... 6 RGBA
    const int samples = ihdr.colorType >= 0 && ihdr.colorType <= 6 ? kSamples[ihdr.colorType] : 1;
    const uint64_t bits = uint64_t{ihdr.width} * uint64_t(samples) * uint64_t(ihdr.bitDepth);
    return (bits + 7) / 8;
}

// The header against the caller's limits and against what the file can
// possibly hold: the image data inflates to at most kDeflateMaxRatio bytes
// a byte of file.
bool CheckSize(const PngIhdr& ihdr, uint64_t fileLength, const DecodeLimits& limits, Message& error) {
    const std::string width = std::to_string(ihdr.width);
    const std::string height = std::to_string(ihdr.height);
    if (ihdr.width == 0 || ihdr.height == 0) {
        error = Msg("png-no-pixels", {{"width", width}, {"height", height}});
        return false;
    }
    if (ihdr.width > 0x7fffffffu || ihdr.height > 0x7fffffffu) {
        error = Msg("png-side-too-long", {{"width", width}, {"height", height}});
        return false;
    }
    if (static_cast<int64_t>(ihdr.width) > limits.maxWidth) {
        error = Msg("png-too-wide", {{"width", width}, {"limit", std::to_string(limits.maxWidth)}});
        return false;
    }
    const uint64_t pixels = uint64_t{ihdr.width} * ihdr.height;
    if (pixels > limits.maxPixels) {
        error = Msg("png-too-many-pixels",
                    {{"width", width}, {"height", height}, {"limit", std::to_string(limits.maxPixels)}});
        return false;
    }
    if (ihdr.bitDepth < 1 || ihdr.bitDepth > 16) return true;  // libpng names the fault
    // Rows of a non-interlaced image each have a filter byte; an interlaced
    // image stores at least its pixels' bits.
    const uint64_t rowBytes = StoredRowBytes(ihdr);
    const uint64_t perRow = ihdr.interlace == 0 ? rowBytes + 1 : rowBytes - 1;
    if (fileLength < (uint64_t{1} << 50) && perRow > (fileLength + 1) * kDeflateMaxRatio / ihdr.height) {
        error = Msg("png-cannot-fit",
                    {{"width", width}, {"height", height}, {"bytes", std::to_string(fileLength)}});
        return false;
    }
    return true;
}

class PngDecoder final : public RowDecoder {
public:
    PngDecoder(std::FILE* file, PngLayout layout, FailLevel failOn)
        : file_(file), layout_(std::move(layout)), failOn_(failOn) {}
    ~PngDecoder() override { Close(); }

    // Opens libpng over the stream for the first read (with metadata) or a
    // restart, and reads up to the image data.
    bool Open(bool withMetadata, ImageHeader* header, std::vector<Message>* notices, Message& error);

    bool ReadRow(uint8_t* row, Message& error) override;
    bool Restart(Message& error) override;
    DecodeReport Report() const override { return report_; }

private:
    void Close();
    bool RowWarnings(const Message& where, Message& error);
    bool LastRowDone(Message& error);
    void Note(const Message& notice);
    bool Fail(Message message, Message& error);
    Message RowError(const Message& where) const;
    Message OpenError() const;
    bool DecodeHeld(Message& error);
    void TakeMetadata(ImageMetadata& meta);
    void TakeColourChunks(ImageMetadata& meta);
    bool HadChunk(const char* type) const;

    std::FILE* file_;
    PngLayout layout_;
    FailLevel failOn_;
    DecodeReport report_;  // what was let pass while the rows were read
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    PngMessages messages_;
    PngMemory memory_;
    PngStream stream_;
    int passes_ = 1;
    int channels_ = 0;
    size_t rowBytes_ = 0;
    uint32_t nextRow_ = 0;
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t, Free> held_;  // interlaced: the whole image
};

void PngDecoder::Close() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, nullptr);
    png_ = nullptr;
    info_ = nullptr;
}

bool PngDecoder::Fail(Message message, Message& error) {
    error = std::move(message);
    return false;
}

// Where a row's read stopped: "after row 12", "before the first row".
Message RowPlace(uint32_t rowsRead) {
    return rowsRead == 0 ? Msg("png-at-first-row") : Msg("png-after-row", {{"row", std::to_string(rowsRead)}});
}

// The message for a libpng error at `where` (a png-at-* or png-after-*
// message); libpng's own words are its argument, as libpng wrote them.
Message PngDecoder::RowError(const Message& where) const {
    if (stream_.readErrno != 0) return Msg("png-unreadable", {{"system", std::strerror(stream_.readErrno)}});
    if (stream_.truncated) return Msg("png-truncated", {Nested("where", where)});
    const std::string message = messages_.error;
    const size_t crc = message.find(": CRC error");
    if (crc != std::string::npos) return Msg("png-crc-error", {{"chunk", message.substr(0, crc)}});
    if (message == "Not enough image data") return Msg("png-data-ends", {Nested("where", where)});
    return Msg("png-damaged", {Nested("where", where), {"library_text", message}});
}

// The message for a libpng error while the chunks before the image data
// are read; libpng says what is wrong with a header in its warnings.
Message PngDecoder::OpenError() const {
    if (stream_.readErrno != 0 || stream_.truncated) return RowError(Msg("png-at-image-data"));
    const std::string message = messages_.error;
    if (message.find(": CRC error") != std::string::npos) return RowError(Message());
    if (messages_.warnings.empty()) return Msg("png-bad", {{"library_text", message}});
    return Msg("png-bad-warned", {{"library_text", message}, {"library_warning", messages_.warnings.back()}});
}

bool PngDecoder::Open(bool withMetadata, ImageHeader* header, std::vector<Message>* notices,
                      Message& error) {
    Close();
    messages_ = PngMessages();
    memory_ = PngMemory();
    stream_ = PngStream();
    stream_.file = file_;
    stream_.ranges = withMetadata ? &layout_.withMetadata : &layout_.pixelsOnly;
    stream_.position = UINT64_MAX;  // seek before the first read
    stream_.interlaced = layout_.ihdr.interlace != 0;
    stream_.height = layout_.ihdr.height;
    nextRow_ = 0;
    held_.reset();

    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &messages_, PngError, PngWarning, &memory_,
                                    PngAllocate, PngRelease);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
        error = Msg("png-no-memory-for-libpng");
        return false;
    }
    png_set_read_fn(png_, &stream_, ReadFromStream);
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);  // our own limits are checked at open
    png_set_chunk_malloc_max(png_, kPngMaxChunkBytes + 4096);  // room for a chunk's keyword
    png_set_chunk_cache_max(png_, kMaxTextChunks);
    png_set_crc_action(png_, PNG_CRC_ERROR_QUIT, PNG_CRC_WARN_DISCARD);
    // cICP is newer than libpng 1.6.39: kept as an unknown chunk.
    static const png_byte kCicp[5] = "cICP";
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_ALWAYS, kCicp, 1);
    // libpng asks for the image data 8 KiB at a time, and a read that the
    // file's end cuts short gives it none of those bytes. Keeping what
    // decodes of a cut file, and naming the row where it was cut at every
    // level, asks for small reads: under none, and for a file that ends
    // before IEND (a whole file keeps the fast reads).
    if (failOn_ == FailLevel::None || layout_.endsBeforeIend) {
        png_set_compression_buffer_size(png_, kSalvageReadBytes);
    }

    memory_.budget = kMetadataBudget;
    const bool read = GuardedReadInfo(png_, info_);
    memory_.budget = UINT64_MAX;
    if (!read || !GuardedSetConversions(png_, info_, &passes_)) {
        error = OpenError();
        return false;
    }
    channels_ = png_get_channels(png_, info_);
    rowBytes_ = png_get_rowbytes(png_, info_);
    if (png_get_image_width(png_, info_) != layout_.ihdr.width ||
        png_get_image_height(png_, info_) != layout_.ihdr.height || png_get_bit_depth(png_, info_) != 8 ||
        channels_ < 1 || channels_ > 4 || rowBytes_ != size_t{layout_.ihdr.width} * channels_) {
        error = Msg("png-header-changed");
        return false;
    }
    if (header != nullptr) {
        header->width = static_cast<int32_t>(layout_.ihdr.width);
        header->height = static_cast<int32_t>(layout_.ihdr.height);
        header->channels = channels_;
        header->sourceBits = layout_.ihdr.bitDepth == 16 ? 16 : 8;
        header->wholeImageHeld = passes_ > 1;
        header->meta = ImageMetadata();
        TakeMetadata(header->meta);
    }
    if (notices != nullptr) {
        for (const Message& notice : layout_.notices) notices->push_back(notice);
        // Before the image data libpng warns only about chunks it leaves
        // out: noticed at every level, as the chunks do not hold pixels.
        for (const std::string& warning : messages_.warnings) {
            const Message notice = PngWarningFlaw(warning, header != nullptr && !header->meta.icc.empty()).notice;
            if (!notice.empty()) notices->push_back(notice);
        }
        if (layout_.ihdr.bitDepth == 16) notices->push_back(Msg("codec-reduced-16-bit"));
    }
    messages_.warnings.clear();
    return true;
}

// IPTC from its "Raw profile type iptc" text: Photoshop's image resources
// ("8BIM" records), or a bare IPTC record, which becomes the resource
// 0x0404 that holds it.
bool TakeIptc(const std::string& text, ImageMetadata& meta) {
    std::vector<uint8_t> bytes;
    if (!ReadRawProfile(text, kPngMaxChunkBytes, bytes) || bytes.size() < 4) return false;
    if (std::memcmp(bytes.data(), "8BIM", 4) == 0) {
        AddPhotoshopSegments(bytes, meta);
        return true;
    }
    if (bytes[0] != 0x1C) return false;
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    std::vector<uint8_t> resource = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0,
                                     static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                     static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
    resource.insert(resource.end(), bytes.begin(), bytes.end());
    if (size % 2 != 0) resource.push_back(0);
    AddPhotoshopSegments(resource, meta);
    return true;
}

// Copies the metadata out of libpng and frees libpng's copy.
void PngDecoder::TakeMetadata(ImageMetadata& meta) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png_, info_, &name, &compression, &profile, &profileLength) != 0 && profile != nullptr) {
        meta.icc.assign(profile, profile + profileLength);
    }
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png_, info_, &exifLength, &exif) != 0 && exif != nullptr) {
        // libpng checks only "II" / "MM"; EXIF is a TIFF structure from its header on.
        if (IsTiffHeader(exif, exifLength)) {
            meta.exif.assign(exif, exif + exifLength);
        } else {
            layout_.notices.push_back(Msg("png-exif-not-tiff"));
        }
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png_, info_, &x, &y, &unit) != 0) {
        meta.density.unit = unit == PNG_RESOLUTION_METER ? DensityUnit::PerMetre : DensityUnit::Aspect;
        meta.density.x = x;
        meta.density.y = y;
    }
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png_, info_, &text, &count);
    for (int i = 0; i < count; ++i) {
        const bool international = text[i].compression == PNG_ITXT_COMPRESSION_NONE ||
                                   text[i].compression == PNG_ITXT_COMPRESSION_zTXt;
        const size_t length = international ? text[i].itxt_length : text[i].text_length;
        std::string value = text[i].text != nullptr ? std::string(text[i].text, length) : std::string();
        if (!international) value = Latin1ToUtf8(value);
        const std::string keyword = text[i].key != nullptr ? text[i].key : "";
        const std::string language = international && text[i].lang != nullptr ? text[i].lang : "";
        const std::string translated = international && text[i].lang_key != nullptr ? text[i].lang_key : "";
        // libpng checks the keywords of zTXt and iTXt, not of tEXt.
        if (keyword.empty() || keyword.size() > 79) {
            layout_.notices.push_back(Msg("png-keyword-length", {{"bytes", std::to_string(keyword.size())}}));
            continue;
        }
        if (keyword == "XML:com.adobe.xmp" && meta.xmp.empty()) {
            meta.xmp = std::move(value);
        } else if (keyword == kIptcKeyword && PhotoshopResources(meta).empty() && TakeIptc(value, meta)) {
            // kept as a JPEG's IPTC segments: a JPEG output writes them back
        } else {
            meta.text.push_back({keyword, std::move(value), language, translated});
        }
    }
    TakeColourChunks(meta);
    png_free_data(png_, info_, PNG_FREE_TEXT | PNG_FREE_ICCP | PNG_FREE_EXIF | PNG_FREE_UNKN, -1);
}

// Whether the file had a chunk of `type` before its image data. libpng
// derives gAMA and cHRM from sRGB (and from each other's checks), so its
// own flags say more than the file held.
bool PngDecoder::HadChunk(const char* type) const {
    for (const std::string& had : layout_.typesBeforeImage) {
        if (had == type) return true;
    }
    return false;
}

// 16-bit and 1/2/4-bit grey samples as the rows get them: scaled as
// png_set_scale_16 does, widened as png_set_expand_gray_1_2_4_to_8 does.
uint8_t EightBitSample(uint32_t value, int bitDepth) {
    if (bitDepth == 16) return static_cast<uint8_t>((value * 255 + 32895) >> 16);
    if (bitDepth < 8) return static_cast<uint8_t>(value * 255 / ((1u << bitDepth) - 1));
    return static_cast<uint8_t>(value);
}

// gAMA, cHRM, sRGB, cICP, sBIT and bKGD, in the rows' terms (image_codec.h).
void PngDecoder::TakeColourChunks(ImageMetadata& meta) {
    const int colorType = layout_.ihdr.colorType;
    const int bitDepth = layout_.ihdr.bitDepth;
    png_fixed_point gamma = 0;
    if (HadChunk("gAMA") && png_get_gAMA_fixed(png_, info_, &gamma) != 0 && gamma > 0) {
        meta.gamma = static_cast<uint32_t>(gamma);
    }
    png_fixed_point c[8] = {};
    if (HadChunk("cHRM") &&
        png_get_cHRM_fixed(png_, info_, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0) {
        meta.hasChromaticities = true;
        meta.chromaticities = {static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1]),
                               static_cast<uint32_t>(c[2]), static_cast<uint32_t>(c[3]),
                               static_cast<uint32_t>(c[4]), static_cast<uint32_t>(c[5]),
                               static_cast<uint32_t>(c[6]), static_cast<uint32_t>(c[7])};
    }
    int intent = 0;
    if (HadChunk("sRGB") && png_get_sRGB(png_, info_, &intent) != 0) meta.srgbIntent = intent;
    png_unknown_chunkp unknown = nullptr;
    const int unknowns = png_get_unknown_chunks(png_, info_, &unknown);
    for (int i = 0; i < unknowns; ++i) {
        if (std::memcmp(unknown[i].name, "cICP", 4) == 0 && unknown[i].size == 4 && meta.cicp.empty()) {
            meta.cicp.assign(unknown[i].data, unknown[i].data + 4);
        }
    }
    png_color_8p bits = nullptr;
    if (HadChunk("sBIT") && png_get_sBIT(png_, info_, &bits) != 0 && bits != nullptr) {
        const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
        const uint8_t stored[4] = {grey ? bits->gray : bits->red, grey ? bits->alpha : bits->green,
                                   bits->blue, bits->alpha};
        // The rows' channels: grey [alpha] or R G B [alpha]; an alpha made
        // from tRNS has all 8 bits.
        const int colours = grey ? 1 : 3;
        const bool storedAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
        bool valid = true;
        for (int k = 0; k < channels_; ++k) {
            const uint8_t value = k < colours ? stored[k] : storedAlpha ? stored[grey ? 1 : 3] : uint8_t{8};
            valid = valid && value != 0;
            meta.significantBits[k] = std::min<uint8_t>(value, 8);
        }
        if (!valid) std::fill(std::begin(meta.significantBits), std::end(meta.significantBits), uint8_t{0});
    }
    png_color_16p background = nullptr;
    if (HadChunk("bKGD") && png_get_bKGD(png_, info_, &background) != 0 && background != nullptr) {
        png_colorp palette = nullptr;
        int entries = 0;
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            if (png_get_PLTE(png_, info_, &palette, &entries) != 0 && background->index < entries) {
                const png_color& colour = palette[background->index];
                meta.hasBackground = true;
                meta.background[0] = colour.red;
                meta.background[1] = colour.green;
                meta.background[2] = colour.blue;
            }
        } else if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
            meta.hasBackground = true;
            std::fill_n(meta.background, 3, EightBitSample(background->gray, bitDepth));
        } else {
            meta.hasBackground = true;
            meta.background[0] = EightBitSample(background->red, bitDepth);
            meta.background[1] = EightBitSample(background->green, bitDepth);
            meta.background[2] = EightBitSample(background->blue, bitDepth);
        }
    }
}

bool PngDecoder::DecodeHeld(Message& error) {
    // calloc: the system's zeroed pages, touched only as the passes fill them.
    const size_t height = layout_.ihdr.height;
    const size_t bytes = height <= SIZE_MAX / rowBytes_ ? rowBytes_ * height : 0;
    if (bytes != 0) held_.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (!held_) {
        return Fail(Msg("png-no-memory-interlaced", {{"row_bytes", std::to_string(rowBytes_)},
                                                     {"height", std::to_string(height)}}),
                    error);
    }
    uint64_t rowsDone = 0;
    const bool read = GuardedReadImage(png_, held_.get(), rowBytes_, layout_.ihdr.height, passes_, &rowsDone);
    const bool endsAfterPixels = !read && stream_.truncated && ImageComplete(png_, stream_);
    if (!read && !stream_.drainStopped && !endsAfterPixels) {
        const uint64_t pass = rowsDone / layout_.ihdr.height + 1;
        const Message message =
            RowError(Msg("png-in-pass", {{"pass", std::to_string(pass)}, {"passes", std::to_string(passes_)}}));
        if (failOn_ != FailLevel::None) {
            held_.reset();
            return Fail(message, error);
        }
        // What the passes before decoded stays in place; the pixels of this
        // pass and the later ones are black (alpha 0). Only in the last
        // pass (the odd rows) are the rows above the failing one whole.
        const uint64_t failedRow = rowsDone % layout_.ihdr.height;
        const int32_t first = pass == 7 ? static_cast<int32_t>(failedRow) : 0;
        if (report_.firstDamagedRow < 0 || first < report_.firstDamagedRow) report_.firstDamagedRow = first;
        Note(Msg("png-pass-black", {Nested("why", message), {"pass", std::to_string(pass)}}));
        messages_.warnings.clear();
        Close();
        return true;
    }
    if (endsAfterPixels) {
        if (failOn_ == FailLevel::Warning) {
            held_.reset();
            return Fail(RowError(Msg("png-after-last-row")), error);
        }
        Note(PngEndsBeforeIendNotice());
    }
    if (!RowWarnings(Message(), error)) {
        held_.reset();
        return false;
    }
    Close();  // everything is held; the file is not read again
    if (!LastRowDone(error)) {
        // Refused whole: a restart decodes again and meets the same refusal,
        // instead of serving the held rows.
        held_.reset();
        return false;
    }
    return true;
}

void PngDecoder::Note(const Message& notice) {
    for (const Message& known : report_.notices) {
        if (known == notice) return;
    }
    report_.notices.push_back(notice);
}

// libpng's warnings since the last call, about the rows just decoded: false
// with `error` for one that damages them and is not let pass.
bool PngDecoder::RowWarnings(const Message& where, Message& error) {
    for (const std::string& warning : messages_.warnings) {
        const PngFlaw flaw = PngWarningFlaw(warning, true);
        if (flaw.effect == FlawEffect::Harmless) continue;
        const Message message = where.empty() ? Msg("png-damaged-data", {{"library_text", warning}})
                                              : Msg("png-damaged-data-at", {Nested("where", where), {"library_text", warning}});
        if (FlawRefuses(FlawEffect::PixelsDamaged, failOn_)) {
            messages_.warnings.clear();
            return Fail(message, error);
        }
        if (report_.firstDamagedRow < 0) {
            report_.firstDamagedRow = passes_ > 1 ? 0 : static_cast<int32_t>(nextRow_);
            Note(Msg("png-written-as-decoded", {Nested("why", message)}));
        }
    }
    messages_.warnings.clear();
    return true;
}

// After the last row: a file that ends before IEND loses what followed the
// pixels; under FailLevel::Warning that refuses it.
bool PngDecoder::LastRowDone(Message& error) {
    if (!layout_.endsBeforeIend) return true;
    if (failOn_ == FailLevel::Warning) {
        return Fail(Msg("png-ends-before-iend"), error);
    }
    Note(PngEndsBeforeIendNotice());
    return true;
}

bool PngDecoder::ReadRow(uint8_t* row, Message& error) {
    if (passes_ > 1) {
        if (!held_) {
            if (!DecodeHeld(error)) {
                std::memset(row, 0, rowBytes_);
                return false;
            }
        }
        std::memcpy(row, held_.get() + size_t{nextRow_} * rowBytes_, rowBytes_);
        ++nextRow_;
        return true;
    }
    if (png_ == nullptr) return Fail(Msg("png-decoder-closed"), error);
    const Message after = RowPlace(nextRow_);
    const bool read = GuardedReadRow(png_, row);
    // The file ends while libpng finishes the image data after the last
    // row, which is already complete in `row`.
    const bool endsAfterPixels = !read && stream_.truncated && ImageComplete(png_, stream_);
    if (!read && !stream_.drainStopped && (!endsAfterPixels || failOn_ == FailLevel::Warning)) {
        std::memset(row, 0, rowBytes_);
        return Fail(RowError(after), error);
    }
    if (endsAfterPixels) Note(PngEndsBeforeIendNotice());
    if (!RowWarnings(after, error)) {
        std::memset(row, 0, rowBytes_);
        return false;
    }
    ++nextRow_;
    if (nextRow_ == layout_.ihdr.height) {
        Close();
        if (!LastRowDone(error)) {
            std::memset(row, 0, rowBytes_);
            return false;
        }
    }
    return true;
}

bool PngDecoder::Restart(Message& error) {
    if (held_) {
        nextRow_ = 0;
        return true;
    }
    ImageHeader again;
    if (!Open(false, &again, nullptr, error)) return false;
    if (again.channels != channels_) {
        error = Msg("png-changed");
        return false;
    }
    return true;
}

}  // namespace

OpenedDecoder OpenPngDecoder(std::FILE* file, const DecodeLimits& limits) {
    OpenedDecoder opened;
    uint64_t fileLength = 0;
    if (!FileLength(file, fileLength)) {
        opened.error = Msg("png-unreadable", {{"system", std::strerror(errno)}});
        return opened;
    }
    PngLayout layout;
    if (!ScanPngLayout(file, fileLength, layout, opened.error)) return opened;
    if (!CheckSize(layout.ihdr, fileLength, limits, opened.error)) return opened;
    auto decoder = std::make_unique<PngDecoder>(file, std::move(layout), limits.failOn);
    if (!decoder->Open(true, &opened.header, &opened.notices, opened.error)) {
        opened.header = ImageHeader();
        opened.notices.clear();
        return opened;
    }
    opened.decoder = std::move(decoder);
    return opened;
}
