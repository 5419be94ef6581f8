// A stand-in filter module that crashes, for the host's crash tests: with
// CRASH_IN_TITLE its FilterGetTitle writes through a null pointer; without,
// its FilterProc fetches row 0 as a module does and then writes through a
// null pointer. Built twice (crash_title.def, crash_proc.def).
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "contract/host_contract.h"

namespace {

int32_t* volatile g_null = nullptr;

}  // namespace

extern "C" int32_t FilterGetTitle(void*, char* title, int32_t* third, int32_t* fourth) {
#ifdef CRASH_IN_TITLE
    *g_null = 1;
#endif
    // "テスト" in Shift-JIS.
    const unsigned char kTitle[7] = {0x83, 0x65, 0x83, 0x58, 0x83, 0x67, 0x00};
    std::memcpy(title, kTitle, sizeof kTitle);
    *third = 1;
    *fourth = 10;
    return 1;
}

extern "C" int32_t FilterProc(HostWindow, const ImageInfo* image, RowProcCell, RowProcCell fetchRow,
                              const char*) {
    std::vector<uint8_t> row(3 * static_cast<size_t>(image->width));
    (*fetchRow)(0, 0, image->width - 1, row.data(), -1);
    *g_null = row[0];
    return 1;
}

extern "C" int32_t FilterOption(HostWindow, const char*) { return 1; }

static_assert(std::is_same_v<decltype(&FilterGetTitle), FilterGetTitleFn>);
static_assert(std::is_same_v<decltype(&FilterProc), FilterProcFn>);
static_assert(std::is_same_v<decltype(&FilterOption), FilterOptionFn>);
