// filterhost.exe: a reference host for filter modules of the host contract.
//
//   filterhost [--module DLL] INPUT OUTPUT    sharpen INPUT into OUTPUT
//   filterhost [--module DLL] --options DIR   the options dialog, settings in DIR
//
// It loads the module (LM_FOCUS.dll beside this program unless --module
// names another), prints its title, reads the image (PNG, BMP, JPEG), serves
// its rows from memory through the row routines' cells, draws the progress
// messages its window receives as a bar, calls FilterProc and writes the
// result (PNG or BMP, by OUTPUT's extension). Exit codes: imageio/exit_codes.h.
#include <windows.h>

#include <string>
#include <vector>

#include "host/console.h"
#include "host/filter_module.h"
#include "host/progress_window.h"
#include "host/text.h"
#include "imageio/exit_codes.h"
#include "imageio/image_file.h"
#include "imageio/memory_host.h"

namespace {

const char kUsage[] =
    "usage: filterhost [--module DLL] INPUT OUTPUT\n"
    "       filterhost [--module DLL] --options DIR\n"
    "  INPUT   PNG, BMP or JPEG image to sharpen\n"
    "  OUTPUT  result, PNG or BMP by its extension (an alpha channel is kept)\n"
    "  DIR     folder of the settings file lm_focus.dat\n"
    "  DLL     filter module (default: LM_FOCUS.dll beside filterhost.exe)\n";

struct Arguments {
    std::wstring module;   // empty: the default
    std::wstring options;  // --options DIR
    bool showOptions = false;
    std::vector<std::wstring> files;
};

int Fail(int code, const std::string& message) {
    PrintErr("filterhost: " + message + "\n");
    return code;
}

bool ParseArguments(int argc, wchar_t** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--module" || arg == L"--options") {
            if (i + 1 >= argc) return false;
            (arg == L"--module" ? args.module : args.options) = argv[++i];
            if (arg == L"--options") args.showOptions = true;
        } else if (arg.size() > 1 && arg[0] == L'-' && arg != L"-") {
            return false;
        } else {
            args.files.push_back(arg);
        }
    }
    return args.showOptions ? args.files.empty() : args.files.size() == 2;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    full.resize(written);
    return full;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L".\\" : folder.substr(0, slash + 1);
}

std::wstring FolderOf(const std::wstring& file) {
    const size_t slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L".\\" : file.substr(0, slash + 1);
}

// The settings folder as the module wants it: in the ANSI code page, ending
// in a separator, short enough for the module's 256-byte path.
bool SettingsFolder(const std::wstring& folder, std::string& ansi, std::string& message) {
    std::wstring full = FullPath(folder);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        message = "settings folder '" + Utf8FromWide(folder) + "' does not exist";
        return false;
    }
    if (full.back() != L'\\' && full.back() != L'/') full += L'\\';
    if (!AnsiFromWide(full, ansi)) {
        message = "settings folder '" + Utf8FromWide(full) + "' cannot be named in the system code page";
        return false;
    }
    if (ansi.size() > 243) {
        message = "settings folder '" + Utf8FromWide(full) + "' is too long (at most 243 bytes)";
        return false;
    }
    return true;
}

int ShowOptions(const FilterModule& module, const std::wstring& folder) {
    std::string settingsDir, message;
    if (!SettingsFolder(folder, settingsDir, message)) return Fail(kExitUsage, message);
    HWND window = CreateHostWindow(true);
    if (window == nullptr) return Fail(kExitUsage, "cannot create the host window");
    module.option(window, settingsDir.c_str());
    DestroyHostWindow(window);
    PrintOut("options dialog closed; settings file: " + Utf8FromWide(FullPath(folder)) +
             (folder.back() == L'\\' || folder.back() == L'/' ? "" : "\\") + "lm_focus.dat\n");
    return kExitOk;
}

int FilterFile(const FilterModule& module, const std::wstring& modulePath,
               const std::wstring& inputWide, const std::wstring& outputWide) {
    const std::string input = Utf8FromWide(inputWide);
    const std::string output = Utf8FromWide(outputWide);
    Image image;
    OutputFormat format;
    std::string message;
    const int code = ReadFilterInput(input, output, image, format, message);
    if (code != kExitOk) return Fail(code, message);
    PrintOut(input + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) + "\n");

    HWND window = CreateHostWindow(false);
    if (window == nullptr) return Fail(kExitFilterFailed, "cannot create the host window");
    // The module's own folder; a filter run does not use it.
    std::string settingsDir;
    if (!AnsiFromWide(FolderOf(modulePath), settingsDir)) settingsDir = ".\\";
    ServeImage(image.pixels.get(), image.width, image.height);
    const ImageInfo info = {image.width, image.height};
    const int32_t result = module.proc(window, &info, &g_storeRowCell, &g_fetchRowCell,
                                       settingsDir.c_str());
    EndProgressLine();
    DestroyHostWindow(window);
    if (result == 0) {
        return Fail(kExitFilterFailed, "the filter failed (FilterProc returned 0): no working "
                                       "memory for an image " + std::to_string(image.width) +
                                       " pixels wide; nothing written");
    }

    if (!WriteImageFile(output, image, format, message)) return Fail(kExitOutput, message);
    PrintOut("wrote " + output + "\n");
    return kExitOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        PrintErr(kUsage);
        return kExitUsage;
    }
    const std::wstring modulePath =
        FullPath(args.module.empty() ? ProgramFolder() + L"LM_FOCUS.dll" : args.module);

    FilterModule module;
    std::string message;
    const ModuleStatus status = LoadFilterModule(modulePath, module, message);
    if (status == ModuleStatus::NotLoaded) return Fail(kExitModuleLoad, message);
    if (status != ModuleStatus::Ok) return Fail(kExitModuleEntry, message);
    PrintOut("filter: " + FilterTitle(module) + "\n");

    const int code = args.showOptions ? ShowOptions(module, args.options)
                                      : FilterFile(module, modulePath, args.files[0], args.files[1]);
    UnloadFilterModule(module);
    return code;
}
