// A PNG's image data as one zlib stream, compressed on several threads:
// rows are filtered (libpng's adaptive choice) and deflated in independent
// blocks of whole rows, each primed with the 32 KiB of filtered data before
// it and ended with a sync flush (the last with finish), so the blocks
// join into one ordinary stream. The blocks are the same for any thread
// count, so the bytes never depend on it.
//
// Memory stays bounded whatever the height: a few blocks a thread are in
// flight, and AddRow waits when they are all taken. The compressed bytes
// come out through the caller's output function, in order, on the thread
// that calls Start, AddRow and Finish: the 2-byte zlib header (from Start),
// each block's bytes in one call as soon as it and those before it are
// done, and the 4-byte Adler-32 (from Finish).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "os/message.h"

// About this many filtered bytes make a block (see PngBlockRows).
constexpr size_t kPngBlockBytes = 128u << 10;

// The rows in each block (the last may have fewer): as many whole filtered
// rows (filter byte + width * channels) as fit in kPngBlockBytes, at least 1.
int32_t PngBlockRows(int32_t width, int channels);

// PNG's row filters, as bits of a set: bit t is filter type t.
enum PngFilterBits : unsigned {
    kPngFilterNone = 1u << 0,
    kPngFilterSub = 1u << 1,
    kPngFilterUp = 1u << 2,
    kPngFilterAverage = 1u << 3,
    kPngFilterPaeth = 1u << 4,
};

// The filters tried on each row: None alone when not `adaptive`; otherwise
// all five, less those that mean nothing at this size (as libpng does: a
// single row has no row above, a single column no pixel to the left).
unsigned PngRowFilters(int32_t width, int32_t height, bool adaptive);

// Filters one row of `rowBytes` bytes, `previous` being the row above (all
// zeros for the first row), into out[0] (the filter type) and
// out[1 .. rowBytes]. Of the types in `filters` it takes the one whose
// output has the least sum of |byte as signed|, the lowest type on a tie.
void FilterPngRow(const uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel,
                  unsigned filters, uint8_t* out);

struct PngDeflateSettings {
    int level = 6;      // zlib's 0..9
    int strategy = 0;   // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE ...
    int memLevel = 9;
    bool adaptiveFilters = true;  // false: every row filter None
    int threads = 1;    // workers (at most 64 are started); 1: all on the calling thread
};

// Takes `size` compressed bytes; false when they cannot be written (the
// output keeps its own reason).
using PngDeflateOutput = bool (*)(void* context, const uint8_t* data, size_t size);

struct PngDeflateJob;

// One image's stream. Every call returns false with `error` once something
// failed (a deflate error, out of memory, the output refusing): the first
// failure is latched, and later calls give the same error.
class PngDeflater {
  public:
    PngDeflater();
    // Stops and joins the workers, also when Finish was never called.
    ~PngDeflater();
    PngDeflater(const PngDeflater&) = delete;
    PngDeflater& operator=(const PngDeflater&) = delete;

    // Writes the zlib header and starts the workers (fewer when the system
    // gives fewer; none for a single block). The size is one OpenEncoder
    // checked: at least 1 x 1 pixels of 1 to 4 channels.
    bool Start(int32_t width, int32_t height, int channels, const PngDeflateSettings& settings,
               PngDeflateOutput output, void* context, Message& error);
    // Row after row, `height` of them, width * channels bytes each.
    bool AddRow(const uint8_t* row, Message& error);
    // After the last row: the remaining blocks and the Adler-32 trailer.
    bool Finish(Message& error);
    // Whether the latched failure came from the output function.
    bool OutputFailed() const;
    // The number of worker threads running (0: all on the calling thread).
    int Workers() const;

  private:
    std::unique_ptr<PngDeflateJob> job_;
};
