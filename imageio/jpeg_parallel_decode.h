// A baseline JPEG with restart markers, decoded in bands of MCU rows on
// several threads, the rows handed out in order.
//
// Planning (PlanJpegBands) reads the scan data once, looking only at its
// markers: the restart markers must come in order (RST0..RST7 in turn), as
// many as the restart interval and the image's MCUs call for, and the end
// marker must follow the last segment directly. Anything else (a marker
// missing, duplicated or out of order, a DRI that does not match the data,
// data cut short, bytes between segments) gives no plan, and the file is
// decoded on one thread as before, with the notices it always had.
//
// A band starts at a restart marker that begins a row of MCUs, so the
// segment starts byte-aligned with its DC predictors at 0, and libjpeg
// decodes it as a small JPEG of its own: the file's tables and DRI, a frame
// of the band's height, the segments renumbered from RST0. libjpeg's
// vertical chroma upsampling (4:2:0, 4:4:0) reads one row of MCUs above
// and the first chroma row below, so there a band is decoded from one MCU
// row before its first (the restart point, its rows skipped) to one pixel
// row past its last, and only its own rows are kept: they are the very
// rows the one-thread decode gives. A band whose decode meets any warning
// is a failure: the caller then decodes the file on one thread from its
// start, which meets the same flaw and says it as it always has.
//
// Memory: workers + 1 bands are in flight, each its rows (width x band
// height x channels) and, until it is decoded, its part of the scan data;
// the rows of all of them stay within a fixed budget, and a file whose
// bands do not fit two workers in it (a wide 4:2:0 photo, whose bands must
// be several rows of MCUs tall to be worth their context rows) gets no
// plan and is decoded on one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

struct JpegBandPlan {
    // The file's own header for a band: SOI, the tables, APP0 and APP14
    // (they say the colour space), DRI, the frame and the scan header; the
    // frame's height is at `heightAt`.
    std::vector<uint8_t> header;
    size_t heightAt = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mcuHeight = 8;   // pixel rows of one row of MCUs
    uint32_t mcuRows = 0;
    int channels = 3;
    J_COLOR_SPACE colourSpace = JCS_YCbCr;  // the file's, as libjpeg read it
    // 1 when libjpeg upsamples chroma vertically (4:2:0, 4:4:0) and reads
    // a row of MCUs above and below for it; else 0.
    uint32_t contextRows = 0;
    // Band k keeps MCU rows firstRow[k] .. firstRow[k + 1] - 1 (the last
    // to mcuRows - 1), and its decode starts at the restart point
    // firstRow[k] - contextRows (row 0 for band 0), whose data starts at
    // dataAt[k].
    std::vector<uint32_t> firstRow;
    std::vector<int64_t> dataAt;
    // The restart points (MCU rows where a segment starts) and where their
    // data starts: a band's data runs to the first point past its last
    // decoded row, or to the end marker.
    std::vector<uint32_t> pointRow;
    std::vector<int64_t> pointAt;
    int64_t endAt = 0;  // the end marker
    uint64_t bandBytes = 0;  // the rows of the tallest band
};

// Plans the bands of the file `cinfo` has read the header of (up to the
// first scan's data, which starts at `scanAt` in `file`; the file itself
// starts at `fileStart`). False, with nothing to plan, for anything but a
// single-scan Huffman file with restart markers in whole rows of MCUs,
// intact as above, and with at least two bands. Leaves the file's position
// wherever it read to.
bool PlanJpegBands(std::FILE* file, int64_t fileStart, int64_t scanAt, j_decompress_ptr cinfo,
                   JpegBandPlan& plan);

struct JpegBandJob;

class JpegBandDecoder {
  public:
    JpegBandDecoder();
    // Stops and joins the workers.
    ~JpegBandDecoder();
    JpegBandDecoder(const JpegBandDecoder&) = delete;
    JpegBandDecoder& operator=(const JpegBandDecoder&) = delete;

    // Starts the workers (at most `threads` and 8; false when none can be had or
    // memory is short: then decode on one thread). The decoder reads the
    // bands' data from `file`, which it owns until it is gone.
    bool Start(std::FILE* file, JpegBandPlan plan, int threads);
    // The next row. False when a band failed (or the file could not be
    // read): the rows handed out so far are right, the rest must come from
    // the one-thread decode.
    bool ReadRow(uint8_t* row);

  private:
    std::unique_ptr<JpegBandJob> job_;
};
