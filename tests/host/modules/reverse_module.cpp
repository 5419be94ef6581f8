// A stand-in filter module that asks for rows in an order no sound filter
// uses: it fetches every row from the last to the first, then stores the
// rows in order, each fetched again and inverted (255 - value), the last
// row's store first held back by one. A host must serve each fetch the
// right row whatever the order, and write the stores in image order.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "contract/host_contract.h"

extern "C" int32_t FilterGetTitle(void*, char* title, int32_t* third, int32_t* fourth) {
    std::strcpy(title, "reverse");
    *third = 1;
    *fourth = 10;
    return 1;
}

extern "C" int32_t FilterProc(HostWindow, const ImageInfo* image, RowProcCell store, RowProcCell fetch,
                              const char*) {
    const int32_t width = image->width;
    const int32_t height = image->height;
    std::vector<uint8_t> row(3 * static_cast<size_t>(width));
    for (int32_t y = height - 1; y >= 0; --y) (*fetch)(y, 0, width - 1, row.data(), -1);
    // Rows 1 and 0 swapped: row 1 is stored first and must wait for row 0.
    for (int32_t k = 0; k < height; ++k) {
        const int32_t y = height > 1 && k < 2 ? 1 - k : k;
        (*fetch)(y, 0, width - 1, row.data(), -1);
        for (uint8_t& v : row) v = static_cast<uint8_t>(255 - v);
        (*store)(y, 0, width - 1, row.data(), -1);
    }
    return 1;
}

extern "C" int32_t FilterOption(HostWindow, const char*) { return 1; }

// The entry points have the contract's types, as a host calls them.
static_assert(std::is_same_v<decltype(&FilterGetTitle), FilterGetTitleFn>);
static_assert(std::is_same_v<decltype(&FilterProc), FilterProcFn>);
static_assert(std::is_same_v<decltype(&FilterOption), FilterOptionFn>);
