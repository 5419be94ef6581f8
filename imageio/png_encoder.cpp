// OpenPngEncoder: rows of 8-bit grey, grey + alpha, RGB or RGBA into a
// non-interlaced PNG through libpng, row by row, with the metadata (iCCP,
// eXIf, XMP in iTXt, pHYs, text, and the colour chunks gAMA, cHRM, sRGB,
// cICP, sBIT, bKGD) before the image data and no tIME chunk (the file is
// new), so the same rows always give the same bytes. cICP, which libpng
// 1.6.39 does not know, goes out as an unknown chunk placed before PLTE.
//
// Compression: by default Z_RLE over libpng's adaptive filter choice.
// After filtering, a photograph's rows have few long matches, so run-length
// matching gives files as small as level-6 LZ77 (within 2 % on the photos
// measured) at a third of the time; flat graphics come out larger than with
// LZ77. An explicit level 0..9 is zlib's level with Z_FILTERED, so 9 is the
// smallest file; 0 stores, unfiltered.
//
// libpng writes the signature, IHDR and the metadata; the rows are filtered
// and deflated here (png_deflate.h), in blocks on EncodeOptions::threads
// threads, and the stream goes out in IDAT chunks of kIdatBytes, then IEND,
// through libpng's chunk writer.
//
// Text: tEXt when the text is Latin-1 and at most kLongText bytes, zTXt
// when it is Latin-1 and longer, iTXt (compressed when longer) when it
// needs UTF-8. The XMP packet goes uncompressed into iTXt.
//
// Every call into libpng that can longjmp runs in one of the Guarded*
// functions, whose frames hold nothing with a destructor.
#include "imageio/codec_internals.h"
#include "imageio/jpeg_markers.h"

#include "imageio/png_deflate.h"
#include "imageio/png_support.h"
#include "imageio/text_encoding.h"
#include "os/file_access.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <zlib.h>

namespace {

constexpr size_t kLongText = 1024;
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";

// Compression (see the top of the file).
constexpr int kDefaultLevel = 6;  // Z_RLE does the same at every level above 0
constexpr int kDefaultStrategy = Z_RLE;
constexpr int kLevelStrategy = Z_FILTERED;
constexpr int kMemLevel = 9;              // larger deflate blocks: 0.1-0.2 % smaller
constexpr size_t kIdatBytes = 64u << 10;  // compressed bytes an IDAT chunk

struct PngSink {
    std::FILE* file = nullptr;
    std::string writeError;  // why a write failed (os/file_access.h)
};

void WriteToFile(png_structp png, png_bytep data, size_t count) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    ClearStreamError();
    if (std::fwrite(data, 1, count, sink->file) != count) {
        sink->writeError = StreamErrorReason(errno);
        png_error(png, "write failed");
    }
}

void FlushFile(png_structp png) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    ClearStreamError();
    if (std::fflush(sink->file) != 0) {
        sink->writeError = StreamErrorReason(errno);
        png_error(png, "write failed");
    }
}

// What goes into the header, prepared outside the guarded calls.
struct PngHeaderPlan {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
    int level = kDefaultLevel;
    int strategy = kDefaultStrategy;
    const std::vector<uint8_t>* icc = nullptr;
    const std::vector<uint8_t>* exif = nullptr;
    bool hasDensity = false;
    png_uint_32 densityX = 0;
    png_uint_32 densityY = 0;
    int densityUnit = PNG_RESOLUTION_UNKNOWN;
    png_text* text = nullptr;
    int textCount = 0;
    const ImageMetadata* meta = nullptr;  // the colour chunks
    png_color_8 significantBits = {};
    bool hasSignificantBits = false;
    png_color_16 background = {};
    png_unknown_chunk cicp = {};
    bool hasCicp = false;
};

bool GuardedSetHeader(png_structp png, png_infop info, const PngHeaderPlan* plan) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, plan->width, plan->height, 8, plan->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!plan->icc->empty()) {
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, plan->icc->data(),
                     static_cast<png_uint_32>(plan->icc->size()));
    }
    if (!plan->exif->empty()) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(plan->exif->size()),
                       const_cast<png_bytep>(plan->exif->data()));
    }
    if (plan->hasDensity) png_set_pHYs(png, info, plan->densityX, plan->densityY, plan->densityUnit);
    if (plan->textCount > 0) png_set_text(png, info, plan->text, plan->textCount);
    return true;
}

// The colour chunks; libpng checks gAMA and cHRM (range, consistency with
// sRGB) and warns where it rejects one.
bool GuardedSetColour(png_structp png, png_infop info, const PngHeaderPlan* plan) {
    if (setjmp(png_jmpbuf(png))) return false;
    const ImageMetadata& meta = *plan->meta;
    if (meta.srgbIntent >= 0 && plan->icc->empty()) png_set_sRGB(png, info, meta.srgbIntent);
    if (meta.gamma != 0) png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(meta.gamma));
    if (meta.hasChromaticities) {
        const Chromaticities& c = meta.chromaticities;
        png_set_cHRM_fixed(png, info, c.whiteX, c.whiteY, c.redX, c.redY, c.greenX, c.greenY, c.blueX, c.blueY);
    }
    if (plan->hasSignificantBits) png_set_sBIT(png, info, &plan->significantBits);
    if (meta.hasBackground) png_set_bKGD(png, info, &plan->background);
    // libpng derives gAMA and cHRM from sRGB and from an ICC profile it
    // takes for sRGB's; written, they would say what the input did not.
    png_uint_32 derived = 0;
    if (meta.gamma == 0) derived |= PNG_INFO_gAMA;
    if (!meta.hasChromaticities) derived |= PNG_INFO_cHRM;
    png_set_invalid(png, info, derived);
    if (plan->hasCicp) {
        static const png_byte kCicp[5] = "cICP";
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kCicp, 1);
        png_set_unknown_chunks(png, info, &plan->cicp, 1);
    }
    return true;
}

bool GuardedWriteInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_info(png, info);
    return true;
}

// One whole chunk (IDAT, IEND): the encoder writes the image data itself.
bool GuardedWriteChunk(png_structp png, const char* type, const uint8_t* data, size_t size) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
    return true;
}

// PNG keywords: 1..79 printable Latin-1 bytes, no leading, trailing or
// doubled space.
bool IsValidKeyword(const std::string& keyword) {
    if (keyword.empty() || keyword.size() > 79 || keyword.front() == ' ' || keyword.back() == ' ') return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
        const auto byte = static_cast<unsigned char>(keyword[i]);
        if (!((byte >= 32 && byte <= 126) || byte >= 161)) return false;
        if (byte == ' ' && keyword[i + 1] == ' ') return false;
    }
    return true;
}

// pHYs holds pixels a metre (or a ratio), each up to 2^31 - 1.
bool DensityForPng(const Density& density, png_uint_32& x, png_uint_32& y, int& unit) {
    uint64_t px = density.x, py = density.y;
    unit = PNG_RESOLUTION_METER;
    switch (density.unit) {
        case DensityUnit::PerInch:  // round(n / 0.0254)
            px = (px * 10000 + 127) / 254;
            py = (py * 10000 + 127) / 254;
            break;
        case DensityUnit::PerCentimetre:
            px *= 100;
            py *= 100;
            break;
        case DensityUnit::PerMetre: break;
        case DensityUnit::Aspect: unit = PNG_RESOLUTION_UNKNOWN; break;
    }
    if (px > 0x7fffffffu || py > 0x7fffffffu) return false;
    x = static_cast<png_uint_32>(px);
    y = static_cast<png_uint_32>(py);
    return true;
}

// sBIT, bKGD and cICP as libpng takes them, for an image of `channels`.
void SetColourPlan(const ImageMetadata& meta, int channels, PngHeaderPlan& plan) {
    const uint8_t* bits = meta.significantBits;
    plan.hasSignificantBits = bits[0] != 0;
    for (int k = 0; k < channels; ++k) {
        plan.hasSignificantBits = plan.hasSignificantBits && bits[k] >= 1 && bits[k] <= 8;
    }
    if (channels <= 2) {
        plan.significantBits.gray = bits[0];
        plan.significantBits.alpha = channels == 2 ? bits[1] : 0;
    } else {
        plan.significantBits.red = bits[0];
        plan.significantBits.green = bits[1];
        plan.significantBits.blue = bits[2];
        plan.significantBits.alpha = channels == 4 ? bits[3] : 0;
    }
    plan.background.red = meta.background[0];
    plan.background.green = meta.background[1];
    plan.background.blue = meta.background[2];
    plan.background.gray = meta.background[0];
    plan.hasCicp = meta.cicp.size() == 4;
    if (plan.hasCicp) {
        std::memcpy(plan.cicp.name, "cICP", 5);
        plan.cicp.data = const_cast<png_bytep>(meta.cicp.data());
        plan.cicp.size = 4;
        plan.cicp.location = PNG_HAVE_IHDR;  // before PLTE and the image data
    }
}

class PngEncoder final : public RowEncoder {
public:
    explicit PngEncoder(std::FILE* file) { sink_.file = file; }
    ~PngEncoder() override {
        if (png_ != nullptr) png_destroy_write_struct(&png_, &info_);
    }

    bool Open(const ImageHeader& header, const EncodeOptions& options, std::vector<Message>& notices,
              Message& error);
    bool WriteRow(const uint8_t* row, Message& error) override;
    bool Finish(Message& error) override;

private:
    bool Fail(Message& error);
    bool FailDeflate(const Message& why, Message& error);
    static bool TakeStream(void* context, const uint8_t* data, size_t size);
    bool WriteIdat(Message& error);

    PngSink sink_;
    PngMessages messages_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    // The stream's bytes waiting for their IDAT chunk (at most kIdatBytes).
    std::vector<uint8_t> idat_;
    size_t idatFill_ = 0;
    // Last, so its workers are joined first.
    PngDeflater deflater_;
};

bool PngEncoder::Fail(Message& error) {
    if (!sink_.writeError.empty()) {
        error = Msg("png-unwritable", {{"why", sink_.writeError}});
    } else {
        error = Msg("png-library-refused", {{"library_text", messages_.error}});
    }
    return false;
}

// A failure of the deflate stream: the file's own reason when its output
// could not be written, else the stream's.
bool PngEncoder::FailDeflate(const Message& why, Message& error) {
    if (deflater_.OutputFailed()) return Fail(error);
    error = Msg("png-unwritable", {Nested("why", why)});
    return false;
}

// The deflater's output: full IDAT chunks go out as soon as they are full.
bool PngEncoder::TakeStream(void* context, const uint8_t* data, size_t size) {
    auto* encoder = static_cast<PngEncoder*>(context);
    while (size > 0) {
        const size_t count = std::min(size, kIdatBytes - encoder->idatFill_);
        std::memcpy(encoder->idat_.data() + encoder->idatFill_, data, count);
        encoder->idatFill_ += count;
        data += count;
        size -= count;
        if (encoder->idatFill_ == kIdatBytes) {
            Message ignored;
            if (!encoder->WriteIdat(ignored)) return false;
        }
    }
    return true;
}

bool PngEncoder::WriteIdat(Message& error) {
    if (!GuardedWriteChunk(png_, "IDAT", idat_.data(), idatFill_)) return Fail(error);
    idatFill_ = 0;
    return true;
}

bool PngEncoder::Open(const ImageHeader& header, const EncodeOptions& options, std::vector<Message>& notices,
                      Message& error) {
    static const int kColorTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                       PNG_COLOR_TYPE_RGB_ALPHA};
    if (options.pngCompression < -1 || options.pngCompression > 9) {
        error = Msg("png-compression-range", {{"level", std::to_string(options.pngCompression)}});
        return false;
    }
    const ImageMetadata& meta = header.meta;
    PngHeaderPlan plan;
    plan.width = static_cast<png_uint_32>(header.width);
    plan.height = static_cast<png_uint_32>(header.height);
    plan.colorType = kColorTypes[header.channels];
    if (options.pngCompression >= 0) {
        plan.level = options.pngCompression;
        plan.strategy = kLevelStrategy;
    }
    plan.icc = &meta.icc;
    plan.exif = &meta.exif;
    plan.meta = &meta;
    SetColourPlan(meta, header.channels, plan);
    if (meta.density.x != 0 && meta.density.y != 0) {
        plan.hasDensity = DensityForPng(meta.density, plan.densityX, plan.densityY, plan.densityUnit);
        if (!plan.hasDensity) notices.push_back(Msg("png-density-dropped"));
    }

    // Text chunks; the strings live here until png_set_text has copied them.
    std::vector<std::string> keys, values, languages, translations;
    std::vector<int> compressions;
    std::string latin1;
    auto add = [&](const std::string& key, const std::string& value, int compression,
                   const std::string& language = "", const std::string& translated = "") {
        keys.push_back(key);
        values.push_back(value);
        compressions.push_back(compression);
        languages.push_back(language);
        translations.push_back(translated);
    };
    for (const TextEntry& entry : meta.text) {
        if (!IsValidKeyword(entry.keyword)) {
            notices.push_back(Msg("png-keyword-invalid", {{"keyword", entry.keyword}}));
            continue;
        }
        std::string value = entry.text;
        if (value.find('\0') != std::string::npos) {
            value.resize(value.find('\0'));
            notices.push_back(Msg("png-text-cut-at-nul", {{"keyword", entry.keyword}}));
        }
        const bool isLong = value.size() > kLongText;
        // An iTXt's language tag and translated keyword need iTXt again.
        const bool international = !entry.language.empty() || !entry.translatedKeyword.empty();
        if (international) {
            add(entry.keyword, value, isLong ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE,
                entry.language.substr(0, entry.language.find('\0')),
                entry.translatedKeyword.substr(0, entry.translatedKeyword.find('\0')));
        } else if (Utf8ToLatin1(value, latin1)) {
            add(entry.keyword, latin1, isLong ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE);
        } else {
            add(entry.keyword, value, isLong ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE);
        }
    }
    if (!meta.xmp.empty()) {
        std::string xmp = meta.xmp;
        if (xmp.find('\0') != std::string::npos) {
            xmp.resize(xmp.find('\0'));
            notices.push_back(Msg("png-xmp-cut-at-nul"));
        }
        add(kXmpKeyword, xmp, PNG_ITXT_COMPRESSION_NONE);
    }
    // IPTC (a JPEG's Photoshop resources) as the hex text other programs
    // write and read; the rest of a JPEG's segments and images PNG drops.
    const std::vector<uint8_t> iptc = PhotoshopResources(meta);
    if (!iptc.empty()) add(kIptcKeyword, RawProfileText("iptc", iptc), PNG_TEXT_COMPRESSION_zTXt);
    std::vector<Message> dropped;
    AddJpegPartNames(meta, false, dropped);
    if (!dropped.empty()) notices.push_back(CannotHold(dropped, "PNG"));
    std::vector<png_text> text(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        text[i].compression = compressions[i];
        text[i].key = &keys[i][0];
        text[i].text = &values[i][0];
        text[i].text_length = values[i].size();
        text[i].lang = &languages[i][0];  // language and translated keyword of iTXt
        text[i].lang_key = &translations[i][0];
    }
    plan.text = text.data();
    plan.textCount = static_cast<int>(text.size());

    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages_, PngError, PngWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
        error = Msg("png-no-memory-for-libpng");
        return false;
    }
    png_set_write_fn(png_, &sink_, WriteToFile, FlushFile);
    png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
    png_set_benign_errors(png_, 1);  // a profile libpng rejects is dropped, not fatal
    if (!GuardedSetHeader(png_, info_, &plan)) return Fail(error);
    if (!meta.icc.empty() && png_get_valid(png_, info_, PNG_INFO_iCCP) == 0) {
        notices.push_back(messages_.warnings.empty()
                              ? Msg("png-icc-rejected")
                              : Msg("png-icc-rejected-said", {{"library_text", messages_.warnings.back()}}));
    }
    messages_.warnings.clear();
    // PNG holds an ICC profile or sRGB, not both (libpng writes only the
    // profile).
    if (!meta.icc.empty() && meta.srgbIntent >= 0) {
        notices.push_back(Msg("png-srgb-intent-dropped"));
    }
    if (!GuardedSetColour(png_, info_, &plan)) return Fail(error);
    if (!messages_.warnings.empty()) {
        notices.push_back(Msg("png-colour-partly-dropped", {{"library_text", messages_.warnings.back()}}));
    }
    messages_.warnings.clear();
    if (!GuardedWriteInfo(png_, info_)) return Fail(error);

    idat_.resize(kIdatBytes);
    PngDeflateSettings settings;
    settings.level = plan.level;
    settings.strategy = plan.strategy;
    settings.memLevel = kMemLevel;
    settings.adaptiveFilters = plan.level != 0;  // stored data gains nothing from filters
    settings.threads = std::max(1, options.threads);
    Message why;
    if (!deflater_.Start(header.width, header.height, header.channels, settings, TakeStream, this, why)) {
        return FailDeflate(why, error);
    }
    return true;
}

bool PngEncoder::WriteRow(const uint8_t* row, Message& error) {
    Message why;
    if (!deflater_.AddRow(row, why)) return FailDeflate(why, error);
    return true;
}

bool PngEncoder::Finish(Message& error) {
    Message why;
    if (!deflater_.Finish(why)) return FailDeflate(why, error);
    if (idatFill_ > 0 && !WriteIdat(error)) return false;
    if (!GuardedWriteChunk(png_, "IEND", nullptr, 0)) return Fail(error);
    ClearStreamError();
    if (std::fflush(sink_.file) != 0 || std::ferror(sink_.file)) {
        sink_.writeError = StreamErrorReason(errno);
        return Fail(error);
    }
    return true;
}

}  // namespace

OpenedEncoder OpenPngEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options) {
    OpenedEncoder opened;
    auto encoder = std::make_unique<PngEncoder>(file);
    if (encoder->Open(header, options, opened.notices, opened.error)) opened.encoder = std::move(encoder);
    return opened;
}
