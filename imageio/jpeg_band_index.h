// Where bands of MCU rows begin in a baseline JPEG without restart markers,
// and how a band is made a JPEG of its own.
//
// A walk (BeginJpegWalk, then WalkJpegRow for each wanted MCU row in
// order, then EndJpegWalk) reads every Huffman code of the single scan
// once, in order, without dequantising, transforming or converting
// anything. It keeps only the DC predictors; an AC code and its magnitude
// bits are skipped in one table look-up. At each wanted row it notes where
// the row's bits begin and the DC predictors there (and, for the row's
// first MCU, where each component's first DC difference lies). Any flaw (a
// code no table holds, a marker inside the data, data that ends early,
// more than the last byte's padding before the end marker) ends the walk:
// the rows from there on are then decoded on one thread as before.
//
// SpliceJpegBand then writes a band's scan data from a start point: its
// first MCU with each component's first DC difference re-coded against a
// predictor of 0 (as after a restart), then the file's bits on to the end
// point, byte-stuffed and padded, so that libjpeg decodes the band as a
// file of its own and gets exactly the coefficients of the whole file.
//
// A file's DC tables need not hold a code for every difference a band's
// first block takes against 0 (optimised tables hold only the ones the
// file uses). The missing ones are then added past the table's longest
// code, in the room its canonical codes leave (every code the file uses
// stays as it is), and the band's header carries that table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

// A bit of the scan data: the file offset of the byte that holds it, and
// the bit in that byte (0: its most significant).
struct JpegBitAt {
    int64_t byte = 0;
    int bit = 0;
};

struct JpegBandStart {
    uint32_t mcuRow = 0;
    JpegBitAt at;                 // the row's first bit
    // For each component in scan order: where its first block's DC code
    // begins and where its difference's bits end, and the new difference
    // (the old one plus the predictor there), coded with `dcCode` of
    // `dcLength` bits and `dcBits` of `dcSize` magnitude bits.
    struct Component {
        JpegBitAt dcAt;
        JpegBitAt afterDc;
        uint32_t dcCode = 0;
        int dcLength = 0;
        uint32_t dcBits = 0;
        int dcSize = 0;
    };
    std::vector<Component> components;
};

struct JpegWalkState;

// One walk over one file's scan data, used by one thread at a time.
struct JpegWalk {
    JpegWalk();
    ~JpegWalk();
    JpegWalk(JpegWalk&&) noexcept;
    JpegWalk& operator=(JpegWalk&&) noexcept;
    std::unique_ptr<JpegWalkState> state;
};

// Makes the walk of `cinfo`'s scan (header read, single scan, Huffman, no
// restart interval), whose data starts at `scanAt` in `file`. `tables`
// gets a DHT segment for the bands' header when a DC table lacks codes a
// band start may need (else it is left empty). False: the file cannot be
// walked (or a DC table has no room for the codes).
bool BeginJpegWalk(std::FILE* file, int64_t scanAt, j_decompress_ptr cinfo, JpegWalk& walk,
                   std::vector<uint8_t>& tables);

// Walks on to the start of MCU row `row` (past the rows noted so far) and
// notes it in `start`. Reads `file` from where the walk left it, seeking
// there first, so the file may be read elsewhere between calls. False: a
// flaw on the way.
bool WalkJpegRow(JpegWalk& walk, uint32_t row, JpegBandStart& start);

// Walks the rest of the scan and checks that only the last byte's padding
// comes before the end marker; `end` is the bit after the last MCU.
bool EndJpegWalk(JpegWalk& walk, JpegBitAt& end);

// Appends to `out` the band's scan data: from `start` to `end` (a later
// start, or the walk's end) of `data`, which holds the file's bytes from
// offset `dataAt` on, through `end`'s byte. Then pads with 1 bits.
void SpliceJpegBand(const uint8_t* data, int64_t dataAt, const JpegBandStart& start, JpegBitAt end,
                    std::vector<uint8_t>& out);
