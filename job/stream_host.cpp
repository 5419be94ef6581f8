// One streaming run: the ring of decoded rows behind the fetch routine, the
// alpha store and the held rows behind the store routine, and the one
// failure record; the rows come from and go to the run's two stages.
#include "job/stream_host.h"

#include <cstring>
#include <new>

namespace {

// The run the module's routines serve: RowProc has no context argument.
StreamHost* g_current = nullptr;

// An allocation that fails gives null instead of throwing, and Begin and Hold turn that null into
// a Memory failure. The bytes start uninitialised.
uint8_t* NewBytes(size_t count) { return new (std::nothrow) uint8_t[count]; }

int32_t FetchCurrent(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t) {
    return g_current != nullptr ? g_current->Fetch(row, first, last, pixels) : 0;
}

int32_t StoreCurrent(int32_t row, int32_t first, int32_t last, uint8_t* pixels, int32_t) {
    return g_current != nullptr ? g_current->Store(row, first, last, pixels) : 0;
}

}  // namespace

const RowProc g_streamFetchCell = FetchCurrent;
const RowProc g_streamStoreCell = StoreCurrent;

bool OverlapPays(const ImageHeader& header, int threads) {
    // Both sides are widened before multiplying, so the product cannot overflow 32 bits. A
    // negative side would become a huge number here, which is why the return line also tests the
    // signs. 1024 x 1024 gives 1048576 and just reaches the threshold; 1024 x 1023 does not.
    const uint64_t pixels = static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
    return threads >= 2 && header.width > 0 && header.height > 0 && pixels >= kStreamOverlapPixels;
}

StreamHost::~StreamHost() { End(); }

bool StreamHost::Begin(RowDecoder& decoder, RowEncoder& encoder, const ImageHeader& header,
                       bool overlapped) {
    // A different host may be current; ending it discards its result. The second End clears what
    // this object still holds, even when it is not the current run.
    if (g_current != nullptr) g_current->End();
    End();
    result_ = StreamResult{};
    if (header.width < 1 || header.height < 1 || header.channels < 1 || header.channels > 4) {
        RecordFailure(StreamFailure::Decode, -1, Msg("stream-no-image-size"));
        return false;
    }
    layout_ = LayoutOf(header);
    bool ok = true;
    // After the first failed allocation the remaining slots are given null without trying again.
    for (RingRow& slot : ring_) {
        slot.row = -1;
        slot.rgb.reset(ok ? NewBytes(layout_.rgbBytes) : nullptr);
        ok = ok && slot.rgb != nullptr;
    }
    // The array starts zero-filled, which would claim that row 0's alpha is already kept, and End
    // leaves the last run's row numbers in it. Both must be wiped before AlphaOf can trust a
    // match.
    for (int32_t& row : alphaRows_) row = -1;
    if (ok && layout_.hasAlpha) {
        alpha_.reset(NewBytes(static_cast<size_t>(kStreamAlphaRows) * static_cast<size_t>(layout_.width)));
        ok = alpha_ != nullptr;
    }
    if (ok) {
        source_ = overlapped ? NewThreadedSource(decoder, layout_) : NewInlineSource(decoder, layout_);
        sink_ = overlapped ? NewThreadedSink(encoder, layout_) : NewInlineSink(encoder, layout_);
        ok = source_ != nullptr && sink_ != nullptr;
    }
    if (!ok) {
        // With the stages dropped first, End has no sink to finish, so the result it gives carries
        // this Memory failure and zero rows written.
        source_.reset();
        sink_.reset();
        RecordFailure(StreamFailure::Memory, -1,
                      Msg("stream-no-row-memory", {{"width", std::to_string(header.width)}}));
        return false;
    }
    nextDecode_ = 0;
    nextStore_ = 0;
    running_ = true;
    g_current = this;
    return true;
}

StreamResult StreamHost::End() {
    // A host that is no longer current must not disconnect the one that is, for example when it is
    // destroyed later.
    if (g_current == this) g_current = nullptr;
    if (source_ != nullptr) source_->Stop();
    if (sink_ != nullptr) {
        StageFailure failure;
        // Finish comes before Written because a threaded sink may still be writing rows that were
        // stored. Its failure is recorded only if the run has none yet.
        if (!sink_->Finish(failure)) RecordFailure(StreamFailure::Encode, failure.row, failure.message);
        result_.rowsWritten = sink_->Written();
    }
    source_.reset();
    sink_.reset();
    running_ = false;
    for (RingRow& slot : ring_) slot = RingRow{};
    for (HeldRow& held : held_) held = HeldRow{};
    alpha_.reset();
    StreamResult result = result_;
    // Clearing the record after copying it is what makes a second End give an empty result.
    result_ = StreamResult{};
    return result;
}

StreamResult StreamHost::EndRun(int32_t filterReturned) {
    const int32_t height = layout_.height;
    StreamResult result = End();
    if (result.failure != StreamFailure::None) return result;
    if (filterReturned == 0) {
        result.failure = StreamFailure::FilterFailed;
        result.message = Msg("stream-filter-returned-0");
    } else if (result.rowsWritten != height) {
        result.failure = StreamFailure::RowsUnstored;
        // Rows are written in order from 0, so the count is also the first missing row: with 97 of
        // 100 rows written, rows 0 to 96 are done and row 97 is reported.
        result.failedRow = result.rowsWritten;
        result.message = Msg("stream-rows-unstored",
                             {{"stored", std::to_string(result.rowsWritten)}, {"rows", std::to_string(height)}});
    }
    return result;
}

bool StreamHost::Serves(int32_t row, int32_t first, int32_t last, const uint8_t* pixels) const {
    // `last` is inclusive: an image 640 wide is served only for columns 0 to 639. The row check
    // also keeps negative rows away from the modulo slots.
    return running_ && row >= 0 && row < layout_.height && first == 0 && last == layout_.width - 1 &&
           pixels != nullptr;
}

void StreamHost::RecordFailure(StreamFailure failure, int32_t row, const Message& message) {
    // The first failure wins; later ones are often only its consequences.
    if (Failed()) return;
    result_.failure = failure;
    result_.failedRow = row;
    result_.message = message;
    // No more rows are wanted: a decode thread ends after the group it reads.
    if (source_ != nullptr) source_->Stop();
}

// Decodes forward until `row` is in the ring, restarting first when it lies
// behind. False (failure recorded) when the file gives out.
bool StreamHost::DecodeTo(int32_t row) {
    // Row r can only sit in slot r % 3. After rows 0 to 6 are decoded the ring holds 6, 4 and 5,
    // so row 5 is found at once, while row 3 has been overwritten by row 6 and needs a restart.
    if (RingSlotOf(row).row == row) return true;
    if (Failed()) return false;
    Message error;
    if (row < nextDecode_) {
        ++result_.restarts;
        for (RingRow& slot : ring_) slot.row = -1;
        nextDecode_ = 0;
        if (!source_->Restart(error)) {
            RecordFailure(StreamFailure::Decode, 0, error);
            return false;
        }
    }
    while (nextDecode_ <= row) {
        const int32_t next = nextDecode_;
        const uint8_t* in = source_->Row(next, error);
        if (in == nullptr) {
            RecordFailure(StreamFailure::Decode, next, error);
            return false;
        }
        RingRow& slot = RingSlotOf(next);
        std::memcpy(slot.rgb.get(), in, layout_.rgbBytes);
        slot.row = next;
        // The source's row carries its alpha bytes directly after the RGB bytes.
        if (layout_.hasAlpha) KeepAlpha(next, in + layout_.rgbBytes);
        ++nextDecode_;
    }
    return true;
}

// The rows nextStore .. nextStore + kStreamAlphaRows - 1 fall in distinct
// slots; a row further on is not kept (it cannot be stored yet).
void StreamHost::KeepAlpha(int32_t row, const uint8_t* alpha) {
    // With nextStore_ at 10, rows 10 to 26 are kept. Row 27 would land in slot 27 % 17 = 10 and
    // destroy the alpha row 10 still needs. Rows below nextStore_ turn up when a restart decodes
    // them again; they are already written.
    if (row < nextStore_ || row - nextStore_ >= kStreamAlphaRows) return;
    const int32_t slot = row % kStreamAlphaRows;
    std::memcpy(alpha_.get() + static_cast<size_t>(slot) * layout_.width, alpha, static_cast<size_t>(layout_.width));
    alphaRows_[slot] = row;
}

const uint8_t* StreamHost::AlphaOf(int32_t row) const {
    const int32_t slot = row % kStreamAlphaRows;
    if (alphaRows_[slot] != row) return nullptr;
    return alpha_.get() + static_cast<size_t>(slot) * layout_.width;
}

// Row `row` (nextStore) of filtered pixels, with its alpha, to the sink.
bool StreamHost::Write(int32_t row, const uint8_t* rgb) {
    const uint8_t* alpha = nullptr;
    if (layout_.hasAlpha) {
        alpha = AlphaOf(row);
        if (alpha == nullptr) {
            RecordFailure(StreamFailure::Order, row,
                          Msg("stream-stored-unfetched", {{"row", std::to_string(row)}}));
            return false;
        }
    }
    StageFailure failure;
    // The failure names its own row, which may be earlier than `row` when the sink writes on
    // another thread.
    if (!sink_->Put(row, rgb, alpha, failure)) {
        RecordFailure(StreamFailure::Encode, failure.row, failure.message);
        return false;
    }
    ++nextStore_;
    return true;
}

StreamHost::HeldRow* StreamHost::HeldRowOf(int32_t row) {
    for (HeldRow& held : held_) {
        if (held.row == row) return &held;
    }
    return nullptr;
}

// Free slots are marked -1, so the search for a held row finds them too.
StreamHost::HeldRow* StreamHost::FreeHeldSlot() { return HeldRowOf(-1); }

// Holds a row stored ahead of its turn. False (failure recorded) when too
// many are held already or no memory is left.
bool StreamHost::Hold(int32_t row, const uint8_t* rgb) {
    HeldRow* free = FreeHeldSlot();
    if (free == nullptr) {
        RecordFailure(StreamFailure::Order, row,
                      Msg("stream-stored-too-early", {{"row", std::to_string(row)},
                                                      {"next", std::to_string(nextStore_)},
                                                      {"held", std::to_string(kStreamHeldRows)}}));
        return false;
    }
    // A slot keeps its buffer after its row is written, so each slot allocates at most once in a
    // run.
    if (free->rgb == nullptr) free->rgb.reset(NewBytes(layout_.rgbBytes));
    if (free->rgb == nullptr) {
        RecordFailure(StreamFailure::Memory, row, Msg("stream-no-held-memory"));
        return false;
    }
    std::memcpy(free->rgb.get(), rgb, layout_.rgbBytes);
    free->row = row;
    return true;
}

int32_t StreamHost::Fetch(int32_t row, int32_t first, int32_t last, uint8_t* pixels) {
    if (!Serves(row, first, last, pixels)) {
        ++result_.refusedRequests;
        return 0;
    }
    if (Failed() || !DecodeTo(row)) {
        // The answer is still 1: 0 is kept for refused requests, and the failure itself reaches
        // the caller through End.
        std::memset(pixels, 0, layout_.rgbBytes);
        return 1;
    }
    std::memcpy(pixels, RingSlotOf(row).rgb.get(), layout_.rgbBytes);
    return 1;
}

int32_t StreamHost::Store(int32_t row, int32_t first, int32_t last, uint8_t* pixels) {
    // Serves must be tested first, since a row of -1 would match a free slot in HeldRowOf.
    if (!Serves(row, first, last, pixels) || Failed() || row < nextStore_ || HeldRowOf(row) != nullptr) {
        ++result_.refusedRequests;
        return 0;
    }
    if (row > nextStore_) return Hold(row, pixels) ? 1 : 0;
    if (!Write(row, pixels)) return 0;
    // Rows held for their turn follow as soon as it comes.
    for (HeldRow* held = HeldRowOf(nextStore_); held != nullptr; held = HeldRowOf(nextStore_)) {
        held->row = -1;
        if (!Write(nextStore_, held->rgb.get())) return 0;
    }
    return 1;
}
