// Fuzz target: the WebP decoder, on any file. The input is the file itself,
// so the seed corpus is plain WebP files of every kind (written by the codec
// tests' own writers, tests/imageio/webp_codec_test.cpp). What is checked is
// in tests/fuzz/fuzz_image_read.h: a clear refusal or exactly the header's
// rows, inside the limits, the same after Restart and in a second decoder,
// with no byte of a row left unwritten.
#include "imageio/image_codec.h"
#include "tests/fuzz/fuzz_image_read.h"

namespace {
constexpr uint64_t kMaxPixels = 1u << 20;  // several passes over a megapixel stay quick
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckDecoder(data, size, FileFormat::Webp, CheckedOpener<FileFormat::Webp>, kMaxPixels);
    return 0;
}
