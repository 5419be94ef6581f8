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
    {JWRN_EXTRANEOUS_DATA, E::PixelsWhole, E::PixelsWhole, "stray bytes before a JPEG marker"},
    // A JFIF revision above 1.x: nothing this decoder reads depends on it.
    {JWRN_JFIF_MAJOR, E::Harmless, E::Harmless, "an unknown JFIF revision"},
    // Progression parameters in a sequential scan: libjpeg decodes the scan
    // as the sequential one it is, as every decoder does.
    {JWRN_NOT_SEQUENTIAL, E::PixelsWhole, E::PixelsWhole, "progression parameters in a sequential JPEG scan"},
    // Damaged ICC chunks: the profile is dropped (the JPEG decoder says so).
    {JWRN_BOGUS_ICC, E::PixelsWhole, E::PixelsWhole, "damaged ICC profile markers"},
    // An Adobe marker naming a colour transform libjpeg does not know: the
    // colours are guessed (YCbCr).
    {JWRN_ADOBE_XFORM, E::PixelsDamaged, E::PixelsDamaged, "an unknown Adobe colour transform"},
    {JWRN_ARITH_BAD_CODE, E::PixelsDamaged, E::PixelsDamaged, "a bad arithmetic code"},
    {JWRN_BOGUS_PROGRESSION, E::PixelsDamaged, E::PixelsDamaged, "an inconsistent progression sequence"},
    {JWRN_HIT_MARKER, E::PixelsDamaged, E::PixelsDamaged, "a scan's data ending early"},
    {JWRN_HUFF_BAD_CODE, E::PixelsDamaged, E::PixelsDamaged, "a bad Huffman code"},
    // The end of the file before the end marker. In a single-scan file
    // libjpeg then reads an end marker in its place: rows whose data is
    // missing show as the next row's warning (a scan's data ending early),
    // so this alone damages nothing. A multi-scan file may lose whole
    // scans (the later refinements) without another word.
    {JWRN_JPEG_EOF, E::PixelsWhole, E::PixelsDamaged, "the file ending early"},
    {JWRN_MUST_RESYNC, E::PixelsDamaged, E::PixelsDamaged, "a restart marker out of sequence"},
    // After the last row of a single-scan file, a scan or frame header that
    // has no place: the image is complete before it.
    {JERR_EOI_EXPECTED, E::PixelsDamaged, E::PixelsDamaged, "a second scan"},
    {JERR_SOF_DUPLICATE, E::PixelsDamaged, E::PixelsDamaged, "a second frame header (SOF)"},
    // Last: everything the table does not name.
    {-1, E::PixelsDamaged, E::PixelsDamaged, "damaged JPEG data"},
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
    if (flaw.code == JWRN_JFIF_MAJOR) return LegacyText(std::string(flaw.what) + ": read as JFIF 1 (the pixels are whole)");
    return LegacyText(std::string(flaw.what) + ": ignored (the pixels are whole)");
}

Message JpegAfterLastRowNotice(const JpegFlaw& flaw) {
    if (flaw.code == JWRN_JPEG_EOF) return LegacyText("the JPEG file ends before its end marker: the pixels are whole");
    if (flaw.code == -1) return LegacyText("damaged JPEG data after the last row: ignored (the pixels are whole)");
    return LegacyText(std::string(flaw.what) + " after the last row: ignored (the pixels are whole)");
}

Message JpegDamagedNotice(const JpegFlaw& flaw, int32_t row, int32_t height) {
    return LegacyText("damaged JPEG (" + std::string(flaw.what) + ") from row " + std::to_string(row + 1) + " of " +
                      std::to_string(height) + ": written as far as it decodes, grey where data is missing");
}

PngFlaw PngWarningFlaw(const std::string& warning, bool iccKept) {
    const std::string chunk = ChunkOf(warning);
    // More image data than the rows need, or compressed data past the end
    // of the stream: every row is whole.
    if (Has(warning, "Extra compressed data") || Has(warning, "Too much image data")) {
        return {E::Harmless, Message()};
    }
    if (Has(warning, "known incorrect sRGB profile")) {
        return {E::Harmless, LegacyText(iccKept ? "the embedded ICC profile is a known faulty sRGB profile; kept as it is"
                                                : "the embedded ICC profile is a known faulty sRGB profile; dropped")};
    }
    // An ancillary chunk's CRC: libpng drops the chunk (critical chunks'
    // CRC errors are errors, never warnings).
    if (Has(warning, "CRC error")) {
        return {E::PixelsWhole, LegacyText((chunk.empty() ? std::string("a") : chunk) + " chunk damaged (CRC): dropped")};
    }
    // Any other warning names an ancillary chunk libpng could not use and
    // left out (a bad keyword, a profile too short, a value out of range).
    if (!chunk.empty()) return {E::PixelsWhole, LegacyText(chunk + " chunk dropped: " + After(warning))};
    return {E::PixelsWhole, LegacyText("PNG data ignored: " + warning)};
}

Message PngEndsBeforeIendNotice() {
    return LegacyText("the PNG file ends after its pixels, before its end chunk (IEND): whatever followed them is lost");
}

Message FilledRowsNotice(const Message& error, int32_t row, int32_t height, uint8_t fill) {
    if (row + 1 == height) {
        return Msg(fill == 0 ? "codec-row-filled-black" : "codec-row-filled-grey",
                   {Nested("why", error), {"row", std::to_string(height)}});
    }
    return Msg(fill == 0 ? "codec-rows-filled-black" : "codec-rows-filled-grey",
               {Nested("why", error), {"from", std::to_string(row + 1)}, {"to", std::to_string(height)}});
}
