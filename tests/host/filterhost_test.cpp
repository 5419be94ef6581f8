// What only filterhost.exe does, under Wine: it prints the module's title
// from Shift-JIS, tells apart a module that does not load, one that lacks an
// entry point, one whose FilterProc fails and one that crashes, and opens the real module's
// options dialog with the folder it is given as settingsDir.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <png.h>

#include "tests/host/test_files.h"
#include "tests/host/tool_runner.h"
#include "tests/support/english_left.h"
#include "tests/support/files.h"
#include "job/exit_codes.h"

namespace {

std::string Host() { return JoinPath(ProgramFolder(), "filterhost.exe"); }
std::string Beside(const char* name) { return JoinPath(ProgramFolder(), name); }

std::string SmallPng(const std::string& folder) {
    const std::string path = JoinPath(folder, "in.png");
    EXPECT_TRUE(WriteBytes(path, MakePng({PNG_COLOR_TYPE_RGB, 8}, 5, 4, 1)));
    return path;
}

TEST(FilterHost, PrintsTheTitleOfTheRealModule) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    // Said with -v only: a run that succeeds prints nothing.
    const ToolRun quiet = RunTool({Host(), SmallPng(folder), JoinPath(folder, "out.png")});
    ASSERT_EQ(quiet.exitCode, kExitOk) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    const ToolRun run = RunTool({Host(), "-v", SmallPng(folder), JoinPath(folder, "out.png")});
    ASSERT_EQ(run.exitCode, kExitOk) << run.err;
    // Shift-JIS 83 56 83 83 81 5B 83 76 comes out as UTF-8 "シャープ".
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "filter: \xE3\x82\xB7\xE3\x83\xA3\xE3\x83\xBC\xE3\x83\x97\n");
    // The title of another module, through --module.
    const ToolRun other = RunTool({Host(), "-v", "--module", Beside("lm_test_failing.dll"), "--options", folder});
    EXPECT_EQ(other.out.substr(0, other.out.find('\n') + 1), "filter: \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n");
}

TEST(FilterHost, ModuleFailuresHaveTheirMessageAndExitCode) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string input = SmallPng(folder);
    const std::string notADll = JoinPath(folder, "garbage.dll");
    ASSERT_TRUE(WriteBytes(notADll, std::vector<uint8_t>(4096, 0x5A)));
    const std::string out = JoinPath(folder, "out.png");

    const struct {
        const char* what;
        std::string module;
        int exitCode;
        const char* message;
        const char* japanese = nullptr;  // where it is checked in Japanese too
    } cases[] = {
        {"no such file", JoinPath(folder, "none.dll"), kExitModuleLoad, "cannot load filter module",
         "filterhost: フィルタモジュール '"},
        {"not a DLL", notADll, kExitModuleLoad, "cannot load filter module"},
        {"no FilterOption", Beside("lm_test_no_option.dll"), kExitModuleEntry,
         "lacks entry point ordinal 3 FilterOption (neither by ordinal nor by name)",
         "に入口（序数 3、FilterOption）がありません（序数でも名前でも見つかりません）"},
        {"ordinals swapped", Beside("lm_test_swapped.dll"), kExitModuleEntry,
         "lacks entry point ordinal 2 FilterProc (the ordinal and the name lead to different routines)"},
        {"FilterProc returns 0", Beside("lm_test_failing.dll"), kExitFilterFailed,
         "the filter failed (FilterProc returned 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = RunTool({Host(), "--module", c.module, input, out});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(PathExists(out));
        if (c.japanese == nullptr) continue;
        const ToolRun ja = RunTool({Host(), "--module", c.module, input, out}, {"LMFOCUS_LANG=ja"});
        EXPECT_EQ(ja.exitCode, c.exitCode);
        EXPECT_NE(ja.err.find(c.japanese), std::string::npos) << ja.err;
        if (c.exitCode == kExitModuleLoad) {
            // The system's reason inside the tool's words, in the line's language.
            EXPECT_NE(ja.err.find("' を読み込めません（エラー 126: "), std::string::npos) << ja.err;
            EXPECT_EQ(ja.err.find("cannot load"), std::string::npos) << ja.err;
        }
    }
}

// A module that crashes ends the run at once, in the classic form and in a
// batch (where the crash in FilterGetTitle comes in the parent, which loads
// the module first, and the one in FilterProc in each child): the crash
// code and the module named, an exit code of its own, no debugger, nothing
// written and no temporary file left.
TEST(FilterHost, ACrashingModuleEndsTheRunAtOnceAndWritesNothing) {
    const struct {
        const char* what;
        const char* module;
        std::vector<std::string> form;  // after the module; {} is the classic form
    } cases[] = {
        {"FilterProc, one thread", "lm_test_crash_proc.dll", {"-j", "1"}},
        {"FilterProc, overlapped", "lm_test_crash_proc.dll", {"-j", "4"}},
        {"FilterProc, batch", "lm_test_crash_proc.dll", {"-o", "out"}},
        {"FilterGetTitle", "lm_test_crash_title.dll", {}},
        {"FilterGetTitle, batch", "lm_test_crash_title.dll", {"-o", "out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder scratch;
        const std::string& folder = scratch.Path();
        const std::string input = JoinPath(folder, "in.png");
        ASSERT_TRUE(WriteBytes(input, MakePng({PNG_COLOR_TYPE_RGB, 8}, 300, 200, 3)));
        const bool batch = !c.form.empty() && c.form[0] == "-o";
        if (batch) {
            ASSERT_TRUE(MakeFolder(JoinPath(folder, "out")));
        }
        std::vector<std::string> args = {Host(), "--module", Beside(c.module)};
        for (const std::string& arg : c.form) args.push_back(arg == "out" ? JoinPath(folder, "out") : arg);
        args.push_back(input);
        if (!batch) args.push_back(JoinPath(folder, "out.png"));

        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, kExitModuleCrashed) << run.err;
        EXPECT_NE(run.err.find("the filter module crashed (0xC0000005)"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("debugger"), std::string::npos) << run.err;
        const std::set<std::string> expected = batch ? std::set<std::string>{"in.png", "out"}
                                                     : std::set<std::string>{"in.png"};
        EXPECT_EQ(Listing(folder), expected);
        if (batch) {
            EXPECT_TRUE(Listing(JoinPath(folder, "out")).empty());
        }
        // In Japanese: the crash line made before the crash (in a batch, the
        // child's, as the parent passes it on).
        const ToolRun japanese = RunTool(args, {"LMFOCUS_LANG=ja"});
        EXPECT_EQ(japanese.exitCode, kExitModuleCrashed) << japanese.err;
        EXPECT_NE(japanese.err.find("フィルタモジュールがクラッシュしました（0xC0000005）"), std::string::npos)
            << japanese.err;
    }
}

// The language: the user's UI language (Wine's follows the locale the
// program runs in, the caller's) unless LMFOCUS_LANG says;
// Japanese on a console of its own (WriteConsoleW) and into a file (UTF-8).
TEST(FilterHost, SpeaksTheUsersLanguage) {
    const LANGID ui = GetUserDefaultUILanguage();
    const bool japaneseUi = PRIMARYLANGID(ui) == LANG_JAPANESE;
    std::printf("GetUserDefaultUILanguage: 0x%04X\n", static_cast<unsigned>(ui));
    const struct {
        const char* environment;
        bool japanese;
    } cases[] = {{"LMFOCUS_LANG=", japaneseUi}, {"LMFOCUS_LANG=ja", true}, {"LMFOCUS_LANG=en", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const ToolRun run = RunTool({Host(), "--quality", "0", "a.png", "b.png"}, {c.environment});
        EXPECT_EQ(run.exitCode, kExitUsage);
        const std::string said = c.japanese ? "filterhost: --quality には 1 から 100 までの整数を指定します（'0' は使えません）\n"
                                            : "filterhost: --quality takes a whole number from 1 to 100, not '0'\n";
        EXPECT_EQ(run.err.substr(0, said.size()), said) << run.err;
    }
    bool key = false;
    const ToolRun shown = RunToolWithConsole({Host()}, ConsoleKind::Own, key, {"LMFOCUS_LANG=ja"});
    EXPECT_EQ(shown.exitCode, kExitOk);
    EXPECT_TRUE(key) << shown.out;
    EXPECT_NE(shown.out.find("画像やフォルダを filterhost.exe（またはそのショートカット）にドロップします。"), std::string::npos)
        << shown.out;
    EXPECT_EQ(shown.out.find("drop pictures"), std::string::npos) << shown.out;
    for (size_t start = 0; start < shown.out.size();) {
        const size_t end = std::min(shown.out.find('\n', start), shown.out.size());
        const std::string line = shown.out.substr(start, end - start);
        EXPECT_EQ(EnglishLeft(line, {}), "") << line;
        start = end + 1;
    }
}

// Started in a console of its own (Explorer, a shortcut, "Send to") every
// name is an INPUT written beside itself, whatever options come with it,
// and the window waits for a key; a double-click without files explains
// itself. In a console shared with its caller (a command prompt) the
// classic form keeps its meaning: two names are INPUT and OUTPUT, even
// when both exist.
TEST(FilterHost, FromExplorerFilesAreSharpenedBesideThemselves) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string a = JoinPath(folder, "a.png");
    const std::string b = JoinPath(folder, "b.png");
    ASSERT_TRUE(WriteBytes(a, MakePng({PNG_COLOR_TYPE_RGB, 8}, 21, 13, 70)));
    ASSERT_TRUE(WriteBytes(b, MakePng({PNG_COLOR_TYPE_RGB, 8}, 17, 9, 71)));
    const std::vector<uint8_t> bBefore = ReadBytes(b);

    bool key = false;
    ToolRun run = RunToolWithConsole({Host(), a, b}, ConsoleKind::Own, key);
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_TRUE(key) << "no wait for a key: " << run.out;
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"a.png", "a-sharp.png", "b.png", "b-sharp.png"}));
    EXPECT_EQ(ReadBytes(b), bBefore);
    EXPECT_NE(run.out.find(a + " -> " + JoinPath(folder, "a-sharp.png")), std::string::npos) << run.out;
    // The same bytes as the classic form.
    const std::string classic = JoinPath(folder, "classic.png");
    ASSERT_EQ(RunTool({Host(), a, classic}).exitCode, kExitOk);
    EXPECT_EQ(ReadBytes(JoinPath(folder, "a-sharp.png")), ReadBytes(classic));
    ASSERT_TRUE(DeleteFileW(Wide(classic).c_str()));

    // A shortcut's options come with the names: still every name an INPUT,
    // written beside, nothing replaced; the window waits for a key unless
    // --no-pause.
    const std::vector<uint8_t> aBefore = ReadBytes(a);
    run = RunToolWithConsole({Host(), "--no-pause", a, b}, ConsoleKind::Own, key);
    EXPECT_EQ(run.exitCode, kExitOk) << run.out;
    EXPECT_FALSE(key) << run.out;
    EXPECT_TRUE(PathExists(JoinPath(folder, "a-sharp (2).png")));
    EXPECT_TRUE(PathExists(JoinPath(folder, "b-sharp (2).png")));
    run = RunToolWithConsole({Host(), "--quality", "85", a, b}, ConsoleKind::Own, key);
    EXPECT_EQ(run.exitCode, kExitOk) << run.out;
    EXPECT_TRUE(key);
    EXPECT_TRUE(PathExists(JoinPath(folder, "a-sharp (3).png")));
    EXPECT_TRUE(PathExists(JoinPath(folder, "b-sharp (3).png")));
    EXPECT_EQ(ReadBytes(a), aBefore);
    EXPECT_EQ(ReadBytes(b), bBefore);
    // A usage error, or a failure, waits for a key, --no-pause or not, so
    // that it can be read.
    run = RunToolWithConsole({Host(), "--quality", "85"}, ConsoleKind::Own, key);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.out;
    EXPECT_TRUE(key) << run.out;
    EXPECT_NE(run.out.find("name one or more INPUT files or folders"), std::string::npos) << run.out;
    run = RunToolWithConsole({Host(), "--no-pause", "--quality", "500", a}, ConsoleKind::Own, key);
    EXPECT_EQ(run.exitCode, kExitUsage) << run.out;
    EXPECT_TRUE(key) << run.out;
    // Two names, the second new: no OUTPUT either, but a missing INPUT
    // beside one written.
    run = RunToolWithConsole({Host(), a, JoinPath(folder, "new.png")}, ConsoleKind::Own, key);
    EXPECT_EQ(run.exitCode, kExitSomeFailed) << run.out;
    EXPECT_TRUE(key);
    EXPECT_FALSE(PathExists(JoinPath(folder, "new.png")));
    EXPECT_TRUE(PathExists(JoinPath(folder, "a-sharp (4).png")));

    run = RunToolWithConsole({Host()}, ConsoleKind::Own, key);
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_TRUE(key);
    EXPECT_NE(run.out.find("drop pictures or a folder on filterhost.exe"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("shell:sendto"), std::string::npos) << run.out;

    const std::string out = JoinPath(folder, "out.png");
    ASSERT_TRUE(WriteBytes(out, {'o', 'l', 'd'}));
    run = RunToolWithConsole({Host(), a, out}, ConsoleKind::Shared, key);
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    EXPECT_FALSE(key);
    EXPECT_EQ(ReadBytes(out), ReadBytes(JoinPath(folder, "a-sharp.png")));  // replaced, as asked
    EXPECT_FALSE(PathExists(JoinPath(folder, "a-sharp (5).png")));
    EXPECT_FALSE(PathExists(JoinPath(folder, "out-sharp.png")));
}

// --version names the engine of the module beside it, or says that there
// is none to be found.
TEST(FilterHost, VersionSaysWhenTheModuleCannotBeFound) {
    const ToolRun found = RunTool({Host(), "--version"});
    EXPECT_EQ(found.exitCode, kExitOk);
    EXPECT_NE(found.out.find("LM_FOCUS.dll's engine on this processor"), std::string::npos) << found.out;
    const TempFolder scratch;
    const std::string alone = JoinPath(scratch.Path(), "filterhost.exe");
    ASSERT_TRUE(WriteBytes(alone, ReadBytes(Host())));
    const ToolRun missing = RunTool({alone, "--version"});
    EXPECT_EQ(missing.exitCode, kExitOk);
    EXPECT_NE(missing.out.find("\nfilter: none: the filter module "), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("LM_FOCUS.dll cannot be found\n"), std::string::npos) << missing.out;
}

// A module that fetches every row last to first and stores row 1 before
// row 0 still gets the right rows and has its stores written in order: the
// host restarts the decoder for rows behind its ring and holds early stores.
TEST(FilterHost, ServesAModuleThatAsksForRowsOutOfOrder) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    for (const PngKind& kind : {PngKind{PNG_COLOR_TYPE_RGB_ALPHA, 8}, PngKind{PNG_COLOR_TYPE_GRAY, 8}}) {
        SCOPED_TRACE(kind.colorType);
        const std::vector<uint8_t> png = MakePng(kind, 13, 40, 6);
        Pixels source;
        ASSERT_TRUE(ReadPng(png, source));
        const std::string input = JoinPath(folder, "in.png");
        const std::string output = JoinPath(folder, "out.png");
        ASSERT_TRUE(WriteBytes(input, png));
        const ToolRun run = RunTool({Host(), "--module", Beside("lm_test_reverse.dll"), input, output});
        ASSERT_EQ(run.exitCode, kExitOk) << run.err;
        bool written = false;
        const Bytes bytes = ReadBytes(output, &written);
        ASSERT_TRUE(written);
        Pixels result;
        ASSERT_TRUE(ReadPng(bytes, result));
        // Every colour sample inverted, alpha as it was.
        Pixels expected = source;
        const bool alpha = source.channels == 4;
        for (size_t i = 0; i < expected.data.size(); ++i) {
            if (!alpha || i % 4 != 3) expected.data[i] = static_cast<uint8_t>(255 - expected.data[i]);
        }
        ASSERT_EQ(result.channels, expected.channels);
        EXPECT_EQ(result.data, expected.data);
    }
}

// Files other programs hold: an input locked against reading is "unreadable"
// (exit 2); an input another program has open for reading is read as usual.
TEST(FilterHost, InputsHeldByOtherPrograms) {
    const TempFolder scratch;
    const std::string& folder = scratch.Path();
    const std::string input = SmallPng(folder);
    const std::string out = JoinPath(folder, "out.png");
    HANDLE locked = CreateFileW(Wide(input).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    ToolRun run = RunTool({Host(), input, out});
    EXPECT_EQ(run.exitCode, kExitInputMissing);
    EXPECT_NE(run.err.find("in.png: cannot open: "), std::string::npos) << run.err;
    EXPECT_FALSE(PathExists(out));
    CloseHandle(locked);

    HANDLE shared = CreateFileW(Wide(input).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    run = RunTool({Host(), input, out});
    EXPECT_EQ(run.exitCode, kExitOk) << run.err;
    CloseHandle(shared);
}

// The first visible dialog of process `pid`, waiting up to a minute for it.
HWND WaitForDialog(DWORD pid) {
    struct Search {
        DWORD pid;
        HWND found;
    } search = {pid, nullptr};
    for (int i = 0; i < 600 && search.found == nullptr; ++i) {
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                auto* s = reinterpret_cast<Search*>(context);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                char className[16] = {};
                GetClassNameA(window, className, sizeof className);
                if (owner == s->pid && IsWindowVisible(window) && std::strcmp(className, "#32770") == 0) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) Sleep(100);
    }
    return search.found;
}

// Runs "filterhost --options folder", ends the dialog with `button` and
// returns the exit code; `out` gets what it wrote on standard output.
int OptionsDialog(const std::string& folder, WPARAM button, std::string& out) {
    std::wstring command = L"\"" + Wide(Host()) + L"\" --options \"" + Wide(folder) + L"\"";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16)) {
        ADD_FAILURE() << "no pipe";
        return -1;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(Wide(Host()).c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        ADD_FAILURE() << "cannot start filterhost.exe";
        return -1;
    }
    HWND dialog = WaitForDialog(process.dwProcessId);
    EXPECT_NE(dialog, nullptr) << "no options dialog";
    if (dialog != nullptr) PostMessageW(dialog, WM_COMMAND, button, 0);
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        ADD_FAILURE() << "filterhost.exe did not end after the dialog";
    }
    GetExitCodeProcess(process.hProcess, &code);
    out.clear();
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) out.append(chunk, got);
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The module's FilterOption returns 1 whatever the button: filterhost.exe
// tells a save from a cancel by the settings file, and says which.
TEST(FilterHost, OptionsDialogKeepsItsSettingsInTheNamedFolder) {
    // Given without a trailing separator: the host adds it for the module.
    const TempFolder scratch;
    const std::string folder = scratch.Path().substr(0, scratch.Path().size() - 1);
    const std::string file = JoinPath(folder, "lm_focus.dat");
    std::string out;
    EXPECT_EQ(OptionsDialog(folder, IDCANCEL, out), kExitOk);
    EXPECT_FALSE(PathExists(file));
    EXPECT_TRUE(EndsWith(out, "cancelled; settings unchanged\n")) << out;

    EXPECT_EQ(OptionsDialog(folder, IDOK, out), kExitOk);
    EXPECT_TRUE(EndsWith(out, "settings saved to " + file + "\n")) << out;
    bool saved = false;
    const Bytes bytes = ReadBytes(file, &saved);
    ASSERT_TRUE(saved);
    ASSERT_EQ(bytes.size(), 64u);
    int32_t direction = 0, achromatic = 0;
    std::memcpy(&direction, &bytes[56], 4);
    std::memcpy(&achromatic, &bytes[60], 4);
    EXPECT_EQ(direction, 1);  // first use: the defaults
    EXPECT_EQ(achromatic, 1);

    // With a file there: a cancel leaves it, OK writes it again.
    EXPECT_EQ(OptionsDialog(folder, IDCANCEL, out), kExitOk);
    EXPECT_TRUE(EndsWith(out, "cancelled; settings unchanged\n")) << out;
    EXPECT_TRUE(ReadBytes(file) == bytes);
    Sleep(20);  // a later write time than the last save's
    EXPECT_EQ(OptionsDialog(folder, IDOK, out), kExitOk);
    EXPECT_TRUE(EndsWith(out, "settings saved to " + file + "\n")) << out;
}

TEST(FilterHost, OptionsNeedAnExistingFolder) {
    const TempFolder scratch;
    const std::string missing = JoinPath(scratch.Path(), "none");
    const ToolRun run = RunTool({Host(), "--options", missing});
    EXPECT_EQ(run.exitCode, kExitUsage);
    EXPECT_NE(run.err.find("does not exist"), std::string::npos) << run.err;
}

}  // namespace
