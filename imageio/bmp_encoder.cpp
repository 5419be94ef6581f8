// The BMP encoder: grey as 8 bits with a grey palette, RGB as 24 bits, grey
// or RGB with alpha as 32 bits with a V5 header and BI_BITFIELDS masks. An
// ICC profile asks for the V5 header too, and is embedded after the pixels.
//
// Rows are stored bottom-up (what every reader takes; top-down files are
// refused by some): the file's size is known from the header, so each row
// arriving from the top is written at its own place, offset + (height - 1 -
// y) * stride, by seeking. The output must therefore be a seekable file.
#include <cerrno>
#include <cstring>
#include <memory>

#include "os/file_position.h"
#include "imageio/bmp_format.h"
#include "imageio/codec_internals.h"
#include "imageio/jpeg_markers.h"
#include "os/file_access.h"

namespace {

constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFu;  // bfSize is 32 bits
constexpr uint32_t kPaletteBytes = 256 * 4;

std::string SystemReason() { return StreamErrorReason(errno); }

bool WriteAt(std::FILE* file, uint64_t offset, const uint8_t* bytes, size_t count,
             Message& error) {
    ClearStreamError();
    if (!SeekFile(file, offset)) {
        error = Msg("bmp-seek-failed", {{"why", SystemReason()}});
        return false;
    }
    ClearStreamError();
    if (std::fwrite(bytes, 1, count, file) != count) {
        error = Msg("bmp-unwritable", {{"why", SystemReason()}});
        return false;
    }
    return true;
}

// Pixels per metre from a stated density, 0 where BMP cannot say it.
uint32_t PerMetre(DensityUnit unit, uint32_t value) {
    uint64_t metre = 0;
    switch (unit) {
        case DensityUnit::PerMetre: metre = value; break;
        case DensityUnit::PerCentimetre: metre = uint64_t{value} * 100; break;
        case DensityUnit::PerInch: metre = (uint64_t{value} * 10000 + 127) / 254; break;
        case DensityUnit::Aspect: metre = 0; break;
    }
    return static_cast<uint32_t>(metre > INT32_MAX ? INT32_MAX : metre);
}

// "EXIF, XMP, text, IPTC and gamma dropped: BMP cannot hold them": all
// that BMP drops, in one notice. BMP V5's calibrated colour space (end
// points and gamma) could carry gAMA and cHRM, but it excludes the
// embedded profile, readers ignore it, and this decoder does not read it
// back: they are dropped.
Message DroppedNotice(const ImageMetadata& meta) {
    std::vector<Message> names;
    if (!meta.exif.empty()) names.push_back(Msg("name-exif"));
    if (!meta.xmp.empty()) names.push_back(Msg("name-xmp"));
    if (!meta.text.empty()) names.push_back(Msg("name-text"));
    AddJpegPartNames(meta, true, names);
    AddColourChunkNames(meta, names);
    return CannotHold(names, "BMP");
}

class BmpEncoder final : public RowEncoder {
public:
    BmpEncoder(std::FILE* file, const ImageHeader& header, uint64_t pixelOffset, uint64_t stride)
        : file_(file), width_(header.width), height_(header.height), channels_(header.channels),
          pixelOffset_(pixelOffset), stride_(stride), icc_(header.meta.icc),
          row_(static_cast<size_t>(stride), 0) {}

    bool WriteRow(const uint8_t* row, Message& error) override {
        Pack(row);
        const uint64_t offset =
            pixelOffset_ + static_cast<uint64_t>(height_ - 1 - next_) * stride_;
        if (!WriteAt(file_, offset, row_.data(), row_.size(), error)) return false;
        ++next_;
        return true;
    }

    bool Finish(Message& error) override {
        const uint64_t iccOffset = pixelOffset_ + stride_ * static_cast<uint64_t>(height_);
        if (!icc_.empty() && !WriteAt(file_, iccOffset, icc_.data(), icc_.size(), error)) {
            return false;
        }
        ClearStreamError();
        if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
            error = Msg("bmp-unwritable", {{"why", SystemReason()}});
            return false;
        }
        return true;
    }

private:
    // One row in stored order: B G R (A); grey is its palette index.
    void Pack(const uint8_t* row) {
        uint8_t* out = row_.data();
        const size_t width = static_cast<size_t>(width_);
        switch (channels_) {
            case 1: std::memcpy(out, row, width); break;
            case 2:
                for (size_t x = 0; x < width; ++x) {
                    out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = row[2 * x];
                    out[4 * x + 3] = row[2 * x + 1];
                }
                break;
            case 3:
                for (size_t x = 0; x < width; ++x) {
                    out[3 * x] = row[3 * x + 2];
                    out[3 * x + 1] = row[3 * x + 1];
                    out[3 * x + 2] = row[3 * x];
                }
                break;
            default:
                for (size_t x = 0; x < width; ++x) {
                    out[4 * x] = row[4 * x + 2];
                    out[4 * x + 1] = row[4 * x + 1];
                    out[4 * x + 2] = row[4 * x];
                    out[4 * x + 3] = row[4 * x + 3];
                }
                break;
        }
    }

    std::FILE* file_;
    int32_t width_;
    int32_t height_;
    int channels_;
    uint64_t pixelOffset_;
    uint64_t stride_;
    std::vector<uint8_t> icc_;
    std::vector<uint8_t> row_;  // padding bytes stay 0
    int32_t next_ = 0;
};

}  // namespace

OpenedEncoder OpenBmpEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions&) {
    OpenedEncoder opened;
    std::vector<Message>& notices = opened.notices;
    const ImageMetadata& meta = header.meta;
    const bool alpha = header.channels == 2 || header.channels == 4;
    const bool v5 = alpha || !meta.icc.empty();
    const uint32_t bitCount = header.channels == 1 ? 8 : alpha ? 32 : 24;
    const uint32_t infoSize = v5 ? kBmpV5HeaderSize : kBmpInfoHeaderSize;
    const uint32_t paletteBytes = header.channels == 1 ? kPaletteBytes : 0;
    const uint64_t pixelOffset = kBmpFileHeaderSize + infoSize + paletteBytes;
    const uint64_t stride = BmpRowStride(static_cast<uint64_t>(header.width), bitCount);
    const uint64_t pixelBytes = stride * static_cast<uint64_t>(header.height);
    const uint64_t fileBytes = pixelOffset + pixelBytes + meta.icc.size();
    if (fileBytes > kMaxFileBytes) {
        opened.error = Msg("bmp-too-large", {{"width", std::to_string(header.width)},
                                             {"height", std::to_string(header.height)}});
        return opened;
    }

    std::vector<uint8_t> head(static_cast<size_t>(pixelOffset), 0);
    uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    BmpPut32(p + 2, static_cast<uint32_t>(fileBytes));
    BmpPut32(p + 10, static_cast<uint32_t>(pixelOffset));
    uint8_t* info = p + kBmpFileHeaderSize;
    BmpPut32(info, infoSize);
    BmpPut32(info + kBmpAtWidth, static_cast<uint32_t>(header.width));
    BmpPut32(info + kBmpAtHeight, static_cast<uint32_t>(header.height));  // bottom-up
    BmpPut16(info + kBmpAtPlanes, 1);
    BmpPut16(info + kBmpAtBitCount, bitCount);
    BmpPut32(info + kBmpAtCompression, alpha ? kBmpBitfields : kBmpRgb);
    BmpPut32(info + kBmpAtSizeImage, static_cast<uint32_t>(pixelBytes));
    const Density& density = meta.density;
    if (density.x > 0 && density.y > 0) {
        BmpPut32(info + kBmpAtXPelsPerMeter, PerMetre(density.unit, density.x));
        BmpPut32(info + kBmpAtYPelsPerMeter, PerMetre(density.unit, density.y));
        if (density.unit == DensityUnit::Aspect && density.x != density.y) {
            notices.push_back(Msg("bmp-aspect-dropped"));
        }
    }
    if (header.channels == 1) {
        BmpPut32(info + kBmpAtClrUsed, 256);
        uint8_t* palette = info + infoSize;
        for (uint32_t i = 0; i < 256; ++i) {
            palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
        }
    }
    if (v5) {
        if (alpha) {
            BmpPut32(info + kBmpAtMasks, 0x00FF0000);
            BmpPut32(info + kBmpAtMasks + 4, 0x0000FF00);
            BmpPut32(info + kBmpAtMasks + 8, 0x000000FF);
            BmpPut32(info + kBmpAtMasks + 12, 0xFF000000);
        }
        BmpPut32(info + kBmpAtCsType, meta.icc.empty() ? kBmpSrgb : kBmpProfileEmbedded);
        BmpPut32(info + kBmpAtIntent, kBmpIntentImages);
        if (!meta.icc.empty()) {
            BmpPut32(info + kBmpAtProfileData,
                     static_cast<uint32_t>(pixelOffset + pixelBytes - kBmpFileHeaderSize));
            BmpPut32(info + kBmpAtProfileSize, static_cast<uint32_t>(meta.icc.size()));
        }
    }
    const Message dropped = DroppedNotice(meta);
    if (!dropped.empty()) notices.push_back(dropped);

    if (!WriteAt(file, 0, head.data(), head.size(), opened.error)) return opened;
    opened.encoder = std::make_unique<BmpEncoder>(file, header, pixelOffset, stride);
    return opened;
}
