// Replays a fuzz target's committed inputs in the normal test run: every
// file in the folders named on the command line is fed to the target's
// LLVMFuzzerTestOneInput once, in name order. A wrong result aborts inside
// the target; this program fails too when it found no input at all, so a
// mistyped folder cannot pass unnoticed. Missing folders are allowed (a
// target with no findings has no regression folder).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (!fs::is_directory(argv[i], error)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[i])) {
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        // An exactly sized copy on the heap, so AddressSanitizer sees a read
        // past the input's end.
        std::vector<uint8_t> input(bytes);
        std::fprintf(stderr, "replay %s (%zu bytes)\n", path.string().c_str(), input.size());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
