// Loading the filter module and resolving FilterGetTitle, FilterProc and
// FilterOption at ordinals 1, 2 and 3.
#include "host/filter_module.h"

#include <atomic>
#include <cstring>

#include "os/text.h"

namespace {

// The routine at `ordinal` and under `name`; null (and `message`) unless
// both are there and the same.
FARPROC Resolve(HMODULE handle, WORD ordinal, const char* name, const std::string& modulePath, Message& message) {
    FARPROC byOrdinal = GetProcAddress(handle, MAKEINTRESOURCEA(ordinal));
    FARPROC byName = GetProcAddress(handle, name);
    const char* lack = byOrdinal == nullptr && byName == nullptr ? "host-entry-missing"
                       : byOrdinal == nullptr                    ? "host-entry-no-ordinal"
                       : byName == nullptr                       ? "host-entry-no-name"
                       : byOrdinal != byName                     ? "host-entry-different"
                                                                 : nullptr;
    if (lack == nullptr) return byOrdinal;
    message = Msg(lack, {{"module", modulePath}, {"ordinal", std::to_string(ordinal)}, {"name", name}});
    return nullptr;
}

// The thread inside a routine of the module, or 0. One call runs at a time.
std::atomic<DWORD> g_threadInModule{0};

// Marks the calling thread as inside the module for the guard's lifetime.
struct InsideModule {
    InsideModule() { g_threadInModule = GetCurrentThreadId(); }
    ~InsideModule() { g_threadInModule = 0; }
    InsideModule(const InsideModule&) = delete;
    InsideModule& operator=(const InsideModule&) = delete;
};

template <typename Proc>
Proc As(FARPROC routine) {
    Proc proc;
    static_assert(sizeof proc == sizeof routine, "code pointers");
    std::memcpy(&proc, &routine, sizeof proc);
    return proc;
}

}  // namespace

ModuleStatus LoadFilterModule(const std::wstring& path, FilterModule& module, Message& message) {
    const std::string shown = Utf8FromWide(path);
    // The module's own folder is searched for what it imports.
    module.handle = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module.handle == nullptr) {
        const DWORD code = GetLastError();
        message = Msg("host-module-unloadable",
                      {{"module", shown}, {"code", std::to_string(code)}, SystemWin32("system", code)});
        return ModuleStatus::NotLoaded;
    }
    FARPROC title = Resolve(module.handle, 1, "FilterGetTitle", shown, message);
    FARPROC proc = title ? Resolve(module.handle, 2, "FilterProc", shown, message) : nullptr;
    FARPROC option = proc ? Resolve(module.handle, 3, "FilterOption", shown, message) : nullptr;
    if (option == nullptr) {
        UnloadFilterModule(module);
        return ModuleStatus::MissingEntry;
    }
    module.getTitle = As<FilterGetTitleFn>(title);
    module.proc = As<FilterProcFn>(proc);
    module.option = As<FilterOptionFn>(option);
    return ModuleStatus::Ok;
}

void UnloadFilterModule(FilterModule& module) {
    if (module.handle != nullptr) FreeLibrary(module.handle);
    module = FilterModule{};
}

std::string FilterTitle(const FilterModule& module) {
    // Room to spare beyond the nine bytes; the last byte always ends it.
    char title[64] = {};
    int32_t third = 0;
    int32_t fourth = 0;
    {
        InsideModule inside;
        module.getTitle(nullptr, title, &third, &fourth);
    }
    title[sizeof title - 1] = '\0';
    return Utf8FromCodePage(std::string(title, std::strlen(title)), 932);
}

int32_t CallFilterProc(const FilterModule& module, HWND window, const ImageInfo* image,
                       RowProcCell storeRow, RowProcCell fetchRow, const char* settingsDir) {
    InsideModule inside;
    return module.proc(window, image, storeRow, fetchRow, settingsDir);
}

int32_t CallFilterOption(const FilterModule& module, HWND window, const char* settingsDir) {
    InsideModule inside;
    return module.option(window, settingsDir);
}

bool CrashedInsideModule() { return g_threadInModule == GetCurrentThreadId(); }
