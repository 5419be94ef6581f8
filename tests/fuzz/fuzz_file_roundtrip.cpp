// Fuzz target: one file job as the image tools do it. Any input file is
// opened by OpenDecoder and sharpened by the engine's RunFilter (native
// platform stand-in) through the tools' stream host (job/stream_host.h),
// which serves rows from the decoder as the filter asks for them and hands
// each filtered row to the encoder; here that is a tee into a PNG, a JPEG
// and a BMP encoder in memory at once. Each output is then decoded again.
//
// Encoder options come from the input's hash, so every mutation may pick
// others. Checked for every input, against a separate whole decode of the
// input and the independent whole-image sharpen (tests/support):
//   - a file that fails to decode at row N ends the job as a decode failure
//     at row N with the decoder's message; otherwise RunFilter returns 1 and
//     the stream host hands every row to the encoder once, in order, each
//     equal to the reference sharpen of the decoded image (grey stays one
//     channel, alpha is carried through unchanged);
//   - an encoder opens or refuses with a message; rows and Finish succeed,
//     except on an output that fills up (one input in four gives one output
//     a byte budget, as a full disk): then WriteRow or Finish fails with a
//     message (a failed WriteRow ends the job as an encode failure), and
//     Finish never reports success once a write has failed;
//   - every output decodes with our decoders, whole, to the same size;
//   - PNG gives back the stored rows exactly, channel for channel;
//   - BMP gives back the same pixels (grey stays grey, grey + alpha comes
//     back as RGBA; alpha exact, except that alpha all zero may come back
//     opaque, as many writers mean it);
//   - JPEG gives back 1 channel for grey input, 3 for colour, and says in a
//     notice that it dropped an alpha channel;
//   - ICC, EXIF, XMP and text come back unchanged from every output, and
//     density from an output of the input's own format, unless the encoder
//     or the decoder of the output said in a notice that it dropped
//     something; so do a JPEG's other APPn segments and MPF images from a
//     JPEG output (its trailer never), IPTC from a PNG one, and nothing of
//     them from BMP.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform_stub.h"
#include "engine/run_filter.h"
#include "imageio/image_codec.h"
#include "imageio/jpeg_markers.h"
#include "tests/fuzz/fuzz_image_files.h"
#include "tests/fuzz/fuzz_image_read.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/reference_sharpen.h"
#include "job/stream_host.h"

namespace {

// One input runs the whole job, three encoders and three decodes under the
// sanitizers: it must take milliseconds, or the fuzzer learns little and
// times out. Larger images, taller ones (each row costs every stage a call)
// and the slow deflate levels on all but small images add no code path.
constexpr uint64_t kMaxPixels = 1u << 14;
constexpr int32_t kMaxRows = 512;
constexpr uint64_t kMaxPixelsAtSlowLevels = 1u << 10;  // PNG levels 7 .. 9
constexpr FileFormat kOutputs[] = {FileFormat::Png, FileFormat::Jpeg, FileFormat::Bmp};

struct Output {
    FileFormat format;
    MemoryOutput file;
    std::unique_ptr<RowEncoder> encoder;
    std::vector<std::string> notices;
    bool failed = false;  // a write failed (only where the file has a budget)
};

// A write failure must come back as an error with a message, by Finish at
// the latest, never as success; only an output given a budget may fail.
void CheckWrite(Output& output, bool ok, const Message& error, const char* what,
                bool last) {
    const char* name = FormatName(output.format);
    if (ok) {
        FUZZ_CHECK(!last || !output.file.writeRefused, "%s %s succeeded after a failed write",
                   name, what);
        return;
    }
    FUZZ_CHECK(output.file.writeBudget != SIZE_MAX, "%s %s failed: %s", name, what, Said(error).c_str());
    FUZZ_CHECK(!error.empty(), "%s %s failed without a message", name, what);
    output.failed = true;
    output.encoder.reset();
}

// What the stream host is given as its encoder: every row is kept and
// passed on to each output still open. An output's failed write fails the
// row, so the host's encode-failure path is taken too.
struct Tee : RowEncoder {
    std::vector<Output>* outputs = nullptr;
    size_t rowBytes = 0;
    std::vector<uint8_t> written;  // every row handed over, in order

    bool WriteRow(const uint8_t* row, Message& error) override {
        written.insert(written.end(), row, row + rowBytes);
        bool ok = true;
        for (Output& output : *outputs) {
            if (!output.encoder) continue;
            Message failure;
            const bool wrote = output.encoder->WriteRow(row, failure);
            CheckWrite(output, wrote, failure, "WriteRow", false);
            if (!wrote) {
                error = failure;
                ok = false;
            }
        }
        return ok;
    }
    bool Finish(Message&) override { return true; }  // each output is finished apart
};

// The filter's 3-byte pixel from a decoded pixel.
void ToRgb(const uint8_t* in, int channels, uint8_t* rgb) {
    if (channels <= 2) {
        rgb[0] = rgb[1] = rgb[2] = in[0];
    } else {
        std::memcpy(rgb, in, 3);
    }
}

// The input decoded whole, in its own layout, by a decoder of its own.
struct Decoded {
    ImageHeader header;
    std::vector<uint8_t> pixels;  // the rows before the failure, if any
    int32_t failedRow = -1;
    Message error;
};

Decoded DecodeWhole(MemoryFile& input, const DecodeLimits& limits) {
    Decoded decoded;
    OpenedDecoder opened = OpenDecoder(input.file, limits);
    decoded.header = opened.header;
    decoded.error = opened.error;
    RowDecoder* decoder = opened.decoder.get();
    FUZZ_CHECK(decoder != nullptr, "a second open failed: %s", Said(decoded.error).c_str());
    const size_t rowBytes = size_t(decoded.header.width) * size_t(decoded.header.channels);
    decoded.pixels.resize(rowBytes * size_t(decoded.header.height));
    for (int32_t y = 0; y < decoded.header.height; ++y) {
        if (!decoder->ReadRow(decoded.pixels.data() + y * rowBytes, decoded.error)) {
            decoded.failedRow = y;
            break;
        }
    }
    return decoded;
}

// What the job must hand the encoder: the reference sharpen of the decoded
// image's RGB, in the decoded layout (grey from R, alpha as decoded).
std::vector<uint8_t> ExpectedRows(const Decoded& decoded) {
    const ImageHeader& header = decoded.header;
    const size_t pixels = size_t(header.width) * size_t(header.height);
    const int channels = header.channels;
    std::vector<uint8_t> rgb(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) ToRgb(&decoded.pixels[i * channels], channels, &rgb[3 * i]);
    const std::vector<uint8_t> sharp = ReferenceSharpen(rgb.data(), header.width, header.height);
    std::vector<uint8_t> rows(decoded.pixels.size());
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* out = &rows[i * channels];
        if (channels <= 2) {
            out[0] = sharp[3 * i];
        } else {
            std::memcpy(out, &sharp[3 * i], 3);
        }
        if (channels == 2 || channels == 4) out[channels - 1] = decoded.pixels[i * channels + channels - 1];
    }
    return rows;
}

// What the output checks need of the job.
struct Job {
    ImageHeader header;
    std::vector<uint8_t> written;
};

// A pixel as R, G, B, A from any layout (grey spreads, no alpha is opaque).
void ToRgba(const uint8_t* in, int channels, uint8_t* rgba) {
    ToRgb(in, channels, rgba);
    rgba[3] = channels == 2 || channels == 4 ? in[channels - 1] : 255;
}

bool AlphaAllZero(const std::vector<uint8_t>& image, int channels) {
    if (channels != 2 && channels != 4) return false;
    for (size_t i = channels - 1; i < image.size(); i += channels) {
        if (image[i] != 0) return false;
    }
    return true;
}

// The stored image against a BMP decode of it.
void CheckBmpPixels(const Job& job, const std::vector<uint8_t>& decoded, int channels) {
    const int source = job.header.channels;
    const int expectedChannels = source == 1 ? 1 : (source == 3 ? 3 : 4);
    const bool zeroAlpha = AlphaAllZero(job.written, source);
    FUZZ_CHECK(channels == expectedChannels || (zeroAlpha && channels == 3),
               "BMP of %d channels decoded to %d", source, channels);
    const size_t pixels = size_t(job.header.width) * size_t(job.header.height);
    bool opaque = false;  // all-zero alpha that came back as 255
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t want[4], got[4];
        ToRgba(job.written.data() + i * source, source, want);
        ToRgba(decoded.data() + i * channels, channels, got);
        FUZZ_CHECK(std::memcmp(want, got, 3) == 0, "BMP pixel %zu: %d %d %d, stored %d %d %d", i,
                   got[0], got[1], got[2], want[0], want[1], want[2]);
        if (i == 0) opaque = zeroAlpha && got[3] == 255;
        FUZZ_CHECK(got[3] == (opaque ? 255 : want[3]), "BMP pixel %zu: alpha %d, stored %d", i,
                   got[3], want[3]);
    }
}

bool SameText(const std::vector<TextEntry>& a, const std::vector<TextEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].keyword != b[i].keyword || a[i].text != b[i].text || a[i].language != b[i].language ||
            a[i].translatedKeyword != b[i].translatedKeyword) {
            return false;
        }
    }
    return true;
}

bool SameSegments(const std::vector<JpegSegment>& a, const std::vector<JpegSegment>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].marker != b[i].marker || a[i].data != b[i].data) return false;
    }
    return true;
}

bool SameImages(const std::vector<MpfImage>& a, const std::vector<MpfImage>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].attribute != b[i].attribute || a[i].bytes != b[i].bytes) return false;
    }
    return true;
}

// A JPEG's segments and images as each output format holds them.
void CheckJpegParts(const ImageMetadata& want, const char* name, FileFormat format, const ImageMetadata& got) {
    FUZZ_CHECK(got.trailerBytes == 0, "%s: our output has %llu bytes after its end", name,
               static_cast<unsigned long long>(got.trailerBytes));
    FUZZ_CHECK(want.trailerBytes == 0, "%s: a trailer of %llu bytes dropped, no notice", name,
               static_cast<unsigned long long>(want.trailerBytes));
    if (format == FileFormat::Jpeg) {
        FUZZ_CHECK(SameSegments(got.segments, want.segments), "%s: %zu APP segments came back as %zu, no notice",
                   name, want.segments.size(), got.segments.size());
        FUZZ_CHECK(SameImages(got.mpfImages, want.mpfImages), "%s: %zu MPF images came back as %zu, no notice",
                   name, want.mpfImages.size(), got.mpfImages.size());
        return;
    }
    const bool png = format == FileFormat::Png;
    FUZZ_CHECK(PhotoshopResources(got) == (png ? PhotoshopResources(want) : std::vector<uint8_t>()),
               "%s: IPTC of %zu bytes came back as %zu, no notice", name, PhotoshopResources(want).size(),
               PhotoshopResources(got).size());
    size_t others = 0;
    for (const JpegSegment& segment : want.segments) others += png && IsPhotoshopSegment(segment) ? 0 : 1;
    FUZZ_CHECK(others == 0 && want.mpfImages.empty(), "%s: %zu APP segments and %zu MPF images dropped, no notice",
               name, others, want.mpfImages.size());
}

void CheckMetadata(const ImageHeader& source, FileFormat sourceFormat, const Output& output,
                   const ImageMetadata& got, const std::vector<std::string>& decodeNotices) {
    // The encoder said what it changed, or the decoder what it skipped.
    if (!output.notices.empty() || !decodeNotices.empty()) return;
    const ImageMetadata& want = source.meta;
    const char* name = FormatName(output.format);
    FUZZ_CHECK(got.icc == want.icc, "%s: ICC profile of %zu bytes came back as %zu, no notice",
               name, want.icc.size(), got.icc.size());
    FUZZ_CHECK(got.exif == want.exif, "%s: EXIF of %zu bytes came back as %zu, no notice", name,
               want.exif.size(), got.exif.size());
    FUZZ_CHECK(got.xmp == want.xmp, "%s: XMP of %zu bytes came back as %zu, no notice", name,
               want.xmp.size(), got.xmp.size());
    FUZZ_CHECK(SameText(got.text, want.text), "%s: %zu text entries came back as %zu, no notice",
               name, want.text.size(), got.text.size());
    CheckJpegParts(want, name, output.format, got);
    if (output.format == FileFormat::Png) {
        const Chromaticities& a = got.chromaticities;
        const Chromaticities& b = want.chromaticities;
        const bool sameChromaticities =
            got.hasChromaticities == want.hasChromaticities &&
            (!want.hasChromaticities ||
             (a.whiteX == b.whiteX && a.whiteY == b.whiteY && a.redX == b.redX && a.redY == b.redY &&
              a.greenX == b.greenX && a.greenY == b.greenY && a.blueX == b.blueX && a.blueY == b.blueY));
        FUZZ_CHECK(got.gamma == want.gamma && sameChromaticities && got.srgbIntent == want.srgbIntent &&
                       got.cicp == want.cicp,
                   "PNG: gamma %u, sRGB %d, cICP %zu bytes came back as %u, %d, %zu, no notice", want.gamma,
                   want.srgbIntent, want.cicp.size(), got.gamma, got.srgbIntent, got.cicp.size());
        FUZZ_CHECK(std::memcmp(got.significantBits, want.significantBits, 4) == 0,
                   "PNG: significant bits changed, no notice");
        FUZZ_CHECK(got.hasBackground == want.hasBackground &&
                       (!want.hasBackground || std::memcmp(got.background, want.background, 3) == 0),
                   "PNG: background colour changed, no notice");
    }
    if (output.format == sourceFormat && want.density.x != 0 && want.density.y != 0) {
        FUZZ_CHECK(got.density.unit == want.density.unit && got.density.x == want.density.x &&
                       got.density.y == want.density.y,
                   "%s: density %d %u:%u came back as %d %u:%u, no notice", name,
                   static_cast<int>(want.density.unit), want.density.x, want.density.y,
                   static_cast<int>(got.density.unit), got.density.x, got.density.y);
    }
}

void CheckOutput(const Job& job, FileFormat sourceFormat, const Output& output,
                 const std::vector<uint8_t>& bytes) {
    const char* name = FormatName(output.format);
    MemoryFile file(bytes);
    OpenedDecoder opened = OpenDecoder(file.file, DecodeLimits{});
    const ImageHeader& header = opened.header;
    const std::vector<std::string>& notices = Said(opened.notices);
    Message error = opened.error;
    const FileFormat sniffed = opened.format;
    RowDecoder* decoder = opened.decoder.get();
    FUZZ_CHECK(decoder != nullptr, "our %s output (%zu bytes) does not decode: %s", name,
               bytes.size(), Said(error).c_str());
    FUZZ_CHECK(sniffed == output.format, "our %s output sniffed as %s", name,
               FormatName(sniffed));
    FUZZ_CHECK(header.width == job.header.width && header.height == job.header.height,
               "%s: %d x %d came back as %d x %d", name, job.header.width, job.header.height,
               header.width, header.height);
    const size_t rowBytes = size_t(header.width) * size_t(header.channels);
    std::vector<uint8_t> decoded(rowBytes * size_t(header.height));
    for (int32_t y = 0; y < header.height; ++y) {
        FUZZ_CHECK(decoder->ReadRow(decoded.data() + y * rowBytes, error),
                   "%s: row %d of our output does not decode: %s", name, y, Said(error).c_str());
    }
    const int source = job.header.channels;
    switch (output.format) {
        case FileFormat::Png:
            FUZZ_CHECK(header.channels == source, "PNG of %d channels decoded to %d", source,
                       header.channels);
            FUZZ_CHECK(decoded == job.written, "PNG pixels differ from the stored rows");
            break;
        case FileFormat::Bmp:
            CheckBmpPixels(job, decoded, header.channels);
            break;
        case FileFormat::Jpeg:
            FUZZ_CHECK(header.channels == (source <= 2 ? 1 : 3), "JPEG of %d channels decoded to %d",
                       source, header.channels);
            if (source == 2 || source == 4) {
                FUZZ_CHECK(!output.notices.empty(), "JPEG dropped alpha without a notice");
            }
            break;
        case FileFormat::Tiff:
        case FileFormat::Webp:  // read here, not among the outputs written
        case FileFormat::Unknown:
            break;
    }
    CheckMetadata(job.header, sourceFormat, output, header.meta, notices);
}

EncodeOptions OptionsFor(uint64_t hash, const ImageHeader& header) {
    EncodeOptions options;
    options.jpegQuality = 1 + int(hash % 100);
    options.subsampling = static_cast<Subsampling>((hash >> 8) % 5);
    options.jpegProgressive = ((hash >> 10) & 1) != 0;
    options.pngCompression = int((hash >> 12) % 11) - 1;  // -1 .. 9
    if (uint64_t(header.width) * uint64_t(header.height) > kMaxPixelsAtSlowLevels) {
        options.pngCompression = std::min(options.pngCompression, 6);
    }
    options.threads = 1 + int((hash >> 16) % 4);           // PNG's deflate workers, JPEG's strips
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint64_t hash = HashBytes(data, size);
    // PNG inputs: three in four with their chunk CRCs made right (as in png_read).
    const bool png = SniffFormat(data, size) == FileFormat::Png;
    const std::vector<uint8_t> bytes =
        png && hash % 4 != 0 ? WithPngCrcs(data, size) : std::vector<uint8_t>(data, data + size);
    DecodeLimits limits;
    limits.maxPixels = kMaxPixels;

    MemoryFile input(bytes);
    Job job;
    OpenedDecoder opened = OpenDecoder(input.file, limits);
    if (!opened.decoder) {
        FUZZ_CHECK(!opened.error.empty(), "open failed without a message");
        return 0;
    }
    std::unique_ptr<RowDecoder> decoder = std::move(opened.decoder);
    job.header = opened.header;
    if (job.header.height > kMaxRows) return 0;
    const std::vector<std::string> notices = Said(opened.notices);
    const FileFormat format = opened.format;
    Message error;
    CheckHeader(job.header, limits);
    MemoryFile again(bytes);
    const Decoded decoded = DecodeWhole(again, limits);

    const EncodeOptions options = OptionsFor(hash >> 16, job.header);
    std::vector<Output> outputs(3);
    // One input in four: one of the outputs is a disk that fills up.
    const size_t full = (hash >> 40) % 4 == 0 ? (hash >> 42) % 3 : outputs.size();
    for (size_t i = 0; i < outputs.size(); ++i) {
        Output& output = outputs[i];
        output.format = kOutputs[i];
        if (i == full) output.file.writeBudget = (hash >> 44) % 4096;
        OpenedEncoder encoding = OpenEncoder(output.format, output.file.file, job.header, options);
        output.encoder = std::move(encoding.encoder);
        output.notices = Said(encoding.notices);
        if (!output.encoder) {
            FUZZ_CHECK(!encoding.error.empty(), "the %s encoder refused without a message",
                       FormatName(output.format));
        }
    }

    Tee tee;
    tee.outputs = &outputs;
    tee.rowBytes = size_t(job.header.width) * size_t(job.header.channels);
    ResetStubPlatform();
    // One input in two: decoding and encoding on threads of their own.
    const bool overlapped = (hash >> 63) != 0;
    StreamHost host;
    FUZZ_CHECK(host.Begin(*decoder, tee, job.header, overlapped), "StreamHost::Begin failed for %d x %d",
               job.header.width, job.header.height);
    const ImageInfo info = {job.header.width, job.header.height};
    const int32_t result = RunFilter(nullptr, &info, &g_streamStoreCell, &g_streamFetchCell);
    const StreamResult stream = host.End();
    FUZZ_CHECK(result == 1, "RunFilter returned %d for %d x %d", result, job.header.width,
               job.header.height);
    FUZZ_CHECK(Stub().liveBlocks == 0, "the filter's block was not freed");

    // The filling output may fail before a damaged input does.
    if (stream.failure == StreamFailure::Encode) {
        FUZZ_CHECK(full < outputs.size() && outputs[full].failed && !stream.message.empty(),
                   "an encode failure at row %d: %s", stream.failedRow, Said(stream.message).c_str());
        return 0;
    }
    if (decoded.failedRow >= 0) {
        FUZZ_CHECK(stream.failure == StreamFailure::Decode && stream.failedRow == decoded.failedRow &&
                       stream.message == decoded.error,
                   "a decode failing at row %d (\"%s\") ended the job as failure %d at row %d "
                   "(\"%s\")",
                   decoded.failedRow, Said(decoded.error).c_str(), static_cast<int>(stream.failure),
                   stream.failedRow, Said(stream.message).c_str());
        return 0;
    }
    FUZZ_CHECK(stream.failure == StreamFailure::None && stream.rowsWritten == job.header.height,
               "the job failed (%d at row %d: %s) after %d of %d rows",
               static_cast<int>(stream.failure), stream.failedRow, Said(stream.message).c_str(),
               stream.rowsWritten, job.header.height);
    FUZZ_CHECK(tee.written == ExpectedRows(decoded),
               "the rows handed to the encoder differ from the reference sharpen (%d x %d, %d "
               "channels)",
               job.header.width, job.header.height, job.header.channels);
    job.written = tee.written;

    for (Output& output : outputs) {
        if (!output.encoder) continue;
        const bool ok = output.encoder->Finish(error);
        CheckWrite(output, ok, error, "Finish", true);
        if (output.failed) continue;
        output.encoder.reset();
        const std::vector<uint8_t> written = output.file.Take();
        FUZZ_CHECK(!output.file.writeRefused, "%s: a write failed after Finish succeeded",
                   FormatName(output.format));
        CheckOutput(job, format, output, written);
    }
    return 0;
}
