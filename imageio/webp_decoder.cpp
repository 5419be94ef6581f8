// The WebP decoder: a still WebP, lossy or lossless, with or without alpha,
// over libwebp's incremental decoder. At open the RIFF chunks are walked
// (seeking past the image data) for the canvas, the ICC profile, EXIF and
// XMP; an animation is refused. The rows then come as the file is fed to
// libwebp in pieces, as far as the row asked for: the compressed file is
// never held whole, but the decoded picture is (libwebp's incremental
// decoder writes into one buffer of the whole image, of width * height *
// 3 or 4 bytes; WebP's 16383 x 16383 at most makes that 1 GiB at worst).
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imageio/codec_internals.h"
#include "os/file_position.h"

namespace {

constexpr size_t kFeedBytes = 64u << 10;          // file bytes handed to libwebp at a time
constexpr uint32_t kMaxMetadataBytes = 64u << 20;  // an ICC, EXIF or XMP chunk larger is dropped

uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// What the RIFF chunks say, walked without reading the image data.
struct WebpChunks {
    bool animated = false;
    std::vector<Message> notices;
};

// Reads the payload of `size` bytes at the file's position into `out`;
// false when the file ends first.
bool ReadPayload(std::FILE* file, uint32_t size, std::vector<uint8_t>& out) {
    out.resize(size);
    return size == 0 || std::fread(out.data(), 1, size, file) == size;
}

bool WalkChunks(std::FILE* file, uint64_t fileLength, ImageMetadata& meta, WebpChunks& chunks, Message& error) {
    uint8_t head[12];
    if (!SeekFile(file, 0) || std::fread(head, 1, 12, file) != 12) {
        error = Msg("webp-truncated-header");
        return false;
    }
    const uint64_t riffEnd = std::min<uint64_t>(fileLength, uint64_t{Get32(head + 4)} + 8);
    uint64_t at = 12;
    while (at + 8 <= riffEnd) {
        uint8_t chunk[8];
        if (!SeekFile(file, at) || std::fread(chunk, 1, 8, file) != 8) break;
        const uint32_t size = Get32(chunk + 4);
        const std::string type(reinterpret_cast<const char*>(chunk), 4);
        const bool fits = at + 8 + size <= riffEnd;
        if (type == "ANIM" || type == "ANMF") chunks.animated = true;
        const bool wanted = type == "ICCP" || type == "EXIF" || type == "XMP ";
        if (wanted && (!fits || size > kMaxMetadataBytes)) {
            chunks.notices.push_back(Msg(fits ? "webp-chunk-too-large" : "webp-chunk-past-end",
                                         {{"chunk", type.substr(0, type.find(' '))}}));
        } else if (wanted) {
            std::vector<uint8_t> payload;
            if (!ReadPayload(file, size, payload)) break;
            if (type == "ICCP" && meta.icc.empty()) {
                meta.icc = std::move(payload);
            } else if (type == "XMP " && meta.xmp.empty()) {
                meta.xmp.assign(payload.begin(), payload.end());
            } else if (type == "EXIF" && meta.exif.empty()) {
                // Some writers put JPEG's "Exif\0\0" in front of the TIFF structure.
                if (payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0) {
                    payload.erase(payload.begin(), payload.begin() + 6);
                }
                if (IsTiffHeader(payload.data(), payload.size())) {
                    meta.exif = std::move(payload);
                } else {
                    chunks.notices.push_back(Msg("codec-exif-no-tiff-header"));
                }
            }
        }
        at += 8 + uint64_t{size} + (size & 1);
    }
    return true;
}

class WebpDecoder final : public RowDecoder {
public:
    WebpDecoder(std::FILE* file, int32_t width, int32_t height, int channels)
        : file_(file), height_(height), channels_(channels),
          stride_(static_cast<size_t>(width) * static_cast<size_t>(channels)) {}
    ~WebpDecoder() override {
        if (decoder_ != nullptr) WebPIDelete(decoder_);
    }

    bool Start(Message& error) {
        pixels_.assign(stride_ * static_cast<size_t>(height_), 0);
        decoder_ = WebPINewRGB(channels_ == 4 ? MODE_RGBA : MODE_RGB, pixels_.data(), pixels_.size(),
                               static_cast<int>(stride_));
        if (decoder_ == nullptr) {
            error = Msg("webp-out-of-memory");
            return false;
        }
        feed_.resize(kFeedBytes);
        if (!SeekFile(file_, 0)) {
            error = Msg("webp-unreadable");
            return false;
        }
        return true;
    }

    bool ReadRow(uint8_t* row, Message& error) override {
        while (decodedRows_ <= next_) {
            if (!Feed(error)) return false;
        }
        std::memcpy(row, pixels_.data() + static_cast<size_t>(next_) * stride_, stride_);
        ++next_;
        return true;
    }

    // A picture decoded whole stays; a part one is decoded again from the
    // file's start, as a fresh decoder would (libwebp cannot go back).
    bool Restart(Message& error) override {
        next_ = 0;
        if (decodedRows_ == height_) return true;
        WebPIDelete(decoder_);
        decoder_ = nullptr;
        decodedRows_ = 0;
        return Start(error);
    }

private:
    // Hands libwebp the next piece of the file; false when the file ends
    // or libwebp finds it damaged before the rows wanted are decoded.
    bool Feed(Message& error) {
        const size_t got = std::fread(feed_.data(), 1, feed_.size(), file_);
        if (got == 0) {
            error = Msg("webp-truncated", {{"row", std::to_string(decodedRows_)}});
            return false;
        }
        const VP8StatusCode status = WebPIAppend(decoder_, feed_.data(), got);
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) {
            error = Msg("webp-damaged", {{"row", std::to_string(decodedRows_)}});
            return false;
        }
        int lastY = 0;
        if (WebPIDecGetRGB(decoder_, &lastY, nullptr, nullptr, nullptr) != nullptr) {
            decodedRows_ = std::max(decodedRows_, static_cast<int32_t>(lastY));
        }
        if (status == VP8_STATUS_OK) decodedRows_ = height_;
        return true;
    }

    std::FILE* file_;
    int32_t height_;
    int channels_;
    size_t stride_;
    WebPIDecoder* decoder_ = nullptr;
    std::vector<uint8_t> pixels_;  // the whole picture, as libwebp writes it
    std::vector<uint8_t> feed_;
    int32_t decodedRows_ = 0;
    int32_t next_ = 0;
};

}  // namespace

OpenedDecoder OpenWebpDecoder(std::FILE* file, const DecodeLimits& limits) {
    OpenedDecoder opened;
    uint64_t length = 0;
    if (!FileLength(file, length)) {
        opened.error = Msg("webp-unreadable");
        return opened;
    }
    // The features are in the first chunks (after an ICC profile, if any):
    // the start of the file, grown until libwebp has enough of it.
    std::vector<uint8_t> start;
    WebPBitstreamFeatures features;
    VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
    for (size_t want = 4096; status == VP8_STATUS_NOT_ENOUGH_DATA; want *= 4) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(length, want));
        start.resize(size);
        if (!SeekFile(file, 0) || std::fread(start.data(), 1, size, file) != size) break;
        status = WebPGetFeatures(start.data(), size, &features);
        if (size == length || want > kMaxMetadataBytes) break;
    }
    if (status != VP8_STATUS_OK) {
        opened.error = Msg(status == VP8_STATUS_NOT_ENOUGH_DATA ? "webp-truncated-header" : "webp-bad-header");
        return opened;
    }
    WebpChunks chunks;
    ImageHeader& header = opened.header;
    if (!WalkChunks(file, length, header.meta, chunks, opened.error)) return opened;
    if (features.has_animation || chunks.animated) {
        opened.error = Msg("webp-animated");
        return opened;
    }
    const uint64_t width = static_cast<uint64_t>(features.width), height = static_cast<uint64_t>(features.height);
    if (width > static_cast<uint64_t>(limits.maxWidth)) {
        opened.error =
            Msg("webp-width-limit", {{"width", std::to_string(width)}, {"limit", std::to_string(limits.maxWidth)}});
        return opened;
    }
    if (width * height > limits.maxPixels) {
        opened.error = Msg("webp-pixel-limit", {{"width", std::to_string(width)},
                                                {"height", std::to_string(height)},
                                                {"limit", std::to_string(limits.maxPixels)}});
        return opened;
    }
    header.width = static_cast<int32_t>(width);
    header.height = static_cast<int32_t>(height);
    header.channels = features.has_alpha ? 4 : 3;
    header.lossySource = features.format != 2;  // 1 lossy, 2 lossless, 0 both (lossy with lossless alpha)
    opened.notices = chunks.notices;
    auto decoder = std::make_unique<WebpDecoder>(file, header.width, header.height, header.channels);
    if (decoder->Start(opened.error)) opened.decoder = std::move(decoder);
    return opened;
}
