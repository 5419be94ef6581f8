// Fuzz target: every way of computing a row gives the bytes of
// ConvolveRowLiteral, the step-by-step reference.
//
// Input: a mode byte, the width (1..4096), then the settings, then pixel
// bytes. One input in four uses the exact sharpen values and one in four
// the sharpen values with one field nudged or the channel flags varied, so
// the dispatcher's fast paths and its choice between paths are both worked
// hard; the rest use arbitrary fields (divisor 0 and -1, extreme taps and
// bias are frequent). Every row and scratch row is exactly sized on the
// heap, so AddressSanitizer reports any read or write past its end.
//
// Checked: ConvolveRow, and with the sharpen values the SSE2 and (when the
// CPU has it) AVX2 paths and the scalar edge routine over the whole row,
// all equal ConvolveRowLiteral byte for byte; no path changes a source row;
// the dispatcher's result does not depend on what the scratch rows held.
#include <cstring>
#include <vector>

#include "engine/convolve.h"
#include "engine/convolve_sharpen.h"
#include "engine/cpu_features.h"
#include "contract/filter_settings.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr int32_t kMaxWidth = 4096;

FilterSettings TakeSettings(FuzzInput& in, uint8_t mode) {
    FilterSettings settings = kSharpenSettings;
    int32_t fields[16];  // the record as its sixteen fields, in order
    std::memcpy(fields, &settings, sizeof(settings));
    switch (mode % 4) {
        case 0:  // the exact sharpen values
            break;
        case 1: {  // sharpen values, one field nudged, flags any value
            const uint8_t field = TakeByte(in) % 14;
            fields[field] += static_cast<int8_t>(TakeByte(in));
            for (int i = 11; i < 14; ++i) fields[i] = static_cast<int8_t>(TakeByte(in)) / 32;
            break;
        }
        default:  // anything at all
            for (int i = 0; i < 14; ++i) fields[i] = TakeEdgyInt(in);
            break;
    }
    // The engine never reads these; give them noise all the same.
    fields[14] = static_cast<int32_t>(TakeU32(in));
    fields[15] = static_cast<int32_t>(TakeU32(in));
    std::memcpy(&settings, fields, sizeof(settings));
    return settings;
}

void ExpectSameRow(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                   const char* path, int32_t width) {
    for (size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(expected[i] == actual[i], "%s differs at byte %zu of width %d: %u vs %u",
                   path, i, width, unsigned(actual[i]), unsigned(expected[i]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in = {data, size, 0};
    const uint8_t mode = TakeByte(in);
    const int32_t width = 1 + TakeU16(in) % kMaxWidth;
    const FilterSettings settings = TakeSettings(in, mode);

    const size_t rowBytes = 3 * static_cast<size_t>(width);
    const size_t extBytes = 3 * (static_cast<size_t>(width) + 2);
    ByteSource pixels = {&in, 0x9E3779B9u ^ static_cast<uint32_t>(size * 2654435761u)};
    std::vector<uint8_t> rows[3];
    for (std::vector<uint8_t>& row : rows) {
        row.resize(rowBytes);
        for (uint8_t& byte : row) byte = NextPixelByte(pixels);
    }
    const std::vector<uint8_t> before[3] = {rows[0], rows[1], rows[2]};

    std::vector<uint8_t> ext[3];
    for (std::vector<uint8_t>& row : ext) row.assign(extBytes, 0);
    std::vector<uint8_t> expected(rowBytes);
    ConvolveRowLiteral(expected.data(), rows[0].data(), rows[1].data(), rows[2].data(),
                       ext[0].data(), ext[1].data(), ext[2].data(), width, settings);

    // The dispatcher, with scratch rows full of leftovers from another row.
    for (std::vector<uint8_t>& row : ext) {
        for (uint8_t& byte : row) byte = NextPixelByte(pixels);
    }
    std::vector<uint8_t> actual(rowBytes, 0xA5);
    ConvolveRow(actual.data(), rows[0].data(), rows[1].data(), rows[2].data(), ext[0].data(),
                ext[1].data(), ext[2].data(), width, settings);
    ExpectSameRow(expected, actual, "ConvolveRow", width);

    if (HasSharpenValues(settings)) {
        actual.assign(rowBytes, 0x5A);
        ConvolveRowSharpenSse2(actual.data(), rows[0].data(), rows[1].data(), rows[2].data(),
                               width);
        ExpectSameRow(expected, actual, "ConvolveRowSharpenSse2", width);
        if (CpuHasAvx2()) {
            actual.assign(rowBytes, 0x5A);
            ConvolveRowSharpenAvx2(actual.data(), rows[0].data(), rows[1].data(),
                                   rows[2].data(), width);
            ExpectSameRow(expected, actual, "ConvolveRowSharpenAvx2", width);
        }
        actual.assign(rowBytes, 0x5A);
        SharpenBytesScalar(actual.data(), rows[0].data(), rows[1].data(), rows[2].data(), width,
                           0, 3 * width);
        ExpectSameRow(expected, actual, "SharpenBytesScalar", width);
    }

    for (int k = 0; k < 3; ++k) {
        FUZZ_CHECK(rows[k] == before[k], "source row %d was changed", k);
    }
    return 0;
}
