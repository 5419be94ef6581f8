// The one table of what the image libraries warn about while a file is
// decoded, by what each flaw does to the pixels, with the tool's own words
// for a flaw that is let pass. The decoders ask it whether a flaw stops the
// decode under the FailLevel in force and what to tell the user; nothing
// of the libraries' own wording reaches the user on a successful run.
//
//   libjpeg: by message code, its warnings and the two errors that only
//            end the reading of what follows the last row;
//   libpng:  by the words of its warnings.
#pragma once

#include <cstdint>
#include <string>

#include "imageio/image_codec.h"

enum class FlawEffect {
    Harmless,       // nothing is lost: passes at every level
    PixelsWhole,    // every pixel is whole; what is around them is dropped or ignored
    PixelsDamaged,  // pixels are missing or may be wrong
};

// Whether a flaw of `effect` stops the decode under `level`.
bool FlawRefuses(FlawEffect effect, FailLevel level);

// One libjpeg message: its code, what it does to the pixels, and what it
// is, as the catalogue id of the tool's words (codec-flaw-stray-bytes:
// "stray bytes before a JPEG marker").
struct JpegFlaw {
    int code;
    FlawEffect effect;      // in a single-scan file, decoded as it streams
    FlawEffect heldEffect;  // in a multi-scan file, all of whose scans are read first
    const char* what;       // a catalogue id
};

// The number of rows of the JPEG table, and its row for libjpeg's message
// `code` (by index, so that a libjpeg callback can note a flaw by one bit
// without allocating); codes it does not name get its last row, damaged.
constexpr int kJpegFlawCount = 14;
int JpegFlawIndex(int code);
const JpegFlaw& JpegFlawAt(int index);

// The notices for a flaw let pass: in the pixels' data, or after the last
// row (when every row is already decoded, any flaw leaves them whole).
Message JpegWholeNotice(const JpegFlaw& flaw);
Message JpegAfterLastRowNotice(const JpegFlaw& flaw);
// FailLevel::None: the first row (from 0) that the flaw may have damaged.
Message JpegDamagedNotice(const JpegFlaw& flaw, int32_t row, int32_t height);

// One libpng warning, by its words ("iCCP: CRC error"): what it does to the
// pixels, and the notice for it in the tool's words (empty: nothing to
// say). `iccKept`: whether the image's ICC profile survived the reading.
struct PngFlaw {
    FlawEffect effect;
    Message notice;
};
PngFlaw PngWarningFlaw(const std::string& warning, bool iccKept);

// What a PNG whose file ends before its IEND chunk, after every row, loses.
Message PngEndsBeforeIendNotice();

// The notice for rows filled under FailLevel::None: `error` (the decoder's
// message for the row that failed, "truncated PNG after row 12", nested in
// the notice), rows `row` (from 0) to the last of `height` filled with `fill`.
Message FilledRowsNotice(const Message& error, int32_t row, int32_t height, uint8_t fill);
