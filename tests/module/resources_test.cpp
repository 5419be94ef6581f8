// The resources inside LM_FOCUS.dll, read back as the dialog service and
// LoadString would find them, and compared byte for byte with a template and
// a string table built here from the dialog's design: the control table in
// ExpectedTemplate and the string block in ExpectedStringBlock below.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/plugin.h"

namespace {

// Builds the expected resource bytes with Writer and compares them with the bytes ResourceBytes
// copies out of the loaded module. The enumeration callbacks complete the picture: they gather
// names and languages into vectors, so a second copy under another name or language fails too.
// Every lookup by ResourceBytes asks for this one language.
constexpr WORD kLanguage = 1033;

// The id comes first here for easy reading, but ExpectedTemplate writes it after the style and the
// four coordinates, as the resource format orders them.
struct TemplateControl {
    WORD id;
    DWORD style;
    std::u16string text;
    WORD x, y, cx, cy;
};

// Bytes in the order a classic (DLGTEMPLATE) dialog resource holds them.
struct Writer {
    std::vector<uint8_t> bytes;
    // Low byte first: 0x0080 becomes 80 00.
    void Word(WORD value) {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    }
    // Low word first, so 0x90C800C0 is stored as C0 00 C8 90.
    void Dword(DWORD value) {
        Word(WORD(value));
        Word(WORD(value >> 16));
    }
    void Text(const std::u16string& text) {
        for (char16_t c : text) Word(c);
        Word(0);
    }
    // Pads relative to the start of the buffer, so a Writer must hold the template from its very
    // first byte.
    void AlignToDword() {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
};

std::vector<uint8_t> ExpectedTemplate() {
    const TemplateControl controls[] = {
        {0xFFFF, 0x50000007, u"向き", 2, 2, 154, 28},
        {110, 0x50000009, u"左上→右下(&U)", 10, 14, 59, 10},
        {111, 0x50000009, u"右下→左上(&D)", 90, 14, 59, 10},
        {100, 0x50010003, u"無彩色にする(&S)", 8, 36, 0, 0},
        {1, 0x50010001, u"OK", 70, 84, 40, 12},
        {2, 0x50010000, u"ｷｬﾝｾﾙ", 113, 84, 40, 12},
    };
    Writer w;
    w.Dword(0x90C800C0);  // popup, visible, caption, system menu, modal frame, set-font
    w.Dword(0);           // no extended style
    // Must equal the number of rows in the table above.
    w.Word(6);            // controls
    // Position 84, 36, then size 160 by 100, in dialog units.
    w.Word(84);
    w.Word(36);
    w.Word(160);
    w.Word(100);
    w.Word(0);  // no menu
    w.Word(0);  // default dialog class
    w.Text(u"シャープ");
    // Point size and face name are present because the style includes set-font; without that bit
    // they would be read as part of the first control.
    w.Word(12);
    w.Text(u"ＭＳ Ｐゴシック");
    for (const TemplateControl& c : controls) {
        // Each control starts on a 4-byte boundary. Padding goes before a control and not after
        // the last one, so the expected bytes end with its creation-data word.
        w.AlignToDword();
        w.Dword(c.style);
        w.Dword(0);
        w.Word(c.x);
        w.Word(c.y);
        w.Word(c.cx);
        w.Word(c.cy);
        w.Word(c.id);
        w.Word(0xFFFF);  // predefined class by ordinal:
        w.Word(0x0080);  // button
        w.Text(c.text);
        w.Word(0);  // no creation data
    }
    return w.bytes;
}

// The block of strings 96 to 111: each a length and UTF-16 units, only 100 set.
std::vector<uint8_t> ExpectedStringBlock() {
    Writer w;
    // An unset string still takes its zero length word, so the block is 15 x 2 + 2 + 4 x 2 = 40
    // bytes.
    for (int id = 96; id <= 111; ++id) {
        if (id == 100) {
            w.Word(4);
            for (char16_t c : std::u16string(u"シャープ")) w.Word(c);
        } else {
            w.Word(0);
        }
    }
    return w.bytes;
}

// Gives an empty vector when the resource is not found, which then differs from the non-empty
// expected bytes instead of crashing the test.
std::vector<uint8_t> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceExW(module, type, name, kLanguage);
    if (found == nullptr) return {};
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    if (data == nullptr) return {};
    return std::vector<uint8_t>(data, data + SizeofResource(module, found));
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) text += "\n";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        text += ' ';
    }
    return text;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
    auto* names = reinterpret_cast<std::vector<std::wstring>*>(list);
    // A resource name is either a small integer held in the pointer or a real string; the integer
    // must not be dereferenced, so 7 is listed as "#7".
    names->push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(uintptr_t(name)) : name);
    // TRUE keeps the enumeration going, so further entries are collected as well.
    return TRUE;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) {
    reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
    return TRUE;
}

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadPlugin();
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { UnloadPlugin(module); }
    HMODULE module = nullptr;
};

TEST_F(ResourcesTest, DialogTemplateMatchesTheTableByteForByte) {
    const std::vector<uint8_t> expected = ExpectedTemplate();
    const std::vector<uint8_t> actual = ResourceBytes(module, MAKEINTRESOURCEW(5), L"RELIEFDLG");
    EXPECT_EQ(actual, expected) << "in the DLL:" << Hex(actual) << "\nexpected:" << Hex(expected);
    // Resource names are matched without regard to case.
    EXPECT_EQ(ResourceBytes(module, MAKEINTRESOURCEW(5), L"reliefdlg"), expected)
        << "found by its lower-case name too";
}

TEST_F(ResourcesTest, DialogIsStoredOnceUpperCaseInLanguage1033) {
    std::vector<std::wstring> names;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(5), CollectName, LONG_PTR(&names));
    EXPECT_EQ(names, std::vector<std::wstring>{L"RELIEFDLG"});
    std::vector<WORD> languages;
    EnumResourceLanguagesW(module, MAKEINTRESOURCEW(5), L"RELIEFDLG", CollectLanguage,
                           LONG_PTR(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{kLanguage});
}

TEST_F(ResourcesTest, StringTableHoldsOnlyTheTitle) {
    const std::vector<uint8_t> expected = ExpectedStringBlock();
    // Strings are stored in blocks of 16 numbered from 1, so string 100 is in block 100 / 16 + 1 =
    // 7.
    const std::vector<uint8_t> actual = ResourceBytes(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(7));
    EXPECT_EQ(actual, expected) << "in the DLL:" << Hex(actual);
    std::vector<std::wstring> blocks;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(6), CollectName, LONG_PTR(&blocks));
    EXPECT_EQ(blocks, std::vector<std::wstring>{L"#7"});
    std::vector<WORD> languages;
    EnumResourceLanguagesW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(7), CollectLanguage,
                           LONG_PTR(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{kLanguage});

    wchar_t text[32];
    // The returned length leaves out the terminating zero.
    EXPECT_EQ(LoadStringW(module, 100, text, 32), 4);
    EXPECT_EQ(std::wstring(text), L"シャープ");
    // These ids share block 7 with the title, at its ends and on either side of 100; their empty
    // entries load as length 0.
    for (UINT id : {96u, 99u, 101u, 111u}) EXPECT_EQ(LoadStringW(module, id, text, 32), 0) << id;
}

}  // namespace
