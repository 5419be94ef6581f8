// The WebP decoder against files made here with libwebp's own one-call
// encoders and mux (its incremental reading must give what libwebp's
// one-call decoder gives), the encoder's files read back by that decoder and
// by libwebp's demux (lossless exact, lossy near, alpha and metadata kept),
// and the refusals: animation, truncation, sizes.
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/codec_harness.h"

namespace {

// With LM_FUZZ_SEED_DIR set, each file a test makes is also saved there
// under its case's name: the seed corpus of tests/fuzz/fuzz_webp_read.
void SaveSeed(const std::string& name, const Bytes& file) {
    // With the variable unset, as in an ordinary run, nothing is written. An empty file is skipped
    // too, so a failed encode leaves no empty seed behind.
    const char* dir = std::getenv("LM_FUZZ_SEED_DIR");
    if (dir == nullptr || file.empty()) return;
    std::string slug;
    // Anything but a letter or digit becomes an underscore, so "lossless rgba" is saved as
    // lossless_rgba.webp. The casts to unsigned char are needed because isalnum and tolower are
    // undefined for negative char values.
    for (char c : name) slug += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    WriteBytes(JoinPath(dir, slug + ".webp"), file);
}

// A picture with edges, gradients and, with alpha, transparent pixels
// whose colours must survive a lossless round trip too.
Bytes Picture(int width, int height, int channels) {
    // The cast comes first so that the product is worked out in size_t, not int.
    Bytes pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * channels];
            // The sum wraps modulo 256, which is where the hard edges come from, along with the 60
            // added on alternate 8 x 8 squares. At x = 8, y = 0, c = 0 it gives 24 + 0 + 60 = 84;
            // at x = 100, y = 0 it gives 300, stored as 44.
            for (int c = 0; c < channels; ++c) p[c] = static_cast<uint8_t>(x * 3 + y * (c + 1) + (x / 8 + y / 8) % 2 * 60);
            // Replaces the fourth sample just computed. With width 64, columns 0 to 15 get alpha 0
            // while keeping their colours, column 16 gets 63 and column 63 gets 251, so no pixel
            // is fully opaque. Two-channel pictures keep the plain formula in their second
            // channel.
            if (channels == 4) p[3] = static_cast<uint8_t>(x < width / 4 ? 0 : x * 255 / width);
        }
    }
    return pixels;
}

// Takes over a buffer libwebp allocated: the bytes are copied out before WebPFree releases it, so
// the caller must not use or free the pointer afterwards.
Bytes Owned(uint8_t* data, size_t size) {
    Bytes bytes(data, data + size);
    WebPFree(data);
    return bytes;
}

// What one of libwebp's one-call encoders makes: `encode(&out)` returns its size.
template <typename Encode>
Bytes Encoded(Encode encode) {
    // Starts as null so that an encoder that fails, returning 0, ends up as empty Bytes, which the
    // tests check for.
    uint8_t* out = nullptr;
    const size_t size = encode(&out);
    return Owned(out, size);
}

// libwebp's one-call decode of a whole file: R G B (A).
Bytes LibwebpDecode(const Bytes& file, int channels) {
    // A decode that fails gives empty Bytes, so comparing the result with a real picture fails
    // instead of reading through null. The caller picks the channel count; libwebp converts to it
    // whatever the file holds.
    int width = 0, height = 0;
    uint8_t* data = channels == 4 ? WebPDecodeRGBA(file.data(), file.size(), &width, &height)
                                  : WebPDecodeRGB(file.data(), file.size(), &width, &height);
    if (data == nullptr) return {};
    return Owned(data, static_cast<size_t>(width) * height * channels);
}

// Runs our encoder in the order it needs: open, one WriteRow per row from the top, then Finish,
// and the contents are read back after that. A failure at any step gives empty Bytes and the
// message is lost, so tests of refusals call OpenEncoder themselves. The notices are those known
// at opening, copied before the first row.
Bytes Encode(const ImageHeader& header, const Bytes& pixels, const EncodeOptions& options = {},
             std::vector<std::string>* notices = nullptr) {
    MemoryFile out(Bytes{});
    OpenedEncoder opened = OpenEncoder(FileFormat::Webp, out.file, header, options);
    if (opened.encoder == nullptr) return {};
    if (notices != nullptr) *notices = English(opened.notices);
    Message error;
    const size_t stride = static_cast<size_t>(header.width) * header.channels;
    for (int32_t y = 0; y < header.height; ++y) {
        if (!opened.encoder->WriteRow(pixels.data() + y * stride, error)) return {};
    }
    if (!opened.encoder->Finish(error)) return {};
    return ContentsOf(out.file);
}

ImageHeader Header(int width, int height, int channels) {
    ImageHeader header;
    header.width = width;
    header.height = height;
    header.channels = channels;
    return header;
}

// libwebp reports 1 for lossy and 2 for lossless; -1 stands for a header it could not parse.
int Format(const Bytes& file) {
    WebPBitstreamFeatures features;
    return WebPGetFeatures(file.data(), file.size(), &features) == VP8_STATUS_OK ? features.format : -1;
}

TEST(WebpDecoder, ReadsLosslessLossyAndAlphaAsLibwebpDoes) {
    // Neither side is a multiple of 16, the lossy macroblock size (301 = 18 x 16 + 13, 257 = 16 x
    // 16 + 1), so partial blocks at the right and bottom edges are decoded too.
    const int width = 301, height = 257;  // several feeds' worth for the lossless ones
    for (int channels : {3, 4}) {
        const Bytes pixels = Picture(width, height, channels);
        const int stride = width * channels;
        const uint8_t* p = pixels.data();
        const struct {
            const char* name;
            Bytes file;
            bool lossy;
        } cases[] = {
            {"lossless", Encoded([&](uint8_t** out) {
                 return channels == 4 ? WebPEncodeLosslessRGBA(p, width, height, stride, out)
                                      : WebPEncodeLosslessRGB(p, width, height, stride, out);
             }),
             false},
            {"lossy", Encoded([&](uint8_t** out) {
                 return channels == 4 ? WebPEncodeRGBA(p, width, height, stride, 80, out)
                                      : WebPEncodeRGB(p, width, height, stride, 80, out);
             }),
             true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (channels == 4 ? " RGBA" : " RGB"));
            ASSERT_FALSE(c.file.empty());
            SaveSeed(std::string(c.name) + (channels == 4 ? " rgba" : " rgb"), c.file);
            EXPECT_EQ(SniffFormat(c.file.data(), c.file.size()), FileFormat::Webp);
            const DecodedImage image = DecodeImage(FileFormat::Webp, c.file);
            ASSERT_TRUE(image.complete) << image.error;
            EXPECT_EQ(image.header.channels, channels);
            EXPECT_EQ(image.header.lossySource, c.lossy);
            EXPECT_TRUE(image.canariesIntact);
            // Lossy files have no exact source to compare with, so libwebp's own decode is the
            // reference. Plain == inside EXPECT_TRUE keeps a failure from printing whole pictures.
            EXPECT_TRUE(image.pixels == LibwebpDecode(c.file, channels));
            // RGBA is left out because the one-call lossless encoder runs with "exact" off and may
            // change the colours under alpha 0, so its file need not match the source there.
            if (!c.lossy && channels == 3) {
                EXPECT_TRUE(image.pixels == pixels);
            }
            EXPECT_NE(image.pastTheEnd, "another row");
        }
    }
}

TEST(WebpDecoder, RefusesAnimationTruncationAndSizesAboveTheLimits) {
    const Bytes pixels = Picture(64, 48, 4);
    const Bytes still =
        Encoded([&](uint8_t** out) { return WebPEncodeLosslessRGBA(pixels.data(), 64, 48, 64 * 4, out); });

    // Two frames, put together with libwebp's mux.
    WebPMux* mux = WebPMuxNew();
    ASSERT_NE(mux, nullptr);
    WebPMuxFrameInfo frame;
    // Zeroing also sets the frame offsets to 0, which puts both frames at the canvas corner.
    std::memset(&frame, 0, sizeof frame);
    frame.bitstream = {still.data(), still.size()};
    frame.duration = 100;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_NO_BLEND;
    // The last argument, 1, makes the mux copy the frame data, so the mux does not depend on the
    // still's buffer. Pushing the same frame twice is enough to make an animation.
    ASSERT_EQ(WebPMuxPushFrame(mux, &frame, 1), WEBP_MUX_OK);
    ASSERT_EQ(WebPMuxPushFrame(mux, &frame, 1), WEBP_MUX_OK);
    WebPMuxAnimParams params = {0xffffffff, 0};
    ASSERT_EQ(WebPMuxSetAnimationParams(mux, &params), WEBP_MUX_OK);
    ASSERT_EQ(WebPMuxSetCanvasSize(mux, 64, 48), WEBP_MUX_OK);
    WebPData assembled;
    ASSERT_EQ(WebPMuxAssemble(mux, &assembled), WEBP_MUX_OK);
    // Copied before WebPDataClear frees the buffer that WebPMuxAssemble allocated.
    const Bytes animated(assembled.bytes, assembled.bytes + assembled.size);
    SaveSeed("animated", animated);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    DecodedImage image = DecodeImage(FileFormat::Webp, animated);
    EXPECT_FALSE(image.opened);
    EXPECT_EQ(image.error, "animated WebP is not supported");

    // Cut off: the rows that are there, then the reason.
    const Bytes big = Encode(Header(900, 700, 3), Picture(900, 700, 3));
    ASSERT_FALSE(big.empty());
    // Half of the file still holds the whole header, so opening must succeed and the failure must
    // come later, while rows are read.
    image = DecodeImage(FileFormat::Webp, Bytes(big.begin(), big.begin() + static_cast<long>(big.size() / 2)));
    ASSERT_TRUE(image.opened) << image.error;
    EXPECT_FALSE(image.complete);
    // rfind from position 0 tests for a prefix. The row number is left open because it depends on
    // how many rows the first half of the compressed data yields.
    EXPECT_EQ(image.error.rfind("truncated WebP after row ", 0), 0u) << image.error;

    // 20 bytes are the 12-byte RIFF header and the 8-byte header of the first chunk: the file is
    // recognisable as WebP, but the size of the picture lies just beyond the cut.
    image = DecodeImage(FileFormat::Webp, Bytes(still.begin(), still.begin() + 20));
    EXPECT_FALSE(image.opened);
    EXPECT_EQ(image.error, "truncated WebP header");

    DecodeLimits limits;
    // 64 x 48 is 3072 pixels, so the limit of 3071 is exceeded by exactly one.
    limits.maxPixels = 64 * 48 - 1;
    EXPECT_EQ(DecodeImage(FileFormat::Webp, still, limits).error, "WebP of 64 x 48 pixels exceeds the limit of 3071 pixels");
    // Back to the defaults, or the pixel limit set above could be the one that refuses the file.
    limits = {};
    limits.maxWidth = 63;
    EXPECT_EQ(DecodeImage(FileFormat::Webp, still, limits).error, "WebP width 64 exceeds the limit 63");
}

// Under --fail-on none a cut file keeps its rows and the rest is filled:
// the notice holds the decoder's failure, said in the same language, and
// both name the same rows. The encoder's refusal in either language.
TEST(WebpCodec, MessagesAreSaidInEitherLanguage) {
    const Bytes big = Encode(Header(900, 700, 3), Picture(900, 700, 3));
    ASSERT_FALSE(big.empty());
    DecodeLimits none;
    none.failOn = FailLevel::None;
    const DecodedImage image =
        DecodeImage(FileFormat::Webp, Bytes(big.begin(), big.begin() + static_cast<long>(big.size() / 2)), none);
    // The same kind of cut file that fails under the default limits counts as complete here, with
    // the loss told in a notice.
    ASSERT_TRUE(image.complete) << image.error;
    ASSERT_EQ(image.report.notices.size(), 1u);
    const Message& filled = image.report.notices[0];
    ASSERT_EQ(filled.id, "codec-rows-filled-black");
    // The reason is a Message nested in the notice's first argument, not finished text, so it can
    // be rendered in the same language as the sentence around it.
    ASSERT_EQ(filled.args[0].messages.size(), 1u);
    const Message& why = filled.args[0].messages[0];
    ASSERT_EQ(why.id, "webp-truncated");
    const std::string row = why.args[0].value;
    ASSERT_GT(std::stoi(row), 0);
    // Messages count rows from 1: if the decoder stopped after row 350, the filled rows are 351 to
    // 700.
    const std::string from = std::to_string(std::stoi(row) + 1);
    EXPECT_EQ(Render(filled, Language::English),
              "truncated WebP after row " + row + ": rows " + from + " to 700 filled with black");
    EXPECT_EQ(Render(filled, Language::Japanese),
              "WebP が行 " + row + " の後で切れています: 行 " + from + "～700 を黒で埋めました");

    MemoryFile out(Bytes{});
    // One side is a single pixel over 16383 and the other is tiny, so the side alone causes the
    // refusal, before any row is written.
    const OpenedEncoder refused = OpenEncoder(FileFormat::Webp, out.file, Header(16384, 2, 3), {});
    EXPECT_EQ(refused.encoder, nullptr);
    EXPECT_EQ(Render(refused.error, Language::Japanese), "WebP に 16384 x 2 は入りません: 一辺の上限は 16383 です");
}

TEST(WebpEncoder, LosslessIsExactAlphaAndHiddenColoursIncluded) {
    // Runs through grey, grey with alpha, RGB and RGBA. No options are given and the input is not
    // marked lossy, so this also pins lossless as the default.
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        const Bytes pixels = Picture(123, 77, channels);
        const Bytes file = Encode(Header(123, 77, channels), pixels);
        ASSERT_FALSE(file.empty());
        SaveSeed("encoder lossless " + std::to_string(channels), file);
        EXPECT_EQ(Format(file), 2);  // lossless
        // Two and four channels are the layouts that carry alpha.
        const bool alpha = channels % 2 == 0;
        const Bytes back = LibwebpDecode(file, alpha ? 4 : 3);
        // Grey is written as RGB: each grey sample three times.
        Bytes expected;
        for (size_t i = 0; i < pixels.size(); i += static_cast<size_t>(channels)) {
            if (channels >= 3) {
                expected.insert(expected.end(), pixels.begin() + static_cast<long>(i),
                                pixels.begin() + static_cast<long>(i) + channels);
            } else {
                // A grey and alpha pair 10, 200 is expected back as 10, 10, 10, 200.
                expected.insert(expected.end(), {pixels[i], pixels[i], pixels[i]});
                if (alpha) expected.push_back(pixels[i + 1]);
            }
        }
        // With four channels the first 30 columns (123 / 4) have alpha 0, so equality here demands
        // that the encoder leave hidden colours alone, which libwebp does not do by default.
        EXPECT_TRUE(back == expected);
        const DecodedImage image = DecodeImage(FileFormat::Webp, file);
        ASSERT_TRUE(image.complete) << image.error;
        EXPECT_TRUE(image.pixels == expected);
    }
}

TEST(WebpEncoder, LossyForALossyInputOrWhenAskedAtTheQualityAsked) {
    // A smooth picture, as a photo is: lossy coding keeps it close.
    Bytes pixels(200 * 150 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // A row is 600 bytes (200 x 3). For i = 1234 this gives x = 11, y = 2, c = 1, and so the
        // value 40 + 5 + 0 + 20 = 65.
        const size_t x = i / 3 % 200, y = i / 600, c = i % 3;
        // The largest value is 40 + 99 + 49 + 40 = 228, so nothing wraps and there is no hard edge
        // for lossy coding to blur.
        pixels[i] = static_cast<uint8_t>(40 + x / 2 + y / 3 + c * 20);
    }
    ImageHeader lossyInput = Header(200, 150, 3);
    // With no option set, this flag alone decides: a lossy source gives a lossy file, and
    // webpLossless below overrides it.
    lossyInput.lossySource = true;
    const Bytes byDefault = Encode(lossyInput, pixels);
    EXPECT_EQ(Format(byDefault), 1);
    EncodeOptions lossless;
    lossless.webpLossless = true;
    EXPECT_EQ(Format(Encode(lossyInput, pixels, lossless)), 2);

    EncodeOptions low, high;
    // Here the header is not marked lossy, so the option itself has to switch the encoder away
    // from lossless.
    low.webpLossy = high.webpLossy = true;
    low.webpQuality = 20;
    high.webpQuality = 95;
    const Bytes small = Encode(Header(200, 150, 3), pixels, low);
    SaveSeed("encoder lossy q20", small);
    const Bytes large = Encode(Header(200, 150, 3), pixels, high);
    EXPECT_EQ(Format(small), 1);
    EXPECT_LT(small.size(), large.size());
    // Near the picture at quality 95: the mean difference a few levels.
    const Bytes back = LibwebpDecode(large, 3);
    // Must hold before the loop, which indexes both buffers by the size of the decoded one, and
    // before the division by that size.
    ASSERT_EQ(back.size(), pixels.size());
    long total = 0;
    // The bytes are promoted to int before subtracting, so a negative difference is kept and abs
    // gives its true size.
    for (size_t i = 0; i < back.size(); ++i) total += std::abs(back[i] - pixels[i]);
    EXPECT_LT(static_cast<double>(total) / static_cast<double>(back.size()), 4.0);
    // libwebp's default (75) when no quality is asked: between the two.
    const Bytes middle = Encode(lossyInput, pixels);
    EXPECT_LT(small.size(), middle.size());
    EXPECT_LT(middle.size(), large.size());

    // Sizes WebP cannot hold are refused at open.
    MemoryFile out(Bytes{});
    const OpenedEncoder refused = OpenEncoder(FileFormat::Webp, out.file, Header(16384, 2, 3), {});
    EXPECT_EQ(refused.encoder, nullptr);
    EXPECT_EQ(English(refused.error), "WebP cannot hold 16384 x 2: its limit is 16383 a side");
}

TEST(WebpEncoder, KeepsIccExifAndXmpInTheirChunks) {
    ImageHeader header = Header(40, 30, 4);
    // Filler, not a real profile: the test asks that the bytes be carried unchanged, not that they
    // be understood.
    header.meta.icc = Bytes(700, 3);
    header.meta.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    header.meta.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>kept</x:xmpmeta>";
    // WebP has no place for a text entry, so it must be dropped with a notice while the file is
    // still written.
    header.meta.text.push_back({"Title", "t", "", ""});
    std::vector<std::string> notices;
    const Bytes file = Encode(header, Picture(40, 30, 4), {}, &notices);
    ASSERT_FALSE(file.empty());
    SaveSeed("metadata", file);
    EXPECT_TRUE(HasNotice(notices, "text dropped: WebP cannot hold it"));

    // libwebp's demux finds them.
    const WebPData data = {file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    ASSERT_NE(demux, nullptr);
    const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    EXPECT_TRUE(flags & ICCP_FLAG);
    EXPECT_TRUE(flags & EXIF_FLAG);
    EXPECT_TRUE(flags & XMP_FLAG);
    EXPECT_TRUE(flags & ALPHA_FLAG);
    WebPChunkIterator chunk;
    // Chunks are numbered from 1. The iterator points into the demuxer's data, so it is compared
    // and released before the demuxer is deleted.
    ASSERT_TRUE(WebPDemuxGetChunk(demux, "EXIF", 1, &chunk));
    EXPECT_TRUE(Bytes(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size) == header.meta.exif);
    WebPDemuxReleaseChunkIterator(&chunk);
    WebPDemuxDelete(demux);

    // And the decoder reads them back.
    const DecodedImage image = DecodeImage(FileFormat::Webp, file);
    ASSERT_TRUE(image.complete) << image.error;
    // The demux part checked just the flags for ICC and XMP; their contents are compared here.
    EXPECT_TRUE(image.header.meta.icc == header.meta.icc);
    EXPECT_TRUE(image.header.meta.exif == header.meta.exif);
    EXPECT_EQ(image.header.meta.xmp, header.meta.xmp);
    EXPECT_TRUE(image.pixels == Picture(40, 30, 4));
}

}  // namespace
