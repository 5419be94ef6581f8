// The real modal options dialog of LM_FOCUS.dll, driven without a person:
// which buttons it marks, what its clicks do to the settings file, and where
// it is placed.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/dialog_driver.h"
#include "tests/support/files.h"
#include "tests/support/plugin.h"

namespace {

using Marks = DialogMarks;

int32_t Field(const Bytes& file, int index) {
    int32_t value = 0;
    std::memcpy(&value, file.data() + 4 * index, 4);
    return value;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir + "lm_focus.dat";
        owner = OpenOwnerWindow(100, 100);
        ASSERT_NE(owner, nullptr);
        Load();
    }
    void TearDown() override {
        UnloadPlugin(module);
        CloseOwnerWindow(owner);
    }
    // A freshly loaded module: its record all zero again.
    void Load() {
        if (module != nullptr) {
            ASSERT_TRUE(UnloadPlugin(module));
        }
        module = LoadPlugin();
        ASSERT_NE(module, nullptr);
        filterOption = PluginEntry<FilterOptionFn>(module, "FilterOption");
        ASSERT_NE(filterOption, nullptr);
    }
    // Shows the dialog, runs the script on it, and checks that it came up
    // and was ended by the script, not by the watchdog.
    void Show(const DialogScript& script) {
        const DialogRun run = RunOptionsDialog(filterOption, owner, dir, script);
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.scriptRan) << "the dialog never came up";
        EXPECT_FALSE(run.watchdogFired) << "the dialog was still open: ended by the watchdog";
    }
    Marks ShowAndPress(int button) {
        Marks seen{};
        Show([&](HWND dialog) {
            seen = ReadMarks(dialog);
            ClickButton(dialog, button);
        });
        return seen;
    }
    Bytes FileBytes() const { return ReadBytes(file); }
    static Bytes Settings(int32_t direction, int32_t achromatic) {
        Bytes bytes(64);
        for (int i = 0; i < 56; ++i) bytes[i] = uint8_t(0x20 + i);
        std::memcpy(bytes.data() + 56, &direction, 4);
        std::memcpy(bytes.data() + 60, &achromatic, 4);
        return bytes;
    }
    void WriteSettings(int32_t direction, int32_t achromatic) {
        ASSERT_TRUE(WriteBytes(file, Settings(direction, achromatic)));
    }

    TempFolder folder;
    const std::string dir = folder.Path();
    std::string file;
    HWND owner = nullptr;
    HMODULE module = nullptr;
    FilterOptionFn filterOption = nullptr;
};

TEST_F(DialogTest, FirstUseShowsTheDefaultsAndOkCreatesTheFile) {
    Marks seen{};
    std::wstring caption;
    std::string captionAnsi;
    HWND dialogOwner = nullptr;
    Show([&](HWND dialog) {
        seen = ReadMarks(dialog);
        caption = WindowTextW(dialog);
        captionAnsi = WindowTextA(dialog);
        dialogOwner = GetWindow(dialog, GW_OWNER);
        EXPECT_EQ(WindowTextW(GetDlgItem(dialog, 2)), L"ｷｬﾝｾﾙ");
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(seen, (Marks{BST_UNCHECKED, BST_CHECKED, BST_CHECKED}));
    EXPECT_EQ(caption, L"シャープ");
    EXPECT_EQ(captionAnsi, "\x83\x56\x83\x83\x81\x5B\x83\x76") << "code page 932";
    EXPECT_EQ(dialogOwner, owner);
    Bytes expected(64, 0);  // a fresh module: fourteen zero fields, then 1 and 1
    expected[56] = 1;
    expected[60] = 1;
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(DialogTest, DirectionChoiceRoundTrips) {
    Show([](HWND dialog) {
        ClickButton(dialog, 110);
        EXPECT_EQ(ReadMarks(dialog), (Marks{BST_CHECKED, BST_UNCHECKED, BST_CHECKED}));
        ClickButton(dialog, IDOK);
    });
    ASSERT_EQ(FileBytes().size(), 64u);
    EXPECT_EQ(Field(FileBytes(), 14), 0);
    EXPECT_EQ(Field(FileBytes(), 15), 1);

    Load();  // as a host started anew
    Show([](HWND dialog) {
        EXPECT_EQ(ReadMarks(dialog), (Marks{BST_CHECKED, BST_UNCHECKED, BST_CHECKED}));
        ClickButton(dialog, 111);
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(Field(FileBytes(), 14), 1);
    EXPECT_EQ(ShowAndPress(IDCANCEL), (Marks{BST_UNCHECKED, BST_CHECKED, BST_CHECKED}));
}

TEST_F(DialogTest, TwoCommandsForTheCheckBoxLeaveItAsItWas) {
    WriteSettings(0, 1);
    Show([](HWND dialog) {
        SendCommand(dialog, 100);
        SendCommand(dialog, 100);
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(Field(FileBytes(), 15), 1);

    Show([](HWND dialog) {  // the same through the keyboard: Space twice
        PressSpaceOn(dialog, 100);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 100), UINT(BST_UNCHECKED));
        PressSpaceOn(dialog, 100);
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(Field(FileBytes(), 15), 1);

    Show([](HWND dialog) {  // and once: cleared
        PressSpaceOn(dialog, 100);
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(Field(FileBytes(), 15), 0);
    EXPECT_EQ(ShowAndPress(IDCANCEL), (Marks{BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED}));
}

TEST_F(DialogTest, CancelAndCloseBoxLeaveTheFileAsItWas) {
    WriteSettings(0, 0);
    const Bytes before = FileBytes();
    ASSERT_EQ(before.size(), 64u);
    auto clickEverything = [](HWND dialog) {
        EXPECT_EQ(ReadMarks(dialog), (Marks{BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED}));
        ClickButton(dialog, 111);
        PressSpaceOn(dialog, 100);
        EXPECT_EQ(ReadMarks(dialog), (Marks{BST_UNCHECKED, BST_CHECKED, BST_CHECKED}));
    };
    Show([&](HWND dialog) {
        clickEverything(dialog);
        ClickButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(FileBytes(), before);
    Show([&](HWND dialog) {  // the clicks above were never saved: the file is shown again
        clickEverything(dialog);
        PressCloseBox(dialog);
    });
    EXPECT_EQ(FileBytes(), before);

    DeleteFileA(file.c_str());
    Show([](HWND dialog) {
        ClickButton(dialog, 110);
        ClickButton(dialog, IDCANCEL);
    });
    EXPECT_TRUE(FileBytes().empty()) << "Cancel creates no file";
}

// The 0 x 0 check box is not seen but stays a visible, enabled tab stop,
// between the direction radios and OK in the tab order.
TEST_F(DialogTest, UnseenCheckBoxStaysInTheTabOrder) {
    Show([](HWND dialog) {
        HWND box = GetDlgItem(dialog, 100);
        RECT rect{};
        GetClientRect(box, &rect);
        EXPECT_EQ(rect.right, 0);
        EXPECT_EQ(rect.bottom, 0);
        EXPECT_TRUE(IsWindowVisible(box));
        EXPECT_TRUE(IsWindowEnabled(box));
        EXPECT_EQ(GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDOK), TRUE), box);
        EXPECT_EQ(GetNextDlgTabItem(dialog, box, FALSE), GetDlgItem(dialog, IDOK));
        ClickButton(dialog, IDCANCEL);
    });
}

// Keys go through the dialog manager's own handling: Enter presses the
// default button (OK), Escape cancels.
TEST_F(DialogTest, EnterConfirmsAndEscapeCancels) {
    Show([](HWND dialog) {
        ClickButton(dialog, 110);
        PressKeyOn(dialog, 110, VK_RETURN);
    });
    ASSERT_EQ(FileBytes().size(), 64u);
    EXPECT_EQ(Field(FileBytes(), 14), 0);
    const Bytes before = FileBytes();
    Show([](HWND dialog) {
        ClickButton(dialog, 111);
        PressKeyOn(dialog, 111, VK_ESCAPE);
    });
    EXPECT_EQ(FileBytes(), before);
}

// A dialog that cannot be created (here: a CBT hook refuses its window)
// gives -1 from the dialog service, which is not 0: the record as loaded is
// saved. (An owner that is no window gives 0 instead, and nothing is saved.)
HHOOK g_refuseHook = nullptr;
LRESULT CALLBACK RefuseDialogs(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) return 1;  // refuse every window
    return CallNextHookEx(g_refuseHook, code, wParam, lParam);
}

TEST_F(DialogTest, DialogThatCannotBeCreatedStillSaves) {
    g_refuseHook = SetWindowsHookExA(WH_CBT, RefuseDialogs, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_refuseHook, nullptr);
    const DialogRun run = RunOptionsDialog(filterOption, owner, dir, [](HWND dialog) {
        ClickButton(dialog, IDCANCEL);
    });
    UnhookWindowsHookEx(g_refuseHook);
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(run.scriptRan) << "no dialog was expected to come up";
    Bytes expected(64, 0);  // a fresh module, no file: the defaults as loaded
    expected[56] = 1;
    expected[60] = 1;
    EXPECT_EQ(FileBytes(), expected);
}

// Values no dialog ever saves come from a file as they are: any 32-bit
// value must bring the dialog up, and a confirmed dialog saves them
// unchanged. The radio id 110 + direction is computed without overflow, and
// for anything but 0 and 1 neither radio is marked (-10 would name the
// check box, 110 - 10 = 100, and must leave it alone); any nonzero
// achromatic marks the check box, which has only two states.
TEST_F(DialogTest, OddFieldValuesInTheFileAreShownSafelyAndKept) {
    const struct { int32_t direction, achromatic; } cases[] = {
        {2, 1}, {-1, 1}, {-110, 1}, {INT_MAX, 1}, {INT_MIN, 1}, {INT_MIN + 110, 1},
        {2, 2}, {-1, -1}, {-10, 0}, {INT_MAX, INT_MIN}, {INT_MIN, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " / " + std::to_string(c.achromatic));
        WriteSettings(c.direction, c.achromatic);
        const UINT box = c.achromatic != 0 ? BST_CHECKED : BST_UNCHECKED;
        EXPECT_EQ(ShowAndPress(IDOK), (Marks{BST_UNCHECKED, BST_UNCHECKED, box}));
        EXPECT_EQ(FileBytes(), Settings(c.direction, c.achromatic)) << "saved as it was loaded";
    }
    // A click on a radio replaces the odd value with the radio's own.
    WriteSettings(INT_MIN, 1);
    Show([](HWND dialog) {
        ClickButton(dialog, 110);
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(FileBytes(), Settings(0, 1));
}

TEST_F(DialogTest, IsCentredOnThePrimaryScreenWhereverTheOwnerIs) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Point { int x, y; };
    for (Point at : {Point{0, 0}, Point{700, 600}, Point{-250, -150}, Point{1000, 40}}) {
        MoveWindow(owner, at.x, at.y, 300, 200, TRUE);
        RECT window{}, client{}, units{0, 0, 160, 100};
        Show([&](HWND dialog) {
            GetWindowRect(dialog, &window);
            GetClientRect(dialog, &client);
            MapDialogRect(dialog, &units);
            ClickButton(dialog, IDCANCEL);
        });
        const int width = window.right - window.left;
        const int height = window.bottom - window.top;
        EXPECT_EQ(window.left, (screenWidth - width) / 2) << "owner at " << at.x << "," << at.y;
        EXPECT_EQ(window.top, (screenHeight - height) / 2) << "owner at " << at.x << "," << at.y;
        EXPECT_EQ(client.right, units.right) << "160 dialog units wide";
        EXPECT_EQ(client.bottom, units.bottom) << "100 dialog units high";
    }
}

}  // namespace
