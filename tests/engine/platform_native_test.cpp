// The platform services native programs link (lmfocus): a whole filter run
// over them gets its working block and hands every message to the program's
// handler, with the window value the program passed; with no handler the
// messages are dropped and the run still completes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform_native.h"
#include "engine/run_filter.h"
#include "tests/support/reference_sharpen.h"

namespace {

constexpr int32_t kWidth = 5;
constexpr int32_t kHeight = 11;
std::vector<uint8_t> g_image;  // fetched from and stored into in place
std::string g_messages;
HostWindow g_windowSeen = nullptr;

int32_t Fetch(int32_t row, int32_t, int32_t, uint8_t* pixels, int32_t) {
    std::memcpy(pixels, &g_image[size_t(row) * kWidth * 3], kWidth * 3);
    return 0;
}
int32_t Store(int32_t row, int32_t, int32_t, uint8_t* pixels, int32_t) {
    std::memcpy(&g_image[size_t(row) * kWidth * 3], pixels, kWidth * 3);
    return 0;
}

void Handler(HostWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    g_windowSeen = window;
    g_messages += std::to_string(message) + ":" + std::to_string(wParam) + ":" +
                  std::to_string(lParam) + " ";
}

int32_t RunOnce(HostWindow window) {
    g_image.resize(size_t(kWidth) * kHeight * 3);
    for (size_t i = 0; i < g_image.size(); ++i) g_image[i] = static_cast<uint8_t>(i * 41 + 7);
    const RowProc fetch = Fetch, store = Store;
    const ImageInfo image = {kWidth, kHeight};
    return RunFilter(window, &image, &store, &fetch);
}

TEST(NativePlatform, RunGetsItsBlockAndEveryMessageGoesToTheHandler) {
    int windowObject = 0;
    HostWindow window = reinterpret_cast<HostWindow>(&windowObject);
    SetHostMessageHandler(Handler);
    g_messages.clear();
    ASSERT_EQ(RunOnce(window), 1);
    SetHostMessageHandler(nullptr);
    // Rows 0, 5 and 10 of 11: 0, 45 and 90 percent; then the closing message.
    EXPECT_EQ(g_messages, "1024:3:0 1024:3:45 1024:3:90 1024:0:0 ");
    EXPECT_EQ(g_windowSeen, window);

    std::vector<uint8_t> source(g_image.size());
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 41 + 7);
    EXPECT_EQ(g_image, ReferenceSharpen(source.data(), kWidth, kHeight));
}

TEST(NativePlatform, WithoutAHandlerTheMessagesAreDropped) {
    SetHostMessageHandler(nullptr);
    g_messages.clear();
    EXPECT_EQ(RunOnce(nullptr), 1);
    EXPECT_TRUE(g_messages.empty());
}

}  // namespace
