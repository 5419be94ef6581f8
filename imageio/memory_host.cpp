// In-memory row routines over one packed 24-bit image.
#include "imageio/memory_host.h"

#include <cstddef>
#include <cstring>

namespace {
// Copies runs of pixels between a caller's buffer and one image held elsewhere, behind a bounds
// check shared by both directions. ServeImage sets the file-wide state first; until then each
// request is refused and counted. The state has no locking, and the image is borrowed, so it must
// outlive the requests made on it.
uint8_t* g_rgb = nullptr;
int32_t g_width = 0;
int32_t g_height = 0;
int64_t g_refused = 0;

// The row's bytes for columns first .. last, or null when out of range.
uint8_t* Span(int32_t row, int32_t first, int32_t last, const uint8_t* pixels, size_t& bytes) {
    if (g_rgb == nullptr || pixels == nullptr || row < 0 || row >= g_height || first < 0 ||
        last < first || last >= g_width) {
        ++g_refused;
        return nullptr;
    }
    // Both column bounds are inclusive: columns 2 to 4 are 3 pixels, 9 bytes.
    bytes = 3 * (static_cast<size_t>(last) - static_cast<size_t>(first) + 1);
    // Widened before multiplying, so a large image cannot overflow 32 bits. Rows have no padding:
    // row 1, column 2 of a 10-wide image starts at byte 36.
    return g_rgb + (static_cast<size_t>(row) * static_cast<size_t>(g_width) +
                    static_cast<size_t>(first)) * 3;
}
}  // namespace

RowProc g_fetchRowCell = MemoryFetchRow;
RowProc g_storeRowCell = MemoryStoreRow;

void ServeImage(uint8_t* rgb, int32_t width, int32_t height) {
    g_rgb = rgb;
    g_width = width;
    g_height = height;
    g_refused = 0;
}

int32_t MemoryFetchRow(int32_t row, int32_t firstColumn, int32_t lastColumn, uint8_t* pixels,
                       int32_t /*extra*/) {
    size_t bytes = 0;
    uint8_t* span = Span(row, firstColumn, lastColumn, pixels, bytes);
    if (span == nullptr) return 0;
    std::memcpy(pixels, span, bytes);
    return 1;
}

int32_t MemoryStoreRow(int32_t row, int32_t firstColumn, int32_t lastColumn, uint8_t* pixels,
                       int32_t /*extra*/) {
    size_t bytes = 0;
    uint8_t* span = Span(row, firstColumn, lastColumn, pixels, bytes);
    if (span == nullptr) return 0;
    std::memcpy(span, pixels, bytes);
    return 1;
}

int64_t RefusedRowRequests() { return g_refused; }
