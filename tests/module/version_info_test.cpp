// The version resources of LM_FOCUS.dll and filterhost.exe, read back as
// Explorer's Details tab reads them (version.dll's GetFileVersionInfoW and
// VerQueryValueW, linked by this test only: the DLL itself still imports
// only KERNEL32, USER32 and msvcrt, which exports_test.cpp checks). Both
// carry the project's one version, LM_FOCUS_VERSION, handed to this test
// from project(VERSION).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

// The resource of `file`, or empty when it has none.
std::vector<uint8_t> VersionInfo(const std::string& file) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(Wide(file).c_str(), &handle);
    if (size == 0) return {};
    std::vector<uint8_t> info(size);
    if (!GetFileVersionInfoW(Wide(file).c_str(), 0, size, info.data())) return {};
    return info;
}

// A string of the block 040904B0 (U.S. English, Unicode); "" when missing.
std::string StringValue(std::vector<uint8_t>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || value == nullptr) return "";
    return Utf8(static_cast<const wchar_t*>(value));
}

std::string Dotted(DWORD high, DWORD low) {
    char text[64];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
    return text;
}

TEST(VersionInfo, TheDllAndTheHostCarryTheProjectsVersion) {
    const struct {
        const char* file;
        DWORD fileType;
        const char* description;
    } files[] = {
        {"LM_FOCUS.dll", VFT_DLL, "LM_FOCUS 3x3 sharpen filter plug-in"},
        {"filterhost.exe", VFT_APP, "LM_FOCUS reference host: image files through the filter plug-in"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> info = VersionInfo(JoinPath(ProgramFolder(), f.file));
        ASSERT_FALSE(info.empty()) << "no version resource";
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS), std::string(LM_FOCUS_VERSION) + ".0");
        EXPECT_EQ(Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
                  std::string(LM_FOCUS_VERSION) + ".0");
        EXPECT_EQ(fixed->dwFileType, f.fileType);
        EXPECT_EQ(StringValue(info, L"FileVersion"), LM_FOCUS_VERSION);
        EXPECT_EQ(StringValue(info, L"ProductVersion"), LM_FOCUS_VERSION);
        EXPECT_EQ(StringValue(info, L"ProductName"), "LM_FOCUS");
        EXPECT_EQ(StringValue(info, L"FileDescription"), f.description);
        EXPECT_EQ(StringValue(info, L"OriginalFilename"), f.file);
    }
}

}  // namespace
