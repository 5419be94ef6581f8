// A stand-in filter module for the host's failure tests: its FilterProc
// returns 0 at once, as a module does that gets no working memory. Built
// three times with different export tables (the .def files beside it).
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "contract/host_contract.h"

extern "C" int32_t FilterGetTitle(void*, char* title, int32_t* third, int32_t* fourth) {
    // "テスト" in Shift-JIS.
    const unsigned char kTitle[7] = {0x83, 0x65, 0x83, 0x58, 0x83, 0x67, 0x00};
    std::memcpy(title, kTitle, sizeof kTitle);
    *third = 1;
    *fourth = 10;
    return 1;
}

extern "C" int32_t FilterProc(HostWindow, const ImageInfo*, RowProcCell, RowProcCell, const char*) {
    return 0;
}

extern "C" int32_t FilterOption(HostWindow, const char*) { return 1; }

// The entry points have the contract's types, as a host calls them.
static_assert(std::is_same_v<decltype(&FilterGetTitle), FilterGetTitleFn>);
static_assert(std::is_same_v<decltype(&FilterProc), FilterProcFn>);
static_assert(std::is_same_v<decltype(&FilterOption), FilterOptionFn>);
