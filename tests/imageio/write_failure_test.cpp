// A full disk as each encoder meets it: the file is the system's full
// device (/dev/full natively; under Wine the same, as Z:\dev\full), whose
// every write fails for want of space. The error names the system's reason:
// natively strerror's, on Windows the Win32 error's text ("There is not
// enough space on the disk"), not the C runtime's errno for it ("Invalid
// argument").
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/image_codec.h"
#include "job/message.h"
#include "os/file_access.h"

#if defined(_WIN32)
#include <windows.h>

#include "os/text.h"
#endif

namespace {

#if defined(_WIN32)
const char kFullDevice[] = "Z:\\dev\\full";
std::string DiskFullReason() { return SystemErrorText(ERROR_DISK_FULL); }
#else
const char kFullDevice[] = "/dev/full";
std::string DiskFullReason() { return std::strerror(ENOSPC); }
#endif

TEST(WriteFailure, EveryEncoderNamesTheFullDisk) {
    for (FileFormat format : {FileFormat::Png, FileFormat::Jpeg, FileFormat::Bmp}) {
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
        EXPECT_NE(Render(error, Language::English).find(DiskFullReason()), std::string::npos) << error;
    }
}

// The reason of a failed write on a plain C stream, as the temporary
// file's final flush gets it.
TEST(WriteFailure, StreamErrorReasonIsTheSystems) {
    std::FILE* file = std::fopen(kFullDevice, "wb");
    if (file == nullptr) GTEST_SKIP() << "no full device at " << kFullDevice << " here";
    const std::vector<char> bytes(100000, 'x');
    ClearStreamError();
    const bool failed = std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0;
    const std::string reason = StreamErrorReason(errno);
    std::fclose(file);
    EXPECT_TRUE(failed);
    EXPECT_EQ(reason, DiskFullReason());
}

}  // namespace
