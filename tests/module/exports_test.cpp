// LM_FOCUS.dll as the loader sees it: its export table (ordinals, names, the
// module name, the entry routine at ordinal 10) and its import table, read
// from the PE headers of the loaded image.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/plugin.h"

namespace {

// Reads the headers of the loaded image directly and compares them with what GetProcAddress
// returns. SetUp loads the module and finds its NT headers through the DOS header, giving null if
// either signature is wrong. Directory then picks a data directory from those headers, and At
// turns the relative addresses found there into pointers. These pointers lead into the mapped
// module itself, so they hold only until TearDown unloads it.
const IMAGE_NT_HEADERS64* NtHeaders(HMODULE module) {
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// Adding the address straight to the module handle works because the loader has mapped each
// section at its virtual address; the same sum on raw file bytes would miss. Nothing checks the
// range, so callers test a directory address for zero first.
template <typename T>
const T* At(HMODULE module, DWORD rva) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(module) + rva);
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadPlugin();
        ASSERT_NE(module, nullptr) << "LM_FOCUS.dll beside " << ProgramFolder();
        nt = NtHeaders(module);
        // A fatal check, since the tests dereference nt without looking.
        ASSERT_NE(nt, nullptr);
    }
    void TearDown() override { UnloadPlugin(module); }
    const IMAGE_DATA_DIRECTORY& Directory(int index) const {
        return nt->OptionalHeader.DataDirectory[index];
    }
    HMODULE module = nullptr;
    const IMAGE_NT_HEADERS64* nt = nullptr;
};

TEST_F(ExportsTest, IsA64BitDll) {
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
}

TEST_F(ExportsTest, OrdinalsFindTheSameRoutinesAsNames) {
    struct Entry { WORD ordinal; const char* name; };
    const Entry entries[] = {
        {1, "FilterGetTitle"}, {2, "FilterProc"}, {3, "FilterOption"}, {10, "_DllMainCRTStartup"}};
    for (const Entry& e : entries) {
        FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal));
        ASSERT_NE(byOrdinal, nullptr) << "ordinal " << e.ordinal;
        EXPECT_EQ(byOrdinal, GetProcAddress(module, e.name)) << e.name;
    }
    // The gap between the named ordinals must resolve to nothing, and so must 11, just past the
    // last one.
    for (WORD ordinal = 4; ordinal <= 9; ++ordinal) {
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    }
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(11)), nullptr);
}

TEST_F(ExportsTest, ExportTableNamesTheModuleAndHoldsNothingElse) {
    const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(dir.VirtualAddress, 0u);
    const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(module, dir.VirtualAddress);
    EXPECT_STREQ(At<char>(module, exports->Name), "LM_FOCUS.dll");
    EXPECT_EQ(exports->Base, 1u);
    ASSERT_EQ(exports->NumberOfFunctions, 10u);
    const DWORD* functions = At<DWORD>(module, exports->AddressOfFunctions);
    // A slot is the ordinal minus the base of 1, so slots 3 to 8 are ordinals 4 to 9. An unused
    // ordinal keeps a zero entry in the table.
    for (int slot = 3; slot <= 8; ++slot) EXPECT_EQ(functions[slot], 0u) << "ordinal " << slot + 1;

    std::set<std::string> names;
    const DWORD* namePointers = At<DWORD>(module, exports->AddressOfNames);
    // The set makes the comparison independent of the table's order, while an extra or missing
    // name still fails.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.insert(At<char>(module, namePointers[i]));
    EXPECT_EQ(names, (std::set<std::string>{"FilterGetTitle", "FilterProc", "FilterOption",
                                            "_DllMainCRTStartup"}));
}

TEST_F(ExportsTest, OrdinalTenIsTheModulesEntryPoint) {
    const auto* entry = reinterpret_cast<const uint8_t*>(module) + nt->OptionalHeader.AddressOfEntryPoint;
    ASSERT_NE(nt->OptionalHeader.AddressOfEntryPoint, 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(GetProcAddress(module, MAKEINTRESOURCEA(10))), entry);
}

// The runtime is linked in, so every DLL the module needs is one of the
// system's own, found in the system folder.
TEST_F(ExportsTest, ImportsOnlySystemDlls) {
    const IMAGE_DATA_DIRECTORY& dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(dir.VirtualAddress, 0u);
    std::vector<std::string> imported;
    // The descriptor array carries no count; an entry whose Name is zero ends it.
    for (const auto* d = At<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); d->Name != 0; ++d) {
        // Lower-cased because the case of a DLL name in an import table can vary, while the set
        // lookup below is exact.
        imported.push_back(Lower(At<char>(module, d->Name)));
    }
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "msvcrt.dll"};
    char systemFolder[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(systemFolder, MAX_PATH), 0u);
    EXPECT_FALSE(imported.empty());
    for (const std::string& name : imported) {
        EXPECT_TRUE(system.count(name)) << "imports " << name;
        const std::string path = std::string(systemFolder) + "\\" + name;
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
    }
    // Delay-loaded DLLs sit in a directory of their own, which the loop above would not see.
    EXPECT_EQ(Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).VirtualAddress, 0u);
}

}  // namespace
