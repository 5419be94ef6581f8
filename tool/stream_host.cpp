// The process's one streaming run: a ring of decoded rows behind the fetch
// routine, the in-order writer behind the store routine.
#include "tool/stream_host.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

struct RingRow {
    int32_t row = -1;                // the image row held, -1 none
    std::unique_ptr<uint8_t[]> rgb;  // 3 * width
    std::unique_ptr<uint8_t[]> alpha;  // width, for images with alpha
};

struct HeldRow {
    int32_t row = -1;
    std::unique_ptr<uint8_t[]> rgb;
};

struct Stream {
    RowDecoder* decoder = nullptr;
    RowEncoder* encoder = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int channels = 3;
    size_t rgbBytes = 0;
    RingRow ring[kStreamRingRows];
    int32_t nextDecode = 0;  // the row the decoder delivers next
    int32_t nextStore = 0;   // the row the encoder takes next
    std::unique_ptr<uint8_t[]> raw;  // one row as the codecs see it
    HeldRow held[kStreamHeldRows];
    StreamResult result;
};

Stream g_stream;

bool HasAlpha() { return g_stream.channels == 2 || g_stream.channels == 4; }

uint8_t* NewBytes(size_t count) { return new (std::nothrow) uint8_t[count]; }

void Fail(StreamFailure failure, int32_t row, const std::string& message) {
    StreamResult& r = g_stream.result;
    if (r.failure != StreamFailure::None) return;
    r.failure = failure;
    r.failedRow = row;
    r.message = message;
}

bool Failed() { return g_stream.result.failure != StreamFailure::None; }

bool ValidRequest(int32_t row, int32_t first, int32_t last, const uint8_t* pixels) {
    return g_stream.decoder != nullptr && row >= 0 && row < g_stream.height && first == 0 &&
           last == g_stream.width - 1 && pixels != nullptr;
}

RingRow& SlotOf(int32_t row) { return g_stream.ring[row % kStreamRingRows]; }

bool InRing(int32_t row) { return SlotOf(row).row == row; }

// The codec's row `raw` into the filter's pixels and the alpha aside.
void Split(const uint8_t* raw, RingRow& slot) {
    const int32_t width = g_stream.width;
    uint8_t* rgb = slot.rgb.get();
    uint8_t* alpha = slot.alpha.get();
    switch (g_stream.channels) {
        case 1:
            for (int32_t x = 0; x < width; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = raw[x];
            break;
        case 2:
            for (int32_t x = 0; x < width; ++x) {
                rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = raw[2 * x];
                alpha[x] = raw[2 * x + 1];
            }
            break;
        case 3:
            std::memcpy(rgb, raw, g_stream.rgbBytes);
            break;
        default:
            for (int32_t x = 0; x < width; ++x) {
                std::memcpy(rgb + 3 * x, raw + 4 * x, 3);
                alpha[x] = raw[4 * x + 3];
            }
            break;
    }
}

// Decodes forward until `row` is in the ring, restarting first when it lies
// behind. False (failure latched) when the file gives out.
bool DecodeTo(int32_t row) {
    if (InRing(row)) return true;
    std::string error;
    if (row < g_stream.nextDecode) {
        ++g_stream.result.restarts;
        for (RingRow& slot : g_stream.ring) slot.row = -1;
        g_stream.nextDecode = 0;
        if (!g_stream.decoder->Restart(error)) {
            Fail(StreamFailure::Decode, 0, error);
            return false;
        }
    }
    while (g_stream.nextDecode <= row) {
        const int32_t next = g_stream.nextDecode;
        if (!g_stream.decoder->ReadRow(g_stream.raw.get(), error)) {
            Fail(StreamFailure::Decode, next, error);
            return false;
        }
        RingRow& slot = SlotOf(next);
        Split(g_stream.raw.get(), slot);
        slot.row = next;
        ++g_stream.nextDecode;
    }
    return true;
}

// Row `row` of filtered pixels, its alpha put back, to the encoder.
bool WriteRow(int32_t row, const uint8_t* rgb) {
    const int32_t width = g_stream.width;
    if (HasAlpha() && !DecodeTo(row)) return false;
    const uint8_t* alpha = HasAlpha() ? SlotOf(row).alpha.get() : nullptr;
    uint8_t* out = g_stream.raw.get();
    const uint8_t* toWrite = out;
    switch (g_stream.channels) {
        case 1:
            for (int32_t x = 0; x < width; ++x) out[x] = rgb[3 * x];
            break;
        case 2:
            for (int32_t x = 0; x < width; ++x) {
                out[2 * x] = rgb[3 * x];
                out[2 * x + 1] = alpha[x];
            }
            break;
        case 3:
            toWrite = rgb;  // already the encoder's layout
            break;
        default:
            for (int32_t x = 0; x < width; ++x) {
                std::memcpy(out + 4 * x, rgb + 3 * x, 3);
                out[4 * x + 3] = alpha[x];
            }
            break;
    }
    std::string error;
    if (!g_stream.encoder->WriteRow(toWrite, error)) {
        Fail(StreamFailure::Encode, row, error);
        return false;
    }
    ++g_stream.nextStore;
    ++g_stream.result.rowsWritten;
    return true;
}

HeldRow* HeldFor(int32_t row) {
    for (HeldRow& held : g_stream.held) {
        if (held.row == row) return &held;
    }
    return nullptr;
}

// Holds a row stored ahead of its turn. False (failure latched) when too
// many are held already or no memory is left.
bool Hold(int32_t row, const uint8_t* rgb) {
    HeldRow* free = HeldFor(-1);
    if (free == nullptr) {
        Fail(StreamFailure::Order, row,
             "the filter stored row " + std::to_string(row) + " while row " +
                 std::to_string(g_stream.nextStore) + " and " + std::to_string(kStreamHeldRows) +
                 " others were still to come");
        return false;
    }
    if (free->rgb == nullptr) free->rgb.reset(NewBytes(g_stream.rgbBytes));
    if (free->rgb == nullptr) {
        Fail(StreamFailure::Memory, row, "no memory to hold a row stored ahead of its turn");
        return false;
    }
    std::memcpy(free->rgb.get(), rgb, g_stream.rgbBytes);
    free->row = row;
    return true;
}

int32_t Fetch(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t) {
    if (!ValidRequest(row, first, last, pixels)) {
        ++g_stream.result.refusedRequests;
        return 0;
    }
    if (Failed() || !DecodeTo(row)) {
        std::memset(pixels, 0, g_stream.rgbBytes);
        return 1;
    }
    std::memcpy(pixels, SlotOf(row).rgb.get(), g_stream.rgbBytes);
    return 1;
}

int32_t Store(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t) {
    if (!ValidRequest(row, first, last, pixels) || Failed() || row < g_stream.nextStore ||
        HeldFor(row) != nullptr) {
        ++g_stream.result.refusedRequests;
        return 0;
    }
    if (row > g_stream.nextStore) return Hold(row, pixels) ? 1 : 0;
    if (!WriteRow(row, pixels)) return 0;
    // Rows held for their turn follow as soon as it comes.
    for (HeldRow* held = HeldFor(g_stream.nextStore); held != nullptr;
         held = HeldFor(g_stream.nextStore)) {
        held->row = -1;
        if (!WriteRow(g_stream.nextStore, held->rgb.get())) return 0;
    }
    return 1;
}

}  // namespace

const RowProc g_streamFetchCell = Fetch;
const RowProc g_streamStoreCell = Store;

bool BeginStream(RowDecoder& decoder, RowEncoder& encoder, const ImageHeader& header, bool /*overlapped*/) {
    EndStream();
    if (header.width < 1 || header.height < 1 || header.channels < 1 || header.channels > 4) {
        return false;
    }
    Stream& s = g_stream;
    s.width = header.width;
    s.height = header.height;
    s.channels = header.channels;
    s.rgbBytes = 3 * static_cast<size_t>(header.width);
    // One buffer of the widest row layout serves the codec's rows both ways.
    s.raw.reset(NewBytes(4 * static_cast<size_t>(header.width)));
    bool ok = s.raw != nullptr;
    for (RingRow& slot : s.ring) {
        slot.row = -1;
        if (!ok) break;
        slot.rgb.reset(NewBytes(s.rgbBytes));
        if (HasAlpha()) slot.alpha.reset(NewBytes(static_cast<size_t>(header.width)));
        ok = slot.rgb != nullptr && (!HasAlpha() || slot.alpha != nullptr);
    }
    if (!ok) {
        EndStream();
        return false;
    }
    s.decoder = &decoder;
    s.encoder = &encoder;
    return true;
}

StreamResult EndStream() {
    StreamResult result = g_stream.result;
    g_stream = Stream{};
    return result;
}
