// lmfocus [options] INPUT OUTPUT: sharpens an image file natively, with the
// filter engine linked in; lmfocus [options] -o DIR INPUT... sharpens many,
// each in a child process of lmfocus itself (batch/batch.h). The job is the one filterhost.exe does
// (job/sharpen_file.h); here the filter is RunFilter on the native
// platform, whose window messages go to a handler that feeds the progress
// bar.
#include <string>
#include <vector>

#include "engine/convolve.h"
#include "engine/platform_native.h"
#include "engine/run_filter.h"
#include "batch/batch.h"
#include "batch/child_process.h"
#include "os/console.h"
#include "job/exit_codes.h"
#include "job/options.h"
#include "job/progress_bar.h"
#include "job/sharpen_file.h"
#include "job/version.h"

namespace {

// The native platform hands the engine's window messages to this handler.
void OnMessage(HostWindow /*window*/, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kProgressMessage) OnProgressMessage(wParam, lParam);
}

int32_t RunNative(void* /*context*/, const ImageInfo* image, RowProcCell storeRow,
                  RowProcCell fetchRow) {
    return RunFilter(nullptr, image, storeRow, fetchRow);
}

}  // namespace

int main(int argc, char** argv) {
    SpeakJapanese(UserWantsJapanese());
    const std::vector<std::string> args(argv + 1, argv + argc);
    ToolOptions options;
    Message error;
    if (!ParseToolOptions(args, ToolKind::Native, options, error)) {
        PrintErrRendered(UsageError("lmfocus", error));
        return kExitUsage;
    }
    if (options.help) {
        PrintOutRendered(ToolUsageSaid("lmfocus", ToolKind::Native));
        return kExitOk;
    }
    if (options.version) {
        PrintOutRendered(
            VersionText("lmfocus", Msg("version-engine", {{"simd", SharpenPathName()}}), UserLanguage()));
        return kExitOk;
    }
    if (!options.outputDir.empty() || options.beside) {
        BatchTool tool;
        tool.name = "lmfocus";
        tool.program = SelfProgram();
        return RunBatch(tool, options);
    }
    SetHostMessageHandler(OnMessage);
    FilterRunner runner;
    runner.run = RunNative;
    runner.name = "RunFilter";
    return SharpenFile("lmfocus", options, runner);
}
