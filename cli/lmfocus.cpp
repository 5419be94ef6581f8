// lmfocus INPUT OUTPUT: sharpens an image file with the filter engine linked
// in, natively. It reads and writes files exactly as filterhost.exe does
// (same decoder, same encoder, same in-memory host), so both give the same
// bytes for the same input; the output format follows OUTPUT's extension.
#include <cstdio>
#include <string>

#include "engine/platform_stub.h"
#include "engine/run_filter.h"
#include "imageio/exit_codes.h"
#include "imageio/image_file.h"
#include "imageio/memory_host.h"
#include "imageio/progress_bar.h"

namespace {

ProgressBar g_bar;

// The native stand-in hands the engine's window messages to this callback.
void OnMessage(HostWindow /*window*/, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message != kProgressMessage) return;
    const std::string text = ProgressUpdate(g_bar, wParam, lParam);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "lmfocus: %s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: lmfocus INPUT OUTPUT\n"
                     "  sharpens INPUT (PNG, BMP or JPEG) with the 3x3 sharpen filter and\n"
                     "  writes OUTPUT as PNG or BMP, by its extension\n");
        return kExitUsage;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    Image image;
    OutputFormat format;
    std::string message;
    const int code = ReadFilterInput(input, output, image, format, message);
    if (code != kExitOk) return Fail(code, message);

    std::printf("%s: %d x %d\n", input.c_str(), image.width, image.height);
    ServeImage(image.pixels.get(), image.width, image.height);
    Stub().onMessage = OnMessage;
    const ImageInfo info = {image.width, image.height};
    if (RunFilter(nullptr, &info, &g_storeRowCell, &g_fetchRowCell) == 0) {
        return Fail(kExitFilterFailed, "the filter failed: no working memory for an image " +
                                           std::to_string(image.width) + " pixels wide");
    }

    if (!WriteImageFile(output, image, format, message)) return Fail(kExitOutput, message);
    std::printf("wrote %s\n", output.c_str());
    return kExitOk;
}
