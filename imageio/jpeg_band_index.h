// Where bands of MCU rows begin in a baseline JPEG without restart markers,
// and how a band is made a JPEG of its own.
//
// IndexJpegBands walks every Huffman code of the single scan once, in
// order, without dequantising, transforming or converting anything, and
// notes at the start of each wanted MCU row where its bits begin and the DC
// predictors there (and, for its first MCU, where each component's first
// DC difference lies). Any flaw (a code no table holds, a marker inside the
// data, data that ends early, more than a byte before the end marker)
// gives no index: the file is then decoded on one thread as before.
//
// SpliceJpegBand then writes a band's scan data from a start point: its
// first MCU with each component's first DC difference re-coded against a
// predictor of 0 (as after a restart), then the file's bits on to the end
// point, byte-stuffed and padded, so that libjpeg decodes the band as a
// file of its own and gets exactly the coefficients of the whole file.
#pragma once

#include <cstdint>
#include <cstdio>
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

struct JpegBandIndex {
    std::vector<JpegBandStart> starts;  // one for each wanted row, in order
    JpegBitAt end;                      // after the last MCU's bits
};

// Walks the scan data of `cinfo` (header read, single scan, Huffman, no
// restart interval) from `scanAt` in `file`, noting the rows in `rows`
// (ascending). False: no index.
bool IndexJpegBands(std::FILE* file, int64_t scanAt, j_decompress_ptr cinfo, const std::vector<uint32_t>& rows,
                    JpegBandIndex& index);

// Appends to `out` the band's scan data: from `start` to `end` (a later
// start, or the index's end) of `data`, which holds the file's bytes from
// offset `dataAt` on, through `end`'s byte. Then pads with 1 bits.
void SpliceJpegBand(const uint8_t* data, int64_t dataAt, const JpegBandStart& start, JpegBitAt end,
                    std::vector<uint8_t>& out);
