// The BMP decoder: rows top to bottom from every stored form the header
// reader accepts. An uncompressed row is read on its own from its computed
// offset (a bottom-up file is read backwards, one seek and one read a row);
// RLE data is checked whole at open and then decoded a band of rows at a
// time (bmp_rle.h). Nothing is held but one stored row or one band.
//
// Choices where files disagree:
// - 32-bit pixels with an alpha mask whose alpha is 0 everywhere are read as
//   opaque RGB (writers that do not know alpha leave it 0); finding that out
//   reads the pixel data once at open, stopping at the first non-zero alpha.
// - BI_RGB pixels have no alpha, whatever masks a V4/V5 header carries.
// - RLE pixels the data never writes (skipped by a delta or an early end)
//   are black; RLE images have no alpha channel.
// - A palette index outside the palette is an error, not a colour.
#include <algorithm>
#include <memory>

#include "os/file_position.h"
#include "imageio/bmp_format.h"
#include "imageio/bmp_header.h"
#include "imageio/bmp_rle.h"
#include "imageio/codec_internals.h"

namespace {

constexpr size_t kBandBytes = 4u << 20;  // decoded RLE rows held at once, at most (or one row)
constexpr uint32_t kMaxTableBits = 12;   // masks this narrow scale through a table

// A masked sample of `bits` bits as 8 bits: value * 255 / max, rounded.
uint8_t ScaleSample(uint32_t value, uint32_t bits) {
    if (bits == 0) return 0;
    const uint64_t max = (uint64_t{1} << bits) - 1;
    return static_cast<uint8_t>((uint64_t{value} * 255 + max / 2) / max);
}

class BmpDecoder final : public RowDecoder {
public:
    BmpDecoder(std::FILE* file, const BmpLayout& layout) : file_(file), layout_(layout) {}

    // After the header: the alpha check, or the RLE walk. False with `error`.
    bool Prepare(ImageHeader& header, std::vector<Message>& notices, Message& error);

    bool ReadRow(uint8_t* row, Message& error) override;

    bool Restart(Message&) override {
        next_ = 0;
        band_ = -1;
        return true;
    }

private:
    bool IsRle() const {
        return layout_.pixels == BmpPixels::Rle8 || layout_.pixels == BmpPixels::Rle4;
    }
    uint64_t StoredRowBytes() const {
        return (static_cast<uint64_t>(layout_.width) * layout_.bitCount + 7) / 8;
    }
    uint64_t StoredRowOffset(int64_t y) const {
        const int64_t stored = layout_.bottomUp ? layout_.height - 1 - y : y;
        return layout_.pixelOffset + static_cast<uint64_t>(stored) * layout_.stride;
    }
    uint32_t PixelValue(const uint8_t* raw, int64_t x) const {
        return layout_.bitCount == 16 ? BmpGet16(raw + 2 * x) : BmpGet32(raw + 4 * x);
    }
    bool AlphaAllZero();
    bool WalkRle(Message& error);
    bool DecodeBand(int64_t band, Message& error);
    bool ConvertRow(const uint8_t* raw, uint8_t* row, Message& error) const;
    Message Truncated() const { return Msg("bmp-truncated", {{"row", std::to_string(next_)}}); }

    std::FILE* file_;
    BmpLayout layout_;
    int32_t next_ = 0;               // the next row to hand out, from the top
    std::vector<uint8_t> raw_;       // one stored row (uncompressed)
    std::vector<uint8_t> tables_[4]; // masked samples to 8 bits, for narrow masks

    int64_t bandRows_ = 1;           // RLE: rows of a band
    int64_t band_ = -1;              // the band in bandPixels_, -1: none
    std::vector<uint8_t> bandPixels_;
    std::vector<BmpRleCheckpoint> checkpoints_;
    BmpByteReader reader_;
};

bool BmpDecoder::Prepare(ImageHeader& header, std::vector<Message>& notices,
                         Message& error) {
    if (IsRle()) return WalkRle(error);
    raw_.assign(static_cast<size_t>(StoredRowBytes()), 0);
    if (layout_.pixels != BmpPixels::Masked) return true;
    for (int c = 0; c < 4; ++c) {
        const uint32_t bits = layout_.masks[c].bits;
        if (bits == 0 || bits == 8 || bits > kMaxTableBits) continue;
        tables_[c].resize(size_t{1} << bits);
        for (uint32_t v = 0; v < tables_[c].size(); ++v) tables_[c][v] = ScaleSample(v, bits);
    }
    if (layout_.channels == 4 && AlphaAllZero()) {
        layout_.channels = 3;
        header.channels = 3;
        notices.push_back(Msg("bmp-alpha-all-zero"));
    }
    return true;
}

bool BmpDecoder::AlphaAllZero() {
    const uint32_t alpha = layout_.masks[3].mask;
    for (int64_t y = 0; y < layout_.height; ++y) {
        if (!SeekFile(file_, StoredRowOffset(y)) ||
            std::fread(raw_.data(), 1, raw_.size(), file_) != raw_.size()) {
            return false;  // the row reader reports it
        }
        for (int64_t x = 0; x < layout_.width; ++x) {
            if ((PixelValue(raw_.data(), x) & alpha) != 0) return false;
        }
    }
    return true;
}

bool BmpDecoder::WalkRle(Message& error) {
    const size_t rowBytes = static_cast<size_t>(layout_.width) * static_cast<size_t>(layout_.channels);
    bandRows_ = std::max<int64_t>(1, std::min<int64_t>(layout_.height, kBandBytes / rowBytes));
    BmpRleState state;
    state.offset = layout_.pixelOffset;
    if (!reader_.Start(file_, layout_.pixelOffset, layout_.fileLength)) {
        error = Msg("bmp-pixels-unreadable");
        return false;
    }
    const BmpRleResult result =
        WalkBmpRle(reader_, layout_, state, INT64_MAX, BmpRleTarget{}, bandRows_, &checkpoints_, error);
    if (result == BmpRleResult::Truncated) {
        error = Msg("bmp-rle-truncated", {{"row", std::to_string(state.y)}, {"height", std::to_string(layout_.height)}});
    }
    if (result != BmpRleResult::Done) return false;
    bandPixels_.assign(static_cast<size_t>(bandRows_) * rowBytes, 0);
    return true;
}

bool BmpDecoder::DecodeBand(int64_t band, Message& error) {
    std::fill(bandPixels_.begin(), bandPixels_.end(), uint8_t{0});
    band_ = -1;
    const auto found = std::lower_bound(
        checkpoints_.begin(), checkpoints_.end(), band,
        [](const BmpRleCheckpoint& checkpoint, int64_t b) { return checkpoint.band < b; });
    if (found != checkpoints_.end() && found->band == band) {
        BmpRleTarget target;
        target.rows = bandPixels_.data();
        target.firstRow = band * bandRows_;
        target.rowCount = bandRows_;
        target.rowBytes = static_cast<size_t>(layout_.width) * static_cast<size_t>(layout_.channels);
        BmpRleState state = found->state;
        if (!reader_.Start(file_, state.offset, layout_.fileLength)) {
            error = Truncated();
            return false;
        }
        const BmpRleResult result = WalkBmpRle(reader_, layout_, state, (band + 1) * bandRows_,
                                               target, bandRows_, nullptr, error);
        if (result == BmpRleResult::Truncated) error = Truncated();
        if (result != BmpRleResult::Done) return false;
    }
    // No checkpoint in the band: the data skipped it or ended below it.
    band_ = band;
    return true;
}

bool BmpDecoder::ConvertRow(const uint8_t* raw, uint8_t* row, Message& error) const {
    const int64_t width = layout_.width;
    switch (layout_.pixels) {
        case BmpPixels::Palette: {
            const uint32_t bits = layout_.bitCount;
            const uint32_t perByte = 8 / bits;
            const uint32_t lowMask = (1u << bits) - 1;
            for (int64_t x = 0; x < width; ++x) {
                const uint32_t shift = 8 - bits * (1 + static_cast<uint32_t>(x % perByte));
                const uint32_t index = (raw[x / perByte] >> shift) & lowMask;
                if (index >= layout_.paletteCount) {
                    error = Msg("bmp-palette-index", {{"row", std::to_string(next_)}, {"index", std::to_string(index)},
                                                      {"colours", std::to_string(layout_.paletteCount)}});
                    return false;
                }
                const uint8_t* colour = layout_.palette[index];
                if (layout_.channels == 1) {
                    row[x] = colour[0];
                } else {
                    row[3 * x] = colour[0];
                    row[3 * x + 1] = colour[1];
                    row[3 * x + 2] = colour[2];
                }
            }
            return true;
        }
        case BmpPixels::Bgr24:
            for (int64_t x = 0; x < width; ++x) {
                row[3 * x] = raw[3 * x + 2];
                row[3 * x + 1] = raw[3 * x + 1];
                row[3 * x + 2] = raw[3 * x];
            }
            return true;
        case BmpPixels::Masked: {
            const int channels = layout_.channels;
            for (int64_t x = 0; x < width; ++x) {
                const uint32_t value = PixelValue(raw, x);
                for (int c = 0; c < channels; ++c) {
                    const BmpMask& mask = layout_.masks[c];
                    const uint32_t sample = (value & mask.mask) >> mask.shift;
                    row[channels * x + c] = mask.bits == 8 ? static_cast<uint8_t>(sample)
                                            : !tables_[c].empty() ? tables_[c][sample]
                                                                  : ScaleSample(sample, mask.bits);
                }
            }
            return true;
        }
        case BmpPixels::Rle8:
        case BmpPixels::Rle4: break;
    }
    error = Msg("bmp-row-form");
    return false;
}

bool BmpDecoder::ReadRow(uint8_t* row, Message& error) {
    const size_t rowBytes = static_cast<size_t>(layout_.width) * static_cast<size_t>(layout_.channels);
    if (IsRle()) {
        const int64_t stored = layout_.height - 1 - next_;
        const int64_t band = stored / bandRows_;
        if (band != band_ && !DecodeBand(band, error)) return false;
        std::copy_n(bandPixels_.data() + static_cast<size_t>(stored - band * bandRows_) * rowBytes,
                    rowBytes, row);
    } else {
        if (!SeekFile(file_, StoredRowOffset(next_)) ||
            std::fread(raw_.data(), 1, raw_.size(), file_) != raw_.size()) {
            error = Truncated();
            return false;
        }
        if (!ConvertRow(raw_.data(), row, error)) return false;
    }
    ++next_;
    return true;
}

}  // namespace

OpenedDecoder OpenBmpDecoder(std::FILE* file, const DecodeLimits& limits) {
    OpenedDecoder opened;
    BmpLayout layout;
    if (!ReadBmpHeader(file, limits, layout, opened.header, opened.notices, opened.error)) return opened;
    auto decoder = std::make_unique<BmpDecoder>(file, layout);
    if (decoder->Prepare(opened.header, opened.notices, opened.error)) opened.decoder = std::move(decoder);
    return opened;
}
