// Loading a filter module of the host contract and finding its three entry
// points, each by ordinal and by name; both must lead to the same routine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "contract/host_contract.h"
#include "os/message.h"

struct FilterModule {
    HMODULE handle = nullptr;
    FilterGetTitleFn getTitle = nullptr;      // ordinal 1
    FilterProcFn proc = nullptr;            // ordinal 2
    FilterOptionFn option = nullptr;        // ordinal 3
};

enum class ModuleStatus {
    Ok,
    NotLoaded,     // LoadLibrary failed
    MissingEntry,  // an entry point is missing by ordinal or by name, or they differ
};

// Loads `path` (a full path) and resolves the entry points. On failure the
// module is unloaded again and `message` says why (a message of the
// catalogue, job/catalogue.cpp's host-* rows), naming the entry point by
// ordinal and name.
ModuleStatus LoadFilterModule(const std::wstring& path, FilterModule& module, Message& message);

void UnloadFilterModule(FilterModule& module);

// The module's routines, called as a host calls them. While one runs (its
// own code, and the host's row routines it calls back), the calling thread
// is marked as inside the module, so that a crash there is known to be the
// module's (CrashedInsideModule).

// The module's title (Shift-JIS) as UTF-8.
std::string FilterTitle(const FilterModule& module);
int32_t CallFilterProc(const FilterModule& module, HWND window, const ImageInfo* image,
                       RowProcCell storeRow, RowProcCell fetchRow, const char* settingsDir);
int32_t CallFilterOption(const FilterModule& module, HWND window, const char* settingsDir);

// Whether the calling thread is inside one of the module's routines. Safe
// in a crash handler.
bool CrashedInsideModule();
