// The process's one streaming run: a ring of decoded rows behind the fetch
// routine, the in-order writer behind the store routine, and, overlapped,
// the decode and encode threads with their row queues.
#include "job/stream_host.h"

#include <cstring>
#include <memory>
#include <new>

#include "threads/threads.h"
#include "threads/row_queue.h"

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

// What the encode thread did; the filter's thread reads it only once the
// thread has been joined.
struct EncodeReport {
    int32_t written = 0;  // rows the encoder accepted
    bool failed = false;
    int32_t row = -1;
    std::string message;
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

    // Overlapped. The threads use only the fields below that are theirs,
    // and the decoder, encoder and sizes above, set before they start.
    bool overlapped = false;
    bool encodeOnThread = false;  // stored rows go to the encode thread's queue
    Thread decodeThread;          // running while native is set
    Thread encodeThread;
    std::unique_ptr<uint8_t[]> decodeRaw;  // the decode thread's codec row
    std::unique_ptr<uint8_t[]> encodeRaw;  // the encode thread's codec row
    std::string decodeError;  // the decode thread's failure, read once joined
    EncodeReport encodeReport;
};

Stream g_stream;
// Rows in the filter's layout: 3 * width bytes of pixels, then the alpha
// (width bytes) for images with alpha.
RowQueue g_decoded;  // decode thread -> fetch routine
RowQueue g_stored;   // store routine -> encode thread

bool HasAlpha() { return g_stream.channels == 2 || g_stream.channels == 4; }

uint8_t* NewBytes(size_t count) { return new (std::nothrow) uint8_t[count]; }

bool DecodeThreadRuns() { return g_stream.decodeThread.native != nullptr; }

void Fail(StreamFailure failure, int32_t row, const std::string& message) {
    StreamResult& r = g_stream.result;
    if (r.failure != StreamFailure::None) return;
    r.failure = failure;
    r.failedRow = row;
    r.message = message;
    // No more rows are wanted: the decode thread ends after the one it reads.
    if (DecodeThreadRuns()) CloseRowQueue(g_decoded);
}

bool Failed() { return g_stream.result.failure != StreamFailure::None; }

bool ValidRequest(int32_t row, int32_t first, int32_t last, const uint8_t* pixels) {
    return g_stream.decoder != nullptr && row >= 0 && row < g_stream.height && first == 0 &&
           last == g_stream.width - 1 && pixels != nullptr;
}

RingRow& SlotOf(int32_t row) { return g_stream.ring[row % kStreamRingRows]; }

bool InRing(int32_t row) { return SlotOf(row).row == row; }

// The codec's row `raw` into the filter's pixels and the alpha aside.
void Split(const uint8_t* raw, uint8_t* rgb, uint8_t* alpha) {
    const int32_t width = g_stream.width;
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

// The filter's pixels and the alpha as the encoder takes them, built in
// `out` (4 * width bytes); RGB rows need no copy. Returns the row to write.
const uint8_t* Join(const uint8_t* rgb, const uint8_t* alpha, uint8_t* out) {
    const int32_t width = g_stream.width;
    switch (g_stream.channels) {
        case 1:
            for (int32_t x = 0; x < width; ++x) out[x] = rgb[3 * x];
            return out;
        case 2:
            for (int32_t x = 0; x < width; ++x) {
                out[2 * x] = rgb[3 * x];
                out[2 * x + 1] = alpha[x];
            }
            return out;
        case 3:
            return rgb;
        default:
            for (int32_t x = 0; x < width; ++x) {
                std::memcpy(out + 4 * x, rgb + 3 * x, 3);
                out[4 * x + 3] = alpha[x];
            }
            return out;
    }
}

// The decode thread: rows 0 .. height - 1 from the decoder (at row 0) into
// g_decoded, until the last, a failure (message kept, queue closed, so the
// fetch routine sees it at that row) or the queue is closed on it.
void DecodeRows(void*) {
    Stream& s = g_stream;
    std::string error;
    for (int32_t row = 0; row < s.height; ++row) {
        uint8_t* out = WaitForFreeRow(g_decoded);
        if (out == nullptr) return;
        if (!s.decoder->ReadRow(s.decodeRaw.get(), error)) {
            s.decodeError = error;
            CloseRowQueue(g_decoded);
            return;
        }
        Split(s.decodeRaw.get(), out, out + s.rgbBytes);
        if (!PutRow(g_decoded, row)) return;
    }
}

// The encode thread: rows from g_stored to the encoder until the queue is
// closed and empty. At a failure it reports the row and closes the queue,
// so the store routine refuses from then on.
void EncodeRows(void*) {
    Stream& s = g_stream;
    EncodeReport& report = s.encodeReport;
    std::string error;
    int32_t row = -1;
    for (const uint8_t* in = WaitForRow(g_stored, &row); in != nullptr;
         in = WaitForRow(g_stored, &row)) {
        if (!s.encoder->WriteRow(Join(in, in + s.rgbBytes, s.encodeRaw.get()), error)) {
            report.failed = true;
            report.row = row;
            report.message = error;
            CloseRowQueue(g_stored);
            return;
        }
        ++report.written;
        FreeRow(g_stored);
    }
}

// Starts the decode thread over the decoder at row 0. Without a thread the
// rows are decoded on the filter's thread instead.
void StartDecoding() {
    ReopenRowQueue(g_decoded);
    g_stream.decodeError.clear();
    StartThread(g_stream.decodeThread, DecodeRows, nullptr);
}

// Stops the decode thread (after the row it reads) and waits for it.
void StopDecoding() {
    if (!DecodeThreadRuns()) return;
    CloseRowQueue(g_decoded);
    JoinThread(g_stream.decodeThread);
}

// Lets the encode thread write the rows stored so far, waits for it and
// takes its report into the result.
void StopEncoding() {
    if (g_stream.encodeThread.native == nullptr) return;
    CloseRowQueue(g_stored);
    JoinThread(g_stream.encodeThread);
    const EncodeReport& report = g_stream.encodeReport;
    g_stream.result.rowsWritten = report.written;
    if (report.failed) Fail(StreamFailure::Encode, report.row, report.message);
}

// Latches a failure of the encode thread once it shows (its queue closed
// while the filter's thread still stores); true when the run has failed.
bool CheckFailed() {
    if (g_stream.encodeThread.native != nullptr && RowQueueClosed(g_stored)) StopEncoding();
    return Failed();
}

// The next row from the decode thread into `slot`. False (failure latched)
// when the decoder failed at it.
bool TakeDecodedRow(int32_t row, RingRow& slot) {
    const uint8_t* in = WaitForRow(g_decoded, nullptr);
    if (in == nullptr) {
        StopDecoding();  // joined: its message can be read
        Fail(StreamFailure::Decode, row, g_stream.decodeError);
        return false;
    }
    std::memcpy(slot.rgb.get(), in, g_stream.rgbBytes);
    if (HasAlpha()) std::memcpy(slot.alpha.get(), in + g_stream.rgbBytes, static_cast<size_t>(g_stream.width));
    FreeRow(g_decoded);
    return true;
}

// Decodes forward until `row` is in the ring, restarting first when it lies
// behind. False (failure latched) when the file gives out.
bool DecodeTo(int32_t row) {
    if (InRing(row)) return true;
    if (Failed()) return false;
    std::string error;
    if (row < g_stream.nextDecode) {
        ++g_stream.result.restarts;
        for (RingRow& slot : g_stream.ring) slot.row = -1;
        g_stream.nextDecode = 0;
        StopDecoding();
        if (!g_stream.decoder->Restart(error)) {
            Fail(StreamFailure::Decode, 0, error);
            return false;
        }
        if (g_stream.overlapped) StartDecoding();
    }
    while (g_stream.nextDecode <= row) {
        const int32_t next = g_stream.nextDecode;
        RingRow& slot = SlotOf(next);
        if (DecodeThreadRuns()) {
            if (!TakeDecodedRow(next, slot)) return false;
        } else {
            if (!g_stream.decoder->ReadRow(g_stream.raw.get(), error)) {
                Fail(StreamFailure::Decode, next, error);
                return false;
            }
            Split(g_stream.raw.get(), slot.rgb.get(), slot.alpha.get());
        }
        slot.row = next;
        ++g_stream.nextDecode;
    }
    return true;
}

// Row `row` of filtered pixels, with its alpha, to the encoder (or to the
// encode thread's queue).
bool WriteRow(int32_t row, const uint8_t* rgb) {
    if (HasAlpha() && !DecodeTo(row)) return false;
    const uint8_t* alpha = HasAlpha() ? SlotOf(row).alpha.get() : nullptr;
    if (g_stream.encodeOnThread) {
        uint8_t* out = WaitForFreeRow(g_stored);
        if (out == nullptr) {  // the encoder failed
            CheckFailed();
            return false;
        }
        std::memcpy(out, rgb, g_stream.rgbBytes);
        if (alpha != nullptr) std::memcpy(out + g_stream.rgbBytes, alpha, static_cast<size_t>(g_stream.width));
        if (!PutRow(g_stored, row)) {
            CheckFailed();
            return false;
        }
        ++g_stream.nextStore;
        return true;
    }
    std::string error;
    if (!g_stream.encoder->WriteRow(Join(rgb, alpha, g_stream.raw.get()), error)) {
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
    if (CheckFailed() || !DecodeTo(row)) {
        std::memset(pixels, 0, g_stream.rgbBytes);
        return 1;
    }
    std::memcpy(pixels, SlotOf(row).rgb.get(), g_stream.rgbBytes);
    return 1;
}

int32_t Store(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t) {
    if (!ValidRequest(row, first, last, pixels) || CheckFailed() || row < g_stream.nextStore ||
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

bool BeginStream(RowDecoder& decoder, RowEncoder& encoder, const ImageHeader& header, bool overlapped) {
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
    const size_t rawBytes = 4 * static_cast<size_t>(header.width);
    s.raw.reset(NewBytes(rawBytes));
    bool ok = s.raw != nullptr;
    for (RingRow& slot : s.ring) {
        slot.row = -1;
        if (!ok) break;
        slot.rgb.reset(NewBytes(s.rgbBytes));
        if (HasAlpha()) slot.alpha.reset(NewBytes(static_cast<size_t>(header.width)));
        ok = slot.rgb != nullptr && (!HasAlpha() || slot.alpha != nullptr);
    }
    if (ok && overlapped) {
        const size_t queueRowBytes = s.rgbBytes + (HasAlpha() ? static_cast<size_t>(header.width) : 0);
        s.decodeRaw.reset(NewBytes(rawBytes));
        s.encodeRaw.reset(NewBytes(rawBytes));
        ok = s.decodeRaw != nullptr && s.encodeRaw != nullptr &&
             StartRowQueue(g_decoded, kStreamQueueRows, queueRowBytes) &&
             StartRowQueue(g_stored, kStreamQueueRows, queueRowBytes);
    }
    if (!ok) {
        EndStream();
        return false;
    }
    s.decoder = &decoder;
    s.encoder = &encoder;
    if (overlapped) {
        s.overlapped = true;
        s.encodeOnThread = StartThread(s.encodeThread, EncodeRows, nullptr);
        StartDecoding();
    }
    return true;
}

StreamResult EndStream() {
    StopDecoding();
    StopEncoding();
    StreamResult result = g_stream.result;
    g_stream = Stream{};
    FreeRowQueue(g_decoded);
    FreeRowQueue(g_stored);
    return result;
}
