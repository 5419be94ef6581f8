// The WebP encoder: libwebp needs the whole picture at once, so the rows are
// gathered (width * height * 3 or 4 bytes; grey is widened to RGB, as WebP
// has no grey) and encoded at Finish: lossless (exact: the colour under a
// transparent pixel is kept too) or lossy at a quality, on one thread, then
// put in its RIFF container by libwebp's mux with the ICC profile, EXIF and
// XMP. libwebp's own buffers come on top of the rows gathered: about 4
// bytes a pixel for lossless (its ARGB picture), 1.5 for lossy (YUV 4:2:0),
// plus the compressed file.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "imageio/codec_internals.h"
#include "imageio/jpeg_markers.h"
#include "os/file_access.h"

namespace {

constexpr int kMaxSide = WEBP_MAX_DIMENSION;  // 16383

// Why libwebp could not code the picture.
Message EncodeError(WebPEncodingError code) {
    switch (code) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return Msg("codec-out-of-memory");
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return Msg("webp-partition-overflow");
        case VP8_ENC_ERROR_BAD_DIMENSION: return Msg("webp-bad-size");
        case VP8_ENC_ERROR_FILE_TOO_BIG: return Msg("webp-too-big");
        default: return Msg("webp-failed");
    }
}

class WebpEncoder final : public RowEncoder {
public:
    WebpEncoder(std::FILE* file, const ImageHeader& header, bool lossless, int quality)
        : file_(file), width_(header.width), height_(header.height), alpha_(header.channels % 2 == 0),
          channels_(header.channels), lossless_(lossless), quality_(quality), meta_(header.meta) {
        pixels_.reserve(static_cast<size_t>(width_) * height_ * (alpha_ ? 4 : 3));
    }

    bool WriteRow(const uint8_t* row, Message&) override {
        const size_t width = static_cast<size_t>(width_);
        if (channels_ >= 3) {
            pixels_.insert(pixels_.end(), row, row + width * channels_);
            return true;
        }
        for (size_t x = 0; x < width; ++x) {
            const uint8_t grey = row[x * channels_];
            pixels_.insert(pixels_.end(), {grey, grey, grey});
            if (alpha_) pixels_.push_back(row[x * channels_ + 1]);
        }
        return true;
    }

    bool Finish(Message& error) override {
        WebPConfig config;
        WebPPicture picture;
        if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
            error = Msg("webp-version-mismatch");
            return false;
        }
        config.lossless = lossless_ ? 1 : 0;
        config.exact = lossless_ ? 1 : 0;
        if (!lossless_ && quality_ > 0) config.quality = static_cast<float>(quality_);
        config.thread_level = 0;  // the same bytes however it is built
        picture.width = width_;
        picture.height = height_;
        picture.use_argb = lossless_ ? 1 : 0;
        const int stride = width_ * (alpha_ ? 4 : 3);
        const int imported = alpha_ ? WebPPictureImportRGBA(&picture, pixels_.data(), stride)
                                    : WebPPictureImportRGB(&picture, pixels_.data(), stride);
        std::vector<uint8_t>().swap(pixels_);  // libwebp holds its own copy now
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        const bool encoded = imported != 0 && WebPEncode(&config, &picture) != 0;
        const WebPEncodingError code = imported != 0 ? picture.error_code : VP8_ENC_ERROR_OUT_OF_MEMORY;
        WebPPictureFree(&picture);
        if (!encoded) {
            WebPMemoryWriterClear(&writer);
            error = Msg("webp-encode-failed", {Nested("why", EncodeError(code))});
            return false;
        }
        const bool written = Write(writer.mem, writer.size, error);
        WebPMemoryWriterClear(&writer);
        return written;
    }

private:
    // The bitstream with its metadata chunks, into the file.
    bool Write(const uint8_t* bitstream, size_t size, Message& error) {
        WebPMux* mux = WebPMuxNew();
        const WebPData image = {bitstream, size};
        bool ok = mux != nullptr && WebPMuxSetImage(mux, &image, 0) == WEBP_MUX_OK;
        const struct {
            const char* fourcc;
            const uint8_t* bytes;
            size_t size;
        } chunks[] = {
            {"ICCP", meta_.icc.data(), meta_.icc.size()},
            {"EXIF", meta_.exif.data(), meta_.exif.size()},
            {"XMP ", reinterpret_cast<const uint8_t*>(meta_.xmp.data()), meta_.xmp.size()},
        };
        for (const auto& chunk : chunks) {
            const WebPData data = {chunk.bytes, chunk.size};
            if (ok && chunk.size > 0) ok = WebPMuxSetChunk(mux, chunk.fourcc, &data, 0) == WEBP_MUX_OK;
        }
        WebPData assembled = {nullptr, 0};
        ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
        if (mux != nullptr) WebPMuxDelete(mux);
        if (!ok) {
            WebPDataClear(&assembled);
            error = Msg("webp-encode-failed", {Nested("why", Msg("webp-container"))});
            return false;
        }
        ClearStreamError();
        const bool written = std::fwrite(assembled.bytes, 1, assembled.size, file_) == assembled.size &&
                             std::fflush(file_) == 0 && std::ferror(file_) == 0;
        const int reason = errno;
        WebPDataClear(&assembled);
        if (!written) error = Msg("webp-write-failed", {{"system_text", StreamErrorReason(reason)}});
        return written;
    }

    std::FILE* file_;
    int32_t width_, height_;
    bool alpha_;
    int channels_;
    bool lossless_;
    int quality_;
    ImageMetadata meta_;
    std::vector<uint8_t> pixels_;  // the whole picture, R G B (A)
};

}  // namespace

OpenedEncoder OpenWebpEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options) {
    OpenedEncoder opened;
    if (header.width > kMaxSide || header.height > kMaxSide) {
        opened.error = Msg("webp-size-limit", {{"width", std::to_string(header.width)},
                                               {"height", std::to_string(header.height)},
                                               {"limit", std::to_string(kMaxSide)}});
        return opened;
    }
    const bool lossless = options.webpLossless || (!options.webpLossy && !header.lossySource);
    const ImageMetadata& meta = header.meta;
    // All that WebP drops, in one notice: "resolution, text and IPTC
    // dropped: WebP cannot hold them".
    std::vector<Message> names;
    if (meta.density.x > 0 && meta.density.y > 0) names.push_back(Msg("name-resolution"));
    if (!meta.text.empty()) names.push_back(Msg("name-text"));
    AddJpegPartNames(meta, true, names);
    AddColourChunkNames(meta, names);
    const Message dropped = CannotHold(names, "WebP");
    if (!dropped.empty()) opened.notices.push_back(dropped);
    opened.encoder = std::make_unique<WebpEncoder>(file, header, lossless, options.webpQuality);
    return opened;
}
