// Fuzz target: the PNG decoder, on any file. The input is
// the file itself, so the seed corpus is plain PNG files of every kind.
// What is checked is in tests/fuzz/fuzz_image_read.h: a clear refusal or
// exactly the header's rows, inside the limits, the same after Restart and
// in a second decoder, with no byte of a row left unwritten.
#include <vector>

#include "imageio/image_codec.h"
#include "tests/fuzz/fuzz_image_read.h"

namespace {
constexpr uint64_t kMaxPixels = 1u << 20;  // several passes over a megapixel stay quick
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three inputs in four get their chunk CRCs made right first, so that a
    // mutated header or chunk is decoded rather than refused for its CRC;
    // the rest, and every hostile file, are decoded as they are.
    if (HashBytes(data, size) % 4 != 0 && !ExpectRefusal()) {
        const std::vector<uint8_t> fixed = WithPngCrcs(data, size);
        CheckDecoder(fixed.data(), fixed.size(), FileFormat::Png, CheckedOpener<FileFormat::Png>, kMaxPixels);
    } else {
        CheckDecoder(data, size, FileFormat::Png, CheckedOpener<FileFormat::Png>, kMaxPixels);
    }
    return 0;
}
