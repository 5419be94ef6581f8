// The TIFF decoder: the first image of the file, rows top to bottom, over
// libtiff. What is held at once:
//   - contiguous strips: one row (libtiff decodes a strip row by row);
//   - separate planes in strips: one strip of each plane;
//   - tiles: one row of tiles (of each plane, when planes are separate);
// each bounded by kMaxBandBytes, and every strip or tile libtiff allocates
// by kTiffMaxSingleAlloc (tiff_support.h), so a file that claims more is
// refused before the memory is taken.
//
// What is read: unsigned samples of 1, 2, 4, 8 or 16 bits (16 reduced to 8
// as PNG's are), grey (min-is-black or min-is-white), RGB, palette, and
// YCbCr only where JPEG holds it (libjpeg turns it into RGB); an alpha
// channel from the first extra sample (associated alpha is divided out: the
// rows carry straight alpha); other extra samples are dropped with a notice.
// Refused, each with its reason: CMYK and other ink sets, YCbCr outside
// JPEG, CIE L*a*b* and the other photometrics, floating-point and signed
// samples, other bit depths.
#include <algorithm>
#include <cstring>
#include <memory>

#include "imageio/codec_internals.h"
#include "imageio/jpeg_markers.h"
#include "os/file_position.h"
#include "imageio/tiff_exif.h"
#include "imageio/tiff_support.h"

namespace {

constexpr uint64_t kMaxBandBytes = 256u << 20;  // decoded samples held at once, at most

struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t samples = 1;      // samples a pixel, extra ones included
    uint16_t bits = 8;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    bool separate = false;     // PLANARCONFIG_SEPARATE
    bool tiled = false;
    uint32_t tileWidth = 0, tileHeight = 0;  // tiled
    uint32_t rowsPerStrip = 0;               // strips
    int colours = 1;           // 1 grey or palette index, 3 RGB
    int alpha = -1;            // the sample holding alpha, or -1
    bool associated = false;   // alpha premultiplied into the colours
    bool jpegToRgb = false;    // YCbCr in JPEG, which libjpeg is told to turn into RGB
    const uint16_t* map[3] = {};  // palette: the colour map's R, G, B (1 << bits entries each)
};

// A stored sample of `bits` bits as 8 bits: 16 scaled as PNG's are, 1/2/4
// widened to the full range.
uint8_t EightBit(uint32_t value, int bits) {
    if (bits == 16) return static_cast<uint8_t>((value * 255 + 32895) >> 16);
    if (bits < 8) return static_cast<uint8_t>(value * 255 / ((1u << bits) - 1));
    return static_cast<uint8_t>(value);
}

// Sample `index` of a packed row of `bits`-bit samples (16 in host order,
// as libtiff hands them out).
uint32_t SampleAt(const uint8_t* row, uint64_t index, int bits) {
    if (bits == 8) return row[index];
    if (bits == 16) {
        uint16_t value;
        std::memcpy(&value, row + 2 * index, 2);
        return value;
    }
    const uint64_t bit = index * static_cast<uint64_t>(bits);
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

// What the pixels are, for a refusal that names them.
Message PhotometricName(uint16_t photometric) {
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK: return Msg("tiff-grey");
        case PHOTOMETRIC_RGB: return Msg("tiff-rgb");
        case PHOTOMETRIC_PALETTE: return Msg("tiff-palette");
        case PHOTOMETRIC_SEPARATED: return Msg("tiff-cmyk");
        case PHOTOMETRIC_YCBCR: return Msg("tiff-ycbcr");
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB: return Msg("tiff-lab");
        case PHOTOMETRIC_MASK: return Msg("tiff-mask");
        case PHOTOMETRIC_LOGL:
        case PHOTOMETRIC_LOGLUV: return Msg("tiff-logluv");
        case PHOTOMETRIC_CFA: return Msg("tiff-cfa");
        default: return Msg("tiff-photometric", {{"number", std::to_string(photometric)}});
    }
}

class TiffDecoder final : public RowDecoder {
public:
    TiffDecoder(std::FILE* file, TIFF* tiff, std::unique_ptr<TiffMessages> messages, const TiffLayout& layout,
                FailLevel failOn)
        : file_(file), tiff_(tiff), messages_(std::move(messages)), layout_(layout), failOn_(failOn) {}
    ~TiffDecoder() override {
        if (tiff_ != nullptr) TIFFClose(tiff_);
    }

    // Sizes the buffers; false with `error` when a band would be too large.
    bool Prepare(Message& error);

    bool ReadRow(uint8_t* row, Message& error) override;

    // libtiff is opened again on the file: after a failed strip or tile its
    // state is not a fresh one's, and a restarted decoder must give what a
    // fresh one gives.
    bool Restart(Message& error) override {
        next_ = 0;
        bandFirst_ = -1;
        warningsSeen_ = 0;
        if (tiff_ != nullptr) TIFFClose(tiff_);
        *messages_ = TiffMessages();
        tiff_ = SeekFile(file_, 0) ? OpenTiff(file_, "r", messages_.get()) : nullptr;
        if (tiff_ == nullptr) {
            error = TiffFailure(*messages_, "tiff-bad", "tiff-unreadable");
            return false;
        }
        if (layout_.jpegToRgb) TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        if (layout_.photometric == PHOTOMETRIC_PALETTE) {
            TIFFGetField(tiff_, TIFFTAG_COLORMAP, &layout_.map[0], &layout_.map[1], &layout_.map[2]);
        }
        *messages_ = TiffMessages();
        return true;
    }

    DecodeReport Report() const override {
        DecodeReport report;
        report.notices = notices_;
        return report;
    }

private:
    int Planes() const { return layout_.separate ? layout_.samples : 1; }
    int PlaneSamples() const { return layout_.separate ? 1 : layout_.samples; }
    uint64_t PlaneRowBytes() const {
        return (uint64_t{layout_.width} * PlaneSamples() * layout_.bits + 7) / 8;
    }
    uint32_t BandRows() const {
        if (layout_.tiled) return layout_.tileHeight;
        return layout_.separate ? layout_.rowsPerStrip : 1;
    }
    bool LoadBand(uint32_t first, Message& error);
    bool Failed(const char* id, const char* silentId, Message& error);
    bool CheckWarnings(Message& error);
    void Convert(uint8_t* row, uint32_t inBand) const;

    std::FILE* file_;
    TIFF* tiff_;
    std::unique_ptr<TiffMessages> messages_;
    TiffLayout layout_;
    FailLevel failOn_;
    int32_t next_ = 0;
    int64_t bandFirst_ = -1;                 // the first row of the band held, -1 none
    std::vector<std::vector<uint8_t>> band_; // a plane each: BandRows() rows of PlaneRowBytes()
    std::vector<uint8_t> piece_;             // one tile, or one strip of a plane
    size_t warningsSeen_ = 0;
    std::vector<Message> notices_;
};

bool TiffDecoder::Prepare(Message& error) {
    const uint64_t bandBytes = PlaneRowBytes() * BandRows() * Planes();
    uint64_t pieceBytes = 0;
    if (layout_.tiled) {
        pieceBytes = static_cast<uint64_t>(TIFFTileSize64(tiff_));
    } else if (layout_.separate) {
        pieceBytes = static_cast<uint64_t>(TIFFStripSize64(tiff_));
    }
    if (bandBytes + pieceBytes > kMaxBandBytes || (layout_.tiled && pieceBytes == 0)) {
        error = Msg(layout_.tiled ? "tiff-tiles-too-large" : "tiff-strips-too-large",
                    {{"bytes", std::to_string(bandBytes + pieceBytes)}, {"limit", std::to_string(kMaxBandBytes)}});
        return false;
    }
    band_.assign(static_cast<size_t>(Planes()), std::vector<uint8_t>(PlaneRowBytes() * BandRows()));
    piece_.assign(static_cast<size_t>(pieceBytes), 0);
    return true;
}

// A strip, a tile or a row libtiff could not read: `id`'s message with
// libtiff's words, or `silentId`'s when it said none.
bool TiffDecoder::Failed(const char* id, const char* silentId, Message& error) {
    const std::string row = std::to_string(next_);
    error = messages_->error.empty() ? Msg(silentId, {{"row", row}})
                                     : Msg(id, {{"row", row}, {"library_text", messages_->error}});
    messages_->error.clear();
    return false;
}

// libtiff's warnings while the pixels are read: under --fail-on warning
// they refuse the file; else each is named once in a notice.
bool TiffDecoder::CheckWarnings(Message& error) {
    for (; warningsSeen_ < messages_->warnings.size(); ++warningsSeen_) {
        const std::string& warning = messages_->warnings[warningsSeen_];
        if (failOn_ == FailLevel::Warning) {
            error = Msg("tiff-warning", {{"row", std::to_string(next_)}, {"library_text", warning}});
            return false;
        }
        notices_.push_back(Msg("tiff-warning", {{"row", std::to_string(next_)}, {"library_text", warning}}));
    }
    return true;
}

bool TiffDecoder::LoadBand(uint32_t first, Message& error) {
    const uint64_t rowBytes = PlaneRowBytes();
    const uint32_t rows = std::min(BandRows(), layout_.height - first);
    for (int plane = 0; plane < Planes(); ++plane) {
        std::vector<uint8_t>& band = band_[static_cast<size_t>(plane)];
        if (!layout_.tiled && !layout_.separate) {
            if (TIFFReadScanline(tiff_, band.data(), first, 0) < 0) {
                return Failed("tiff-data-unreadable", "tiff-data-unreadable-silently", error);
            }
            continue;
        }
        if (!layout_.tiled) {
            const uint32_t strip = TIFFComputeStrip(tiff_, first, static_cast<uint16_t>(plane));
            const tmsize_t want = static_cast<tmsize_t>(rows * rowBytes);
            if (TIFFReadEncodedStrip(tiff_, strip, piece_.data(), want) < want) {
                return Failed("tiff-strip-unreadable", "tiff-strip-unreadable-silently", error);
            }
            std::memcpy(band.data(), piece_.data(), static_cast<size_t>(want));
            continue;
        }
        // One row of tiles: each tile's rows into their place across the band.
        const uint64_t tileRowBytes =
            (uint64_t{layout_.tileWidth} * PlaneSamples() * layout_.bits + 7) / 8;
        for (uint32_t x = 0; x < layout_.width; x += layout_.tileWidth) {
            if (TIFFReadTile(tiff_, piece_.data(), x, first, 0, static_cast<uint16_t>(plane)) < 0) {
                return Failed("tiff-tile-unreadable", "tiff-tile-unreadable-silently", error);
            }
            const uint64_t at = uint64_t{x} * PlaneSamples() * layout_.bits / 8;
            const uint64_t count = std::min(tileRowBytes, rowBytes - at);
            for (uint32_t y = 0; y < rows; ++y) {
                std::memcpy(band.data() + y * rowBytes + at, piece_.data() + y * tileRowBytes, count);
            }
        }
    }
    bandFirst_ = first;
    return true;
}

void TiffDecoder::Convert(uint8_t* row, uint32_t inBand) const {
    const int bits = layout_.bits;
    const int colours = layout_.colours;
    const bool palette = layout_.photometric == PHOTOMETRIC_PALETTE;
    const bool inverted = layout_.photometric == PHOTOMETRIC_MINISWHITE;
    const int channels = (palette ? 3 : colours) + (layout_.alpha >= 0 ? 1 : 0);
    const uint64_t rowBytes = PlaneRowBytes();
    auto sample = [&](uint32_t x, int s) -> uint32_t {
        if (layout_.separate) return SampleAt(band_[static_cast<size_t>(s)].data() + inBand * rowBytes, x, bits);
        return SampleAt(band_[0].data() + inBand * rowBytes, uint64_t{x} * layout_.samples + s, bits);
    };
    for (uint32_t x = 0; x < layout_.width; ++x) {
        uint8_t* out = row + static_cast<size_t>(x) * channels;
        if (palette) {
            const uint32_t index = sample(x, 0);  // below 1 << bits: the map has them all
            for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(layout_.map[c][index] >> 8);
        } else {
            for (int c = 0; c < colours; ++c) {
                const uint8_t value = EightBit(sample(x, c), bits);
                out[c] = inverted ? static_cast<uint8_t>(255 - value) : value;
            }
        }
        if (layout_.alpha < 0) continue;
        const uint8_t alpha = EightBit(sample(x, layout_.alpha), bits);
        out[channels - 1] = alpha;
        if (layout_.associated) {
            for (int c = 0; c < channels - 1; ++c) {
                out[c] = alpha == 0 ? 0 : static_cast<uint8_t>(std::min(255, (out[c] * 255 + alpha / 2) / alpha));
            }
        }
    }
}

bool TiffDecoder::ReadRow(uint8_t* row, Message& error) {
    const uint32_t y = static_cast<uint32_t>(next_);
    const uint32_t bandRows = BandRows();
    const uint32_t first = y / bandRows * bandRows;
    if (bandFirst_ != first || (!layout_.tiled && !layout_.separate)) {
        if (!LoadBand(first, error)) return false;
    }
    if (!CheckWarnings(error)) return false;
    Convert(row, y - first);
    ++next_;
    return true;
}

// The TIFF's fields: what it holds and how, checked against what is read.
bool ReadLayout(TIFF* tiff, const DecodeLimits& limits, TiffLayout& layout, ImageHeader& header,
                std::vector<Message>& notices, Message& error) {
    uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height)) {
        error = Msg("tiff-no-size");
        return false;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric)) {
        // Without the tag: grey for one or two samples, RGB for more (as
        // libtiff's own RGBA reader guesses).
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    layout.separate = planar == PLANARCONFIG_SEPARATE && layout.samples > 1;
    layout.tiled = TIFFIsTiled(tiff) != 0;

    const std::string width = std::to_string(layout.width);
    const std::string height = std::to_string(layout.height);
    if (layout.width == 0 || layout.height == 0 || layout.width > INT32_MAX || layout.height > INT32_MAX) {
        error = Msg("tiff-size-unreadable", {{"width", width}, {"height", height}});
        return false;
    }
    if (layout.width > static_cast<uint32_t>(limits.maxWidth)) {
        error = Msg("tiff-width-limit", {{"width", width}, {"limit", std::to_string(limits.maxWidth)}});
        return false;
    }
    if (uint64_t{layout.width} * layout.height > limits.maxPixels) {
        error = Msg("tiff-pixel-limit",
                    {{"width", width}, {"height", height}, {"limit", std::to_string(limits.maxPixels)}});
        return false;
    }
    if (format == SAMPLEFORMAT_IEEEFP) {
        error = Msg("tiff-float");
        return false;
    }
    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) {
        error = Msg("tiff-signed");
        return false;
    }
    if (layout.bits != 1 && layout.bits != 2 && layout.bits != 4 && layout.bits != 8 && layout.bits != 16) {
        error = Msg("tiff-bit-depth", {{"bits", std::to_string(layout.bits)}});
        return false;
    }
    switch (layout.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE: layout.colours = 1; break;
        case PHOTOMETRIC_PALETTE: {
            layout.colours = 1;
            if (layout.bits == 16 ||
                !TIFFGetField(tiff, TIFFTAG_COLORMAP, &layout.map[0], &layout.map[1], &layout.map[2])) {
                error = Msg(layout.bits == 16 ? "tiff-palette-16-bit" : "tiff-palette-no-map");
                return false;
            }
            break;
        }
        case PHOTOMETRIC_YCBCR:
            if (compression != COMPRESSION_JPEG) {
                error = Msg("tiff-ycbcr-not-jpeg");
                return false;
            }
            // libjpeg turns it into RGB, upsampled.
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            layout.jpegToRgb = true;
            layout.photometric = PHOTOMETRIC_RGB;
            layout.colours = 3;
            break;
        case PHOTOMETRIC_RGB: layout.colours = 3; break;
        default:
            error = Msg("tiff-pixels-unsupported", {Nested("pixels", PhotometricName(layout.photometric))});
            return false;
    }
    if ((layout.colours == 3 && layout.bits < 8) || layout.samples < layout.colours) {
        error = Msg("tiff-samples-unsupported", {{"samples", std::to_string(layout.samples)},
                                                 {"bits", std::to_string(layout.bits)},
                                                 Nested("pixels", PhotometricName(layout.photometric))});
        return false;
    }
    if (layout.photometric == PHOTOMETRIC_PALETTE && layout.samples > 1) {
        error = Msg("tiff-palette-extra-samples");
        return false;
    }
    if (!TIFFIsCODECConfigured(compression)) {
        error = Msg("tiff-compression", {{"compression", std::to_string(compression)}});
        return false;
    }
    if (layout.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.tileHeight);
        if (layout.tileWidth == 0 || layout.tileHeight == 0) {
            error = Msg("tiff-tiles-no-size");
            return false;
        }
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &layout.rowsPerStrip);
        layout.rowsPerStrip = std::max<uint32_t>(1, std::min(layout.rowsPerStrip, layout.height));
    }

    // The extra samples: the first is alpha (associated or not; one its
    // writer left unspecified is taken as straight alpha); the others are
    // dropped.
    const int extras = layout.samples - layout.colours;
    if (extras > 0) {
        uint16_t count = 0;
        const uint16_t* kinds = nullptr;
        TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds);
        layout.alpha = layout.colours;
        layout.associated = count > 0 && kinds[0] == EXTRASAMPLE_ASSOCALPHA;
        if (extras > 1) notices.push_back(Msg("tiff-extra-samples-dropped", {{"count", std::to_string(extras - 1)}}));
    }
    if (layout.bits == 16) notices.push_back(Msg("codec-reduced-16-bit"));

    header.width = static_cast<int32_t>(layout.width);
    header.height = static_cast<int32_t>(layout.height);
    header.channels = (layout.photometric == PHOTOMETRIC_PALETTE ? 3 : layout.colours) + (layout.alpha >= 0 ? 1 : 0);
    header.sourceBits = layout.bits;
    return true;
}

// The metadata of the first directory: ICC profile, XMP, resolution (EXIF: tiff_exif.h; IPTC: ReadIptc).
void ReadMetadata(TIFF* tiff, ImageMetadata& meta) {
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &data) && data != nullptr && count > 0) {
        meta.icc.assign(data, data + count);
    }
    if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &count, &data) && data != nullptr && count > 0) {
        meta.xmp.assign(reinterpret_cast<const char*>(data), count);
        while (!meta.xmp.empty() && meta.xmp.back() == '\0') meta.xmp.pop_back();
    }
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) && x > 0 &&
        y > 0 && x < 4e9f && y < 4e9f) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        meta.density.unit = unit == RESUNIT_CENTIMETER ? DensityUnit::PerCentimetre
                            : unit == RESUNIT_NONE     ? DensityUnit::Aspect
                                                       : DensityUnit::PerInch;
        meta.density.x = static_cast<uint32_t>(x + 0.5f);
        meta.density.y = static_cast<uint32_t>(y + 0.5f);
    }
}

// IPTC, as a JPEG's Photoshop segments carry it (jpeg_markers.h): the
// Photoshop image resources of tag 34377, which hold it among others, or
// else the bare IPTC record of tag 33723, put in the resource 0x0404 that
// holds IPTC.
void ReadIptc(TIFF* tiff, ImageMetadata& meta) {
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOSHOP, &count, &data) && data != nullptr && count >= 4 &&
        std::memcmp(data, "8BIM", 4) == 0) {
        AddPhotoshopSegments(std::vector<uint8_t>(data, data + count), meta);
        return;
    }
    // libtiff hands tag 33723 out as bytes, whatever type its writer gave it.
    if (!TIFFGetField(tiff, TIFFTAG_RICHTIFFIPTC, &count, &data) || data == nullptr) return;
    if (count < 4 || count > UINT32_MAX - 16 || data[0] != 0x1C) return;
    const uint32_t bytes = count;
    std::vector<uint8_t> resource = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0,
                                     static_cast<uint8_t>(bytes >> 24), static_cast<uint8_t>(bytes >> 16),
                                     static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes)};
    resource.insert(resource.end(), data, data + bytes);
    if (bytes % 2 != 0) resource.push_back(0);
    AddPhotoshopSegments(resource, meta);
}

}  // namespace

OpenedDecoder OpenTiffDecoder(std::FILE* file, const DecodeLimits& limits) {
    OpenedDecoder opened;
    auto messages = std::make_unique<TiffMessages>();
    TIFF* tiff = OpenTiff(file, "r", messages.get());
    if (tiff == nullptr) {
        opened.error = TiffFailure(*messages, "tiff-bad", "tiff-unreadable");
        return opened;
    }
    TiffLayout layout;
    if (!ReadLayout(tiff, limits, layout, opened.header, opened.notices, opened.error)) {
        TIFFClose(tiff);
        return opened;
    }
    ReadMetadata(tiff, opened.header.meta);
    opened.header.meta.exif = ReadTiffExif(tiff, file);
    ReadIptc(tiff, opened.header.meta);
    if (!TIFFLastDirectory(tiff)) {
        opened.notices.push_back(Msg("tiff-multi-page"));
    }
    // What libtiff said of the fields (unknown tags and such) is not about
    // the pixels: a row's failure names only what that row met.
    messages->error.clear();
    messages->warnings.clear();
    auto decoder = std::make_unique<TiffDecoder>(file, tiff, std::move(messages), layout, limits.failOn);
    if (decoder->Prepare(opened.error)) opened.decoder = std::move(decoder);
    return opened;
}
