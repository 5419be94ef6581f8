// The TIFF encoder: 8-bit grey, grey + alpha, RGB or RGBA (straight alpha,
// marked unassociated), contiguous samples in strips of about 64 KiB of
// rows, Deflate with the horizontal predictor unless --compression 0 asks
// for none; the input's resolution, ICC profile, XMP, IPTC (Photoshop's
// image resources, tag 34377) and EXIF (as EXIF and GPS directories of
// their own, tiff_exif.h). libtiff writes a strip as soon as its
// rows are in, so one strip is held; the directory goes at the end.
// The output must be a seekable file (libtiff writes the header first and
// comes back to it).
#include <algorithm>
#include <cerrno>
#include <memory>

#include "imageio/codec_internals.h"
#include "imageio/jpeg_markers.h"
#include "os/file_position.h"
#include "imageio/tiff_exif.h"
#include "imageio/tiff_support.h"
#include "os/file_access.h"

namespace {

constexpr uint64_t kStripBytes = 64u << 10;  // rows a strip, by their bytes
constexpr int kFastDeflateLevel = 3;         // --compression's default, as fast as PNG's

// Grey, grey + alpha, RGB, RGBA: what the rows carry.
class TiffEncoder final : public RowEncoder {
public:
    TiffEncoder(std::FILE* file, TIFF* tiff, std::unique_ptr<TiffMessages> messages, std::vector<uint8_t> exif)
        : file_(file), tiff_(tiff), messages_(std::move(messages)), exif_(std::move(exif)) {}
    ~TiffEncoder() override {
        if (tiff_ != nullptr) TIFFCleanup(tiff_);
    }

    bool WriteRow(const uint8_t* row, Message& error) override {
        ClearStreamError();
        // libtiff's predictor works in the buffer it is given: a copy of the row.
        row_.assign(row, row + static_cast<ptrdiff_t>(TIFFScanlineSize64(tiff_)));
        if (TIFFWriteScanline(tiff_, row_.data(), next_, 0) < 0) return Failed(error);
        ++next_;
        return true;
    }

    bool Finish(Message& error) override {
        ClearStreamError();
        if (!exif_.empty() && !WriteExif(error)) return false;
        if (!TIFFWriteDirectory(tiff_)) return Failed(error);
        TIFFCleanup(tiff_);
        tiff_ = nullptr;
        if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
            error = Msg("tiff-write-failed", {{"system_text", StreamErrorReason(errno)}});
            return false;
        }
        return true;
    }

private:
    // The file's write failing (the system's reason), else what libtiff said.
    bool Failed(Message& error) {
        const int reason = errno;
        if (std::ferror(file_) != 0) {
            error = Msg("tiff-write-failed", {{"system_text", StreamErrorReason(reason)}});
        } else {
            error = TiffFailure(*messages_, "tiff-library-write-failed", "tiff-library-refused");
        }
        return false;
    }

    // The EXIF and GPS directories, after the strips: their offsets are
    // known only once those are written, and the main directory, written
    // after them, points there.
    bool WriteExif(Message& error) {
        if (!TIFFFlushData(tiff_)) return Failed(error);
        for (const uint32_t tag : {TIFFTAG_EXIFIFD, TIFFTAG_GPSIFD}) {
            uint64_t end = 0;
            if (!FileLength(file_, end)) return Failed(error);
            end += end & 1;  // directories start on a word boundary
            const std::vector<uint8_t> bytes = WriteExifIfd(exif_, static_cast<uint16_t>(tag), end);
            if (bytes.empty()) continue;  // none of that kind
            if (!Append(end, bytes)) return Failed(error);
            TIFFSetField(tiff_, tag, end);
        }
        return true;
    }
    // Appends `bytes` at `offset`, the file's end or one byte past it.
    bool Append(uint64_t offset, const std::vector<uint8_t>& bytes) {
        static const uint8_t kZero = 0;
        uint64_t length = 0;
        if (!FileLength(file_, length)) return false;
        if (length < offset && std::fwrite(&kZero, 1, 1, file_) != 1) return false;
        return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    }

    std::FILE* file_;
    TIFF* tiff_;
    std::unique_ptr<TiffMessages> messages_;
    std::vector<uint8_t> exif_;
    std::vector<uint8_t> row_;
    uint32_t next_ = 0;
};

// "text, APP12 (Ducky) and gamma dropped: TIFF cannot hold them": all that
// TIFF drops, in one notice (IPTC it keeps).
void DroppedNotices(const ImageMetadata& meta, std::vector<Message>& notices) {
    std::vector<Message> names;
    if (!meta.text.empty()) names.push_back(Msg("name-text"));
    AddJpegPartNames(meta, false, names);
    AddColourChunkNames(meta, names);
    const Message dropped = CannotHold(names, "TIFF");
    if (!dropped.empty()) notices.push_back(dropped);
}

}  // namespace

OpenedEncoder OpenTiffEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options) {
    OpenedEncoder opened;
    const int64_t at = FilePosition(file);
    if (at < 0 || !SeekFile(file, static_cast<uint64_t>(at))) {
        opened.error = Msg("tiff-pipe");
        return opened;
    }
    auto messages = std::make_unique<TiffMessages>();
    const uint64_t rowBytes = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.channels);
    const uint64_t pixels = rowBytes * static_cast<uint64_t>(header.height);
    // Classic TIFF's offsets are 32 bits: BigTIFF past 4 GiB of pixels and room.
    // Little-endian whatever the machine, so the bytes are the same everywhere.
    const bool big = pixels > (3ull << 30);
    const char* mode = big ? "wl8" : "wl";
    TIFF* tiff = OpenTiff(file, mode, messages.get());
    if (tiff == nullptr) {
        opened.error = TiffFailure(*messages, "tiff-library-write-failed", "tiff-library-refused");
        return opened;
    }
    const bool alpha = header.channels == 2 || header.channels == 4;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(header.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(header.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(header.channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, header.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (alpha) {
        const uint16_t kinds[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    const uint32_t rowsPerStrip =
        static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(kStripBytes / rowBytes, header.height)));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (options.pngCompression == 0) {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    } else {
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, options.pngCompression < 0 ? kFastDeflateLevel : options.pngCompression);
    }

    const ImageMetadata& meta = header.meta;
    const Density& density = meta.density;
    if (density.x > 0 && density.y > 0) {
        const bool metric = density.unit == DensityUnit::PerCentimetre || density.unit == DensityUnit::PerMetre;
        const float scale = density.unit == DensityUnit::PerMetre ? 0.01f : 1.0f;
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                     density.unit == DensityUnit::Aspect ? RESUNIT_NONE : metric ? RESUNIT_CENTIMETER : RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(density.x) * scale);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(density.y) * scale);
    }
    if (!meta.icc.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(meta.icc.size()), meta.icc.data());
    }
    if (!meta.xmp.empty()) {
        TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<uint32_t>(meta.xmp.size()), meta.xmp.data());
    }
    // IPTC among Photoshop's image resources, as a JPEG's APP13 holds them.
    const std::vector<uint8_t> photoshop = PhotoshopResources(meta);
    if (!photoshop.empty()) {
        TIFFSetField(tiff, TIFFTAG_PHOTOSHOP, static_cast<uint32_t>(photoshop.size()), photoshop.data());
    }
    std::vector<uint8_t> exif = meta.exif;
    if (!exif.empty() && big) {
        opened.notices.push_back(Msg("tiff-exif-bigtiff"));
        exif.clear();
    }
    if (!exif.empty()) SetExifMainTags(tiff, exif);
    DroppedNotices(meta, opened.notices);
    opened.encoder = std::make_unique<TiffEncoder>(file, tiff, std::move(messages), std::move(exif));
    return opened;
}
