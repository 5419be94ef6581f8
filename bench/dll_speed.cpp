// Times FilterProc of LM_FOCUS.dll builds as a host calls it: LoadLibrary,
// the export at ordinal 2, an in-memory image served by fetch and store
// routines that copy rows. Also checks that every build gives the same bytes.
//   dll_speed.exe FAST_DLL OTHER_DLL...
// Names without a directory are found beside this program. Rounds alternate
// between the DLLs, each loaded and freed again, so that both see the same
// machine; the median per DLL is reported, and each other DLL's time as a
// multiple of the first's.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contract/host_contract.h"

namespace {

constexpr int32_t kWidth = 4096;
constexpr int32_t kHeight = 1024;
constexpr int kRounds = 7;

std::vector<uint8_t> g_source, g_destination;

int32_t FetchRow(int32_t row, int32_t, int32_t, uint8_t* pixels, int32_t) {
    std::memcpy(pixels, g_source.data() + 3 * size_t(kWidth) * row, 3 * size_t(kWidth));
    return 0;
}
int32_t StoreRow(int32_t row, int32_t, int32_t, uint8_t* pixels, int32_t) {
    std::memcpy(g_destination.data() + 3 * size_t(kWidth) * row, pixels, 3 * size_t(kWidth));
    return 0;
}
const RowProc kFetchCell = FetchRow;
const RowProc kStoreCell = StoreRow;

std::string BesideThisProgram(const char* name) {
    if (std::strchr(name, '\\') != nullptr || std::strchr(name, '/') != nullptr) return name;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path);
    directory.erase(directory.find_last_of('\\') + 1);
    return directory + name;
}

// One timed FilterProc call in seconds; negative when the DLL cannot be used.
double TimeOneRun(const std::string& dll, std::vector<uint8_t>& output) {
    HMODULE module = LoadLibraryA(dll.c_str());
    if (module == nullptr) return -1;
    // Through void* : FARPROC's own type says nothing about the export's.
    const auto filterProc = reinterpret_cast<FilterProcFn>(
        reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(2))));
    double seconds = -1;
    if (filterProc != nullptr) {
        const ImageInfo image = {kWidth, kHeight};
        char settingsDir[] = ".\\";
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        const int32_t result = filterProc(nullptr, &image, &kStoreCell, &kFetchCell, settingsDir);
        QueryPerformanceCounter(&end);
        if (result == 1) {
            seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
            output = g_destination;
        }
    }
    FreeLibrary(module);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dll_speed FAST_DLL OTHER_DLL...\n");
        return 2;
    }
    g_source.resize(3 * size_t(kWidth) * kHeight);
    uint32_t state = 12345;
    for (uint8_t& byte : g_source) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    g_destination.assign(g_source.size(), 0);

    const int dllCount = argc - 1;
    std::vector<std::vector<double>> times(dllCount);
    std::vector<std::vector<uint8_t>> outputs(dllCount);
    for (int round = 0; round < kRounds; ++round) {
        for (int d = 0; d < dllCount; ++d) {
            const double seconds = TimeOneRun(BesideThisProgram(argv[d + 1]), outputs[d]);
            if (seconds < 0) {
                std::fprintf(stderr, "dll_speed: cannot run FilterProc of %s\n", argv[d + 1]);
                return 1;
            }
            times[d].push_back(seconds);
        }
    }

    std::printf("FilterProc over a %d x %d image, median of %d runs:\n", kWidth, kHeight, kRounds);
    std::vector<double> medians(dllCount);
    for (int d = 0; d < dllCount; ++d) {
        std::sort(times[d].begin(), times[d].end());
        medians[d] = times[d][kRounds / 2];
        std::printf("  %-24s %8.2f ms  %8.1f Mpix/s\n", argv[d + 1], medians[d] * 1e3,
                    double(kWidth) * kHeight / medians[d] / 1e6);
    }
    bool same = true;
    for (int d = 1; d < dllCount; ++d) {
        std::printf("  %s is %.2f times faster than %s\n", argv[1], medians[d] / medians[0],
                    argv[d + 1]);
        same = same && outputs[d] == outputs[0];
    }
    std::printf("  output bytes identical across the DLLs: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
