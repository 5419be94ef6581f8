// One sharpen path over many rows of 4096 pixels, for counting instructions
// per pixel with callgrind (scripts/callgrind.sh collects only inside the
// path's own function):
//   callgrind_row avx2|sse2|literal ROWS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/convolve.h"
#include "engine/convolve_sharpen.h"
#include "engine/cpu_features.h"

// Fills three neighbouring rows with repeatable random bytes, then runs the chosen convolution on
// them ROWS times, changing one byte of the middle row between calls and summing one output byte
// per call into a printed checksum.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: callgrind_row avx2|sse2|literal ROWS\n");
        return 2;
    }
    const char* path = argv[1];
    // Text that is not a number gives 0: the loop is skipped and the checksum stays 0.
    const int rows = std::atoi(argv[2]);
    const int32_t width = 4096;
    // Checked first, since AVX2 instructions would fault on a CPU without them.
    if (std::strcmp(path, "avx2") == 0 && !CpuHasAvx2()) {
        std::fprintf(stderr, "callgrind_row: this CPU has no AVX2\n");
        return 1;
    }
    std::vector<uint8_t> prev(3 * width), cur(prev.size()), next(prev.size()), out(prev.size());
    // Working rows two pixels wider than the image, 12294 bytes against 12288; only the literal
    // path takes them.
    std::vector<uint8_t> e1(3 * (width + 2)), e2(e1.size()), e3(e1.size());
    // The fixed seed gives every path the same input, so their counts and checksums compare.
    std::mt19937 random(1);
    for (auto* row : {&prev, &cur, &next}) {
        for (uint8_t& b : *row) b = static_cast<uint8_t>(random());
    }
    unsigned checksum = 0;
    for (int r = 0; r < rows; ++r) {
        if (std::strcmp(path, "avx2") == 0) {
            ConvolveRowSharpenAvx2(out.data(), prev.data(), cur.data(), next.data(), width);
        } else if (std::strcmp(path, "sse2") == 0) {
            // Any other name, even a misspelt one, falls through to the literal path below.
            ConvolveRowSharpenSse2(out.data(), prev.data(), cur.data(), next.data(), width);
        } else {
            ConvolveRowLiteral(out.data(), prev.data(), cur.data(), next.data(), e1.data(),
                               e2.data(), e3.data(), width, kSharpenSettings);
        }
        // The index wraps at 12288 bytes, so row 12288 reads byte 0 again.
        checksum += out[r % out.size()];
        cur[r % cur.size()] ^= 1;  // each row a little different
    }
    std::printf("%d rows of %d pixels, checksum %u\n", rows, width, checksum);
    return 0;
}
