// A baseline JPEG's entropy-coded data in restart segments, coded on
// several threads.
//
// The image is cut into strips of a fixed number of MCU rows, chosen from
// the image's size alone (JpegStripMcuRows), and the file says so with a
// DRI of that many MCUs. Each strip is one restart segment: it starts with
// the DC predictors at 0 and ends padded to a whole byte, so it can be
// coded on its own. A worker codes a strip with a compressor of its own,
// set up exactly as the file's (ConfigureJpegCoding: the same quantisation
// and the standard Huffman tables), as a small JPEG of the strip's height,
// and keeps only the scan data between that JPEG's SOS and EOI. The segments
// are then written in order with RST0..RST7 between them. libjpeg itself,
// given the same restart interval and all rows on one thread, writes the
// same bytes: that is the one-thread path (jpeg_encoder.cpp), and the
// tests hold the two to it.
//
// Memory stays bounded whatever the height: workers + 2 strips are in
// flight (each width x strip rows samples, and its coded bytes), and AddRow
// waits when they are all taken. The coded bytes come out through the
// caller's output function, in order, on the thread that calls Start,
// AddRow and Finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <jpeglib.h>

#include "os/message.h"

// How the pixels are coded, the same for the file's compressor and every
// strip's.
struct JpegPixelCoding {
    int components = 3;   // 1 grey, 3 RGB in (YCbCr in the file)
    int quality = 92;     // 1..100
    int lumaH = 1;        // the luma component's sampling factors (chroma 1x1)
    int lumaV = 1;
};

// Sets `cinfo` (created, image size set or not) to code `coding`: colour
// space, libjpeg's defaults, the quality's tables, the accurate integer DCT,
// the standard Huffman tables, the sampling factors. What a file adds
// (progression, JFIF, restart interval) the caller sets after.
void ConfigureJpegCoding(j_compress_ptr cinfo, const JpegPixelCoding& coding);

// About this many pixels make a strip.
constexpr uint32_t kJpegStripPixels = 64u << 10;

// The MCU rows of each strip (the last may have fewer) for an image of
// `width` x `height` coded as `coding`: as many as hold about
// kJpegStripPixels, at least 1, and no more than DRI's 16 bits can count;
// 0 when the whole image fits in one strip (then the file has no restart
// markers, as before there were strips).
uint32_t JpegStripMcuRows(uint32_t width, uint32_t height, const JpegPixelCoding& coding);

// The restart interval (MCUs) the file states for those strips; 0: none.
unsigned JpegRestartInterval(uint32_t width, uint32_t height, const JpegPixelCoding& coding);

// Takes `size` coded bytes; false when they cannot be written (the output
// keeps its own reason).
using JpegSegmentOutput = bool (*)(void* context, const uint8_t* data, size_t size);

struct JpegStripJob;

// One image's scan data. Every call returns false with `error` once
// something failed (the library stopping, out of memory, the output
// refusing): the first failure is latched, and later calls give it again.
class JpegStripEncoder {
  public:
    JpegStripEncoder();
    // Stops and joins the workers, also when Finish was never called.
    ~JpegStripEncoder();
    JpegStripEncoder(const JpegStripEncoder&) = delete;
    JpegStripEncoder& operator=(const JpegStripEncoder&) = delete;

    // Starts the workers (at most `threads` and 4, and no more than there
    // are strips; none when the system gives none: then each strip is coded
    // on the calling thread, with the same bytes). The image must have
    // more than one strip (JpegStripMcuRows > 0).
    bool Start(uint32_t width, uint32_t height, const JpegPixelCoding& coding, int threads, JpegSegmentOutput output,
               void* context, Message& error);
    // Row after row, `height` of them, width * components samples each.
    bool AddRow(const uint8_t* row, Message& error);
    // After the last row: the remaining segments (the caller writes EOI).
    bool Finish(Message& error);
    // Whether the latched failure came from the output function.
    bool OutputFailed() const;
    // The number of worker threads running (0: all on the calling thread).
    int Workers() const;

  private:
    std::unique_ptr<JpegStripJob> job_;
};
