// The table of flaws (decode_warnings.h): each libjpeg message and libpng
// warning a decode can meet, by whether the pixels survive it.
#include "imageio/decode_warnings.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

namespace {

using E = FlawEffect;

// libjpeg's messages. Warnings (JWRN_*) come while libjpeg goes on; the
// two errors end the reading, and are met only after the last row of a
// single-scan file, where libjpeg reads on to the end marker.
const JpegFlaw kJpegFlaws[kJpegFlawCount] = {
    // Bytes that are not a marker where a marker must come: between header
    // segments (a segment whose length is short of its contents, as some
    // EXIF writers make them), after the last scan's data, or before a
    // restart marker once the interval's blocks are decoded.
    {JWRN_EXTRANEOUS_DATA, E::PixelsWhole, E::PixelsWhole, "codec-flaw-stray-bytes"},
    // A JFIF revision above 1.x: nothing this decoder reads depends on it.
    {JWRN_JFIF_MAJOR, E::Harmless, E::Harmless, "codec-flaw-jfif-revision"},
    // Progression parameters in a sequential scan: libjpeg decodes the scan
    // as the sequential one it is, as every decoder does.
    {JWRN_NOT_SEQUENTIAL, E::PixelsWhole, E::PixelsWhole, "codec-flaw-progression-in-sequential"},
    // Damaged ICC chunks: the profile is dropped (the JPEG decoder says so).
    {JWRN_BOGUS_ICC, E::PixelsWhole, E::PixelsWhole, "codec-flaw-icc-markers"},
    // An Adobe marker naming a colour transform libjpeg does not know: the
    // colours are guessed (YCbCr).
    {JWRN_ADOBE_XFORM, E::PixelsDamaged, E::PixelsDamaged, "codec-flaw-adobe-transform"},
    {JWRN_ARITH_BAD_CODE, E::PixelsDamaged, E::PixelsDamaged, "codec-flaw-arithmetic-code"},
    {JWRN_BOGUS_PROGRESSION, E::PixelsDamaged, E::PixelsDamaged, "codec-flaw-progression-sequence"},
    {JWRN_HIT_MARKER, E::PixelsDamaged, E::PixelsDamaged, "codec-flaw-scan-ends-early"},
    {JWRN_HUFF_BAD_CODE, E::PixelsDamaged, E::PixelsDamaged, "codec-flaw-huffman-code"},
    // The end of the file before the end marker. In a single-scan file
    // libjpeg then reads an end marker in its place: rows whose data is
    // missing show as the next row's warning (a scan's data ending early),
    // so this alone damages nothing. A multi-scan file may lose whole
    // scans (the later refinements) without another word.
    {JWRN_JPEG_EOF, E::PixelsWhole, E::PixelsDamaged, "codec-flaw-file-ends-early"},
    {JWRN_MUST_RESYNC, E::PixelsDamaged, E::PixelsDamaged, "codec-flaw-restart-order"},
    // After the last row of a single-scan file, a scan or frame header that
    // has no place: the image is complete before it.
    {JERR_EOI_EXPECTED, E::PixelsDamaged, E::PixelsDamaged, "codec-flaw-second-scan"},
    {JERR_SOF_DUPLICATE, E::PixelsDamaged, E::PixelsDamaged, "codec-flaw-second-frame"},
    // Last: everything the table does not name.
    {-1, E::PixelsDamaged, E::PixelsDamaged, "codec-flaw-damaged-data"},
};

// The words of a libpng chunk warning after "cHNK: ".
std::string ChunkOf(const std::string& warning) {
    const size_t colon = warning.find(": ");
    return colon == 4 ? warning.substr(0, 4) : std::string();
}

std::string After(const std::string& warning) {
    const size_t colon = warning.find(": ");
    return colon == 4 ? warning.substr(6) : warning;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

bool FlawRefuses(FlawEffect effect, FailLevel level) {
    switch (effect) {
        case FlawEffect::Harmless: return false;
        case FlawEffect::PixelsWhole: return level == FailLevel::Warning;
        case FlawEffect::PixelsDamaged: return level != FailLevel::None;
    }
    return true;
}

int JpegFlawIndex(int code) {
    for (int i = 0; i + 1 < kJpegFlawCount; ++i) {
        if (kJpegFlaws[i].code == code) return i;
    }
    return kJpegFlawCount - 1;
}

const JpegFlaw& JpegFlawAt(int index) {
    return kJpegFlaws[index >= 0 && index < kJpegFlawCount ? index : kJpegFlawCount - 1];
}

Message JpegWholeNotice(const JpegFlaw& flaw) {
    if (flaw.code == JWRN_JPEG_EOF) return JpegAfterLastRowNotice(flaw);
    return Msg(flaw.code == JWRN_JFIF_MAJOR ? "codec-flaw-read-as-jfif-1" : "codec-flaw-ignored",
               {Nested("flaw", Msg(flaw.what))});
}

Message JpegAfterLastRowNotice(const JpegFlaw& flaw) {
    if (flaw.code == JWRN_JPEG_EOF) return Msg("codec-flaw-jpeg-ends-early");
    if (flaw.code == -1) return Msg("codec-flaw-damaged-after-last-row");
    return Msg("codec-flaw-after-last-row", {Nested("flaw", Msg(flaw.what))});
}

Message JpegDamagedNotice(const JpegFlaw& flaw, int32_t row, int32_t height) {
    return Msg("codec-flaw-damaged-from-row",
               {Nested("flaw", Msg(flaw.what)), {"row", std::to_string(row + 1)}, {"height", std::to_string(height)}});
}

PngFlaw PngWarningFlaw(const std::string& warning, bool iccKept) {
    const std::string chunk = ChunkOf(warning);
    // More image data than the rows need, or compressed data past the end
    // of the stream: every row is whole.
    if (Has(warning, "Extra compressed data") || Has(warning, "Too much image data")) {
        return {E::Harmless, Message()};
    }
    if (Has(warning, "known incorrect sRGB profile")) {
        return {E::Harmless, Msg(iccKept ? "png-faulty-srgb-profile-kept" : "png-faulty-srgb-profile-dropped")};
    }
    // An ancillary chunk's CRC: libpng drops the chunk (critical chunks'
    // CRC errors are errors, never warnings).
    if (Has(warning, "CRC error")) {
        return {E::PixelsWhole, chunk.empty() ? Msg("png-some-chunk-crc-dropped")
                                              : Msg("png-chunk-crc-dropped", {{"chunk", chunk}})};
    }
    // Any other warning names an ancillary chunk libpng could not use and
    // left out (a bad keyword, a profile too short, a value out of range).
    if (!chunk.empty()) return {E::PixelsWhole, Msg("png-chunk-dropped", {{"chunk", chunk}, {"library_text", After(warning)}})};
    return {E::PixelsWhole, Msg("png-data-ignored", {{"library_text", warning}})};
}

Message PngEndsBeforeIendNotice() { return Msg("png-ends-after-pixels"); }

Message FilledRowsNotice(const Message& error, int32_t row, int32_t height, uint8_t fill) {
    if (row + 1 == height) {
        return Msg(fill == 0 ? "codec-row-filled-black" : "codec-row-filled-grey",
                   {Nested("why", error), {"row", std::to_string(height)}});
    }
    return Msg(fill == 0 ? "codec-rows-filled-black" : "codec-rows-filled-grey",
               {Nested("why", error), {"from", std::to_string(row + 1)}, {"to", std::to_string(height)}});
}
