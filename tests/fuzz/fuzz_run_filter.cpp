// Fuzz target: RunFilter against a host whose image, routines and allocator
// are chosen by the input, through the native platform stand-in.
//
// Input: a flags byte (failing allocation, failing lock, a host that stores
// into its own source image, a fetch routine swapped in its cell part way,
// a tall image), width and height (including 0 and negatives), the call at
// which the swap happens, the record's prior contents, then pixel bytes.
//
// Checked for every input:
//   - size below 1 or no block: result 0, no fetch, store or message, no
//     block left allocated;
//   - otherwise result 1 and exactly the sequence fetch 0; per row y:
//     progress y*100/H when y is a multiple of 5, fetch y, fetch
//     min(y+1, H-1), store y; then the closing message (0, 0);
//   - every call passes first column 0, last column W-1 and -1, and after
//     the swap the new routine gets every call;
//   - each stored row equals the literal convolution of the clamped source
//     rows (the same whether the host stores into its source image or not);
//   - one block of 28*W + 700 bytes, freed; fields 0..13 of the record hold
//     the sharpen values afterwards, direction and achromatic as they were.
#include <cstring>
#include <vector>

#include "engine/convolve.h"
#include "contract/filter_settings.h"
#include "engine/platform_stub.h"
#include "engine/run_filter.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct Event {
    char kind;        // 'F' fetch, 'S' store, 'M' message
    int routine;      // which fetch routine served it: 0 first, 1 swapped in
    int64_t a, b, c;  // row, first, last (F, S); wParam, lParam (M)
    int64_t extra;
};

struct Host {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
    bool shared = false;
    std::vector<Event> log;
    RowProc fetchCell = nullptr;
    RowProc storeCell = nullptr;
    int64_t swapAtFetch = -1;  // swap the fetch routine after this many fetches
    int64_t fetches = 0;
};

Host* g_host = nullptr;
int g_windowObject;  // any distinct address serves as the window value
HostWindow const g_window = reinterpret_cast<HostWindow>(&g_windowObject);

size_t RowOffset(int32_t row) { return static_cast<size_t>(row) * 3 * g_host->width; }

bool RowInRange(int32_t row) { return row >= 0 && row < g_host->height; }

int32_t FetchSecond(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra);

int32_t Fetch(int routine, int32_t row, int32_t first, int32_t last, uint8_t* pixels,
              int32_t extra) {
    Host& host = *g_host;
    host.log.push_back({'F', routine, row, first, last, extra});
    FUZZ_CHECK(RowInRange(row), "fetch of row %d outside 0..%d", row, host.height - 1);
    std::memcpy(pixels, host.source.data() + RowOffset(row), 3 * size_t(host.width));
    if (++host.fetches == host.swapAtFetch) host.fetchCell = FetchSecond;
    return 7;  // any result: it is ignored
}

int32_t FetchFirst(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra) {
    return Fetch(0, row, first, last, pixels, extra);
}
int32_t FetchSecond(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra) {
    return Fetch(1, row, first, last, pixels, extra);
}

int32_t Store(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t extra) {
    Host& host = *g_host;
    host.log.push_back({'S', 0, row, first, last, extra});
    FUZZ_CHECK(RowInRange(row), "store of row %d outside 0..%d", row, host.height - 1);
    std::vector<uint8_t>& image = host.shared ? host.source : host.destination;
    std::memcpy(image.data() + RowOffset(row), pixels, 3 * size_t(host.width));
    return -3;
}

void OnMessage(HostWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    FUZZ_CHECK(window == g_window, "message to another window");
    FUZZ_CHECK(message == kProgressMessage, "message %u is not WM_USER", message);
    g_host->log.push_back({'M', 0, static_cast<int64_t>(wParam), lParam, 0, 0});
}

int32_t Clamp(int64_t y, int32_t height) {
    return static_cast<int32_t>(y < 0 ? 0 : (y > height - 1 ? height - 1 : y));
}

// The call sequence the driver must produce, as (kind, a, b) triples.
std::vector<Event> ExpectedSequence(int32_t width, int32_t height) {
    std::vector<Event> events;
    const int64_t last = width - 1;
    events.push_back({'F', 0, 0, 0, last, -1});
    for (int32_t y = 0; y < height; ++y) {
        if (y % 5 == 0) events.push_back({'M', 0, 3, int64_t(y) * 100 / height, 0, 0});
        events.push_back({'F', 0, y, 0, last, -1});
        events.push_back({'F', 0, Clamp(int64_t(y) + 1, height), 0, last, -1});
        events.push_back({'S', 0, y, 0, last, -1});
    }
    events.push_back({'M', 0, 0, 0, 0, 0});
    return events;
}

std::vector<uint8_t> ExpectedImage(const std::vector<uint8_t>& image, int32_t width,
                                   int32_t height) {
    const size_t rowBytes = 3 * size_t(width);
    std::vector<uint8_t> out(image.size());
    std::vector<uint8_t> ext[3];
    for (std::vector<uint8_t>& row : ext) row.resize(rowBytes + 6);
    for (int32_t y = 0; y < height; ++y) {
        ConvolveRowLiteral(out.data() + y * rowBytes, image.data() + Clamp(y - 1, height) * rowBytes,
                           image.data() + y * rowBytes,
                           image.data() + Clamp(int64_t(y) + 1, height) * rowBytes,
                           ext[0].data(), ext[1].data(), ext[2].data(), width, kSharpenSettings);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = {data, size, 0};
    const uint8_t flags = TakeByte(in);
    const bool failAllocate = (flags & 0x0F) == 0x01;
    const bool failLock = (flags & 0x0F) == 0x02;
    const bool tall = (flags & 0x0F) == 0x03;
    Host host;
    host.shared = (flags & 0x10) != 0;
    const bool swap = (flags & 0x20) != 0;
    host.width = TakeByte(in) % 66 - 2;  // -2 .. 63
    host.height = tall ? 1 + TakeU16(in) % 2000 : TakeByte(in) % 42 - 2;  // -2 .. 39
    host.swapAtFetch = swap ? TakeU16(in) % (2 * (host.height > 0 ? host.height : 1) + 2) : -1;
    FilterSettings prior;
    uint8_t priorBytes[sizeof(FilterSettings)];
    for (uint8_t& byte : priorBytes) byte = TakeByte(in);
    std::memcpy(&prior, priorBytes, sizeof(prior));
    g_filterSettings = prior;

    const bool validSize = host.width >= 1 && host.height >= 1;
    if (validSize) {
        ByteSource pixels = {&in, 0x2545F491u ^ static_cast<uint32_t>(size)};
        host.source.resize(3 * size_t(host.width) * host.height);
        for (uint8_t& byte : host.source) byte = NextPixelByte(pixels);
        host.destination.assign(host.source.size(), 0);
    }
    const std::vector<uint8_t> original = host.source;

    ResetStubPlatform();
    Stub().failAllocate = failAllocate;
    Stub().failLock = failLock;
    Stub().onMessage = OnMessage;
    g_host = &host;
    host.fetchCell = FetchFirst;
    host.storeCell = Store;
    const ImageInfo image = {host.width, host.height};
    const int32_t result = RunFilter(g_window, &image, &host.storeCell, &host.fetchCell);
    Stub().onMessage = nullptr;
    g_host = nullptr;

    FUZZ_CHECK(Stub().liveBlocks == 0, "%lld blocks left allocated", (long long)Stub().liveBlocks);
    FUZZ_CHECK(Stub().allocations == Stub().frees, "allocations and frees differ");
    FUZZ_CHECK(std::memcmp(&g_filterSettings.direction, &prior.direction, 8) == 0,
               "direction or achromatic changed");
    // The sharpen values written out, not taken from the engine's constant.
    const int32_t sharpen[14] = {2, -94, 2, -94, 488, -94, 2, -94, 2, 0, 120, 1, 1, 1};
    FUZZ_CHECK(std::memcmp(&g_filterSettings, sharpen, sizeof(sharpen)) == 0,
               "fields 0..13 do not hold the sharpen values");

    if (!validSize || failAllocate || failLock) {
        FUZZ_CHECK(result == 0, "result %d for size %dx%d, failed block %d/%d", result,
                   host.width, host.height, failAllocate, failLock);
        FUZZ_CHECK(host.log.empty(), "%zu calls to the host", host.log.size());
        FUZZ_CHECK(host.source == original, "the host's image was touched");
        if (!validSize) FUZZ_CHECK(Stub().allocations == 0, "a block for a bad size");
        return 0;
    }

    FUZZ_CHECK(result == 1, "result %d", result);
    FUZZ_CHECK(Stub().allocations == 1, "%lld blocks", (long long)Stub().allocations);
    FUZZ_CHECK(Stub().lastRequest == 28 * uint64_t(host.width) + 700, "block of %llu bytes",
               (unsigned long long)Stub().lastRequest);
    const std::vector<Event> expected = ExpectedSequence(host.width, host.height);
    FUZZ_CHECK(host.log.size() == expected.size(), "%zu calls, expected %zu", host.log.size(),
               expected.size());
    int64_t fetches = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const Event& got = host.log[i];
        const Event& want = expected[i];
        FUZZ_CHECK(got.kind == want.kind && got.a == want.a && got.b == want.b &&
                       got.c == want.c && got.extra == want.extra,
                   "call %zu: %c %lld %lld %lld %lld, expected %c %lld %lld %lld %lld", i,
                   got.kind, (long long)got.a, (long long)got.b, (long long)got.c,
                   (long long)got.extra, want.kind, (long long)want.a, (long long)want.b,
                   (long long)want.c, (long long)want.extra);
        if (got.kind == 'F') {
            const int routine = host.swapAtFetch > 0 && fetches >= host.swapAtFetch ? 1 : 0;
            FUZZ_CHECK(got.routine == routine, "fetch %lld went to routine %d",
                       (long long)fetches, got.routine);
            ++fetches;
        }
    }
    const std::vector<uint8_t>& output = host.shared ? host.source : host.destination;
    FUZZ_CHECK(output == ExpectedImage(original, host.width, host.height),
               "output differs from the literal convolution (%dx%d, shared %d)", host.width,
               host.height, host.shared);
    return 0;
}
