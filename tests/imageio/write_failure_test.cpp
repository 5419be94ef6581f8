// A full disk as each encoder meets it: the file is the system's full
// device (/dev/full natively; under Wine the same, as Z:\dev\full), whose
// every write fails for want of space. The error names the system's reason:
// natively strerror's, on Windows the Win32 error's text ("There is not
// enough space on the disk"), not the C runtime's errno for it ("Invalid
// argument"); in the language the error is rendered in, so that an English
// line or record never holds the system's Japanese, nor a Japanese line its
// English.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/image_codec.h"
#include "job/message.h"
#include "os/file_access.h"
#include "os/system_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <locale.h>
#endif

namespace {

#if defined(_WIN32)
const char kFullDevice[] = "Z:\\dev\\full";
std::string DiskFullReason(bool japanese) { return Win32ErrorText(ERROR_DISK_FULL, japanese); }
#else
const char kFullDevice[] = "/dev/full";
std::string DiskFullReason(bool japanese) { return ErrnoText(ENOSPC, japanese); }
#endif

// The failure names the full disk in the system's English when rendered in
// English and in the system's Japanese when rendered in Japanese. Natively,
// where the system has the Japanese locale, that is glibc's own wording,
// so that an English text in both would fail here.
void ExpectTheFullDiskInEachLanguage(const Message& error) {
    const std::string english = Render(error, Language::English);
    const std::string japanese = Render(error, Language::Japanese);
    EXPECT_NE(english.find(DiskFullReason(false)), std::string::npos) << english;
    EXPECT_NE(japanese.find(DiskFullReason(true)), std::string::npos) << japanese;
#if !defined(_WIN32)
    EXPECT_NE(english.find(std::strerror(ENOSPC)), std::string::npos) << english;
    const locale_t locale = newlocale(LC_MESSAGES_MASK, "ja_JP.UTF-8", static_cast<locale_t>(0));
    if (locale != static_cast<locale_t>(0)) {
        freelocale(locale);
        EXPECT_NE(japanese.find("デバイスに空き領域がありません"), std::string::npos) << japanese;
        EXPECT_EQ(english.find("デバイス"), std::string::npos) << english;
    }
#endif
}

TEST(WriteFailure, EveryEncoderNamesTheFullDisk) {
    for (FileFormat format : {FileFormat::Png, FileFormat::Jpeg, FileFormat::Bmp, FileFormat::Tiff, FileFormat::Webp}) {
        SCOPED_TRACE(FormatName(format));
        std::FILE* file = std::fopen(kFullDevice, "wb");
        if (file == nullptr) GTEST_SKIP() << "no full device at " << kFullDevice << " here";
        ImageHeader header;
        header.width = 256;
        header.height = 256;
        header.channels = 3;
        EncodeOptions options;
        OpenedEncoder opened = OpenEncoder(format, file, header, options);
        Message error = opened.error;
        bool ok = opened.encoder != nullptr;
        const std::vector<uint8_t> row(static_cast<size_t>(header.width) * 3, 0x5A);
        for (int32_t y = 0; ok && y < header.height; ++y) ok = opened.encoder->WriteRow(row.data(), error);
        if (ok) ok = opened.encoder->Finish(error);
        opened.encoder.reset();
        std::fclose(file);
        EXPECT_FALSE(ok);
        ExpectTheFullDiskInEachLanguage(error);
    }
}

// The reason of a failed write on a plain C stream, as the temporary
// file's final flush gets it.
TEST(WriteFailure, StreamErrorIsTheSystems) {
    std::FILE* file = std::fopen(kFullDevice, "wb");
    if (file == nullptr) GTEST_SKIP() << "no full device at " << kFullDevice << " here";
    const std::vector<char> bytes(100000, 'x');
    ClearStreamError();
    const bool failed = std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0;
    const Message reason = StreamError(errno);
    std::fclose(file);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Render(reason, Language::English), DiskFullReason(false));
    EXPECT_EQ(Render(reason, Language::Japanese), DiskFullReason(true));
}

}  // namespace
