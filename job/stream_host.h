// The host side of one filter run over a decoder and an encoder: the row
// routines a module is given, served from the file as the module asks and
// written to the output as it stores, so the image is never held whole.
//
// A StreamHost owns one run (Begin .. End): a ring of the last decoded rows,
// the alpha of the rows still to be stored, the rows stored ahead of their
// turn, and the run's one failure record. Its two ends are stages
// (job/row_stages.h): a RowSource that gives the decoded rows in order and a
// RowSink that takes the stored rows in order, each inline or on a thread of
// its own, chosen at Begin.
//
// RowProc has no context argument, so the module's two routines reach the
// current run through one pointer: there is one current run per process, a
// filter run is one call on one thread, and the routines are only valid
// between Begin and End. Beginning a run ends the one before it.
//
// Fetch: the source goes forward to the row asked for; the last
// kStreamRingRows decoded rows are kept (the filter asks for row y + 1 again
// after fetching it as the next row). A row behind the ring restarts the
// decoder and decodes forward again, so any fetch order is served right,
// only slower. Decoded rows become the filter's 3-byte pixels: grey as
// R = G = B.
//
// Alpha: the alpha of each decoded row that can still be stored (rows
// nextStore .. nextStore + kStreamHeldRows) is kept in a store of its own,
// kStreamAlphaRows rows keyed by row, and put back when the row is written.
// Nothing goes back to the decoder for it: a row with alpha stored without
// a fetch since it came within reach is an order failure.
//
// Store: rows go to the sink in order 0 .. height - 1, with the alpha of
// that row put back, and for grey images one channel taken (the filter keeps
// R = G = B for grey input). A row stored ahead of its turn is held until
// its turn, up to kStreamHeldRows rows (more is an order failure: a sound
// module stores each row right after its last fetch); a second store of a
// row is refused.
//
// Requests outside the image (row < 0 or >= height, columns other than
// 0 .. width - 1, a null buffer) are refused with 0 and touch nothing. The
// first decode, encode, order or memory failure is recorded with its row
// and message; from then on fetches give zero-filled rows at once and
// stores are refused, so a damaged file ends the run quickly.
//
// Overlapped, a decode thread reads rows ahead of the filter and an encode
// thread writes the rows stored, each joined to the filter's thread by a
// queue of kStreamQueueGroups groups of rows (a group: 64 KiB or 64 rows,
// whichever is fewer rows); so a run costs about its slowest stage, a
// hand-over costs the same for narrow rows as for wide ones, and the memory
// still does not depend on the height. The filter's thread still calls the
// filter and serves its fetches and stores in order. A decode failure
// reaches the filter as above, at the row it fails, even when the decode
// thread met it long before. An encode failure is seen by the filter's
// thread when it next hands a group over, so up to kStreamQueueGroups
// groups more stores may be accepted before they are refused; rows stored
// after the failed one are not written. When a thread cannot be had, its
// stage runs on the filter's thread instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imageio/image_codec.h"
#include "job/row_stages.h"
#include "contract/host_contract.h"

constexpr int32_t kStreamRingRows = 3;
constexpr int32_t kStreamHeldRows = 16;
// The rows that can be stored next: the one whose turn it is and the ones
// that may be held ahead of it.
constexpr int32_t kStreamAlphaRows = kStreamHeldRows + 1;
// Smaller images run on one thread even when more are allowed: the threads'
// start and hand-overs would cost more than they save.
constexpr uint64_t kStreamOverlapPixels = 1u << 20;

enum class StreamFailure {
    None,
    Decode,          // the decoder failed at failedRow (or gave an impossible header)
    Encode,          // the encoder failed at failedRow
    Order,           // the filter stored a row the host could not take
    Memory,          // no memory for the host's rows
    FilterFailed,    // the filter returned 0 (EndRun)
    RowsUnstored,    // the filter returned with rows not stored (EndRun)
};

// How a run went: its one failure record (the first failure, its row and
// message) and what was done.
struct StreamResult {
    int32_t rowsWritten = 0;        // rows the encoder accepted
    StreamFailure failure = StreamFailure::None;
    int32_t failedRow = -1;         // the row being decoded or written, or stored too early
    Message message;                // the codec's message, or the host's
    int64_t refusedRequests = 0;    // calls refused (outside the image, second stores, after a failure)
    int32_t restarts = 0;           // decoder restarts for rows behind the ring
};

// Whether a run of this size on `threads` threads is overlapped: two or
// more threads and at least kStreamOverlapPixels pixels.
bool OverlapPays(const ImageHeader& header, int threads);

class StreamHost {
  public:
    StreamHost() = default;
    ~StreamHost();
    StreamHost(const StreamHost&) = delete;
    StreamHost& operator=(const StreamHost&) = delete;

    // Starts the run and makes it the process's current one: rows of
    // `header` (width, height, channels) from `decoder` (at row 0) to
    // `encoder` (before row 0). Both are borrowed until End. With
    // `overlapped`, decoding and encoding run on threads of their own
    // beside the filter's thread; without, all on the filter's thread.
    // False when the header is impossible or the rows' memory cannot be
    // had; End then says which.
    bool Begin(RowDecoder& decoder, RowEncoder& encoder, const ImageHeader& header, bool overlapped);

    // Ends the run and says how it went: it stops the decode stage, lets
    // the encode stage write every row already stored, and joins their
    // threads, so none outlives the call. The encoder is not finished here.
    // A second End, or one without a run, gives an empty result.
    StreamResult End();

    // End after the filter returned `filterReturned`: a run with no failure
    // of its own then fails as FilterFailed when the filter returned 0, or
    // as RowsUnstored when rows were left unwritten. The job's one verdict.
    StreamResult EndRun(int32_t filterReturned);

    // The module's routines, for the current run.
    int32_t Fetch(int32_t row, int32_t first, int32_t last, uint8_t* pixels);
    int32_t Store(int32_t row, int32_t first, int32_t last, uint8_t* pixels);

  private:
    struct RingRow {
        int32_t row = -1;                // the image row held, -1 none
        std::unique_ptr<uint8_t[]> rgb;  // 3 * width
    };
    struct HeldRow {
        int32_t row = -1;  // -1: a free slot
        std::unique_ptr<uint8_t[]> rgb;
    };

    bool Serves(int32_t row, int32_t first, int32_t last, const uint8_t* pixels) const;
    bool Failed() const { return result_.failure != StreamFailure::None; }
    void RecordFailure(StreamFailure failure, int32_t row, const Message& message);
    RingRow& RingSlotOf(int32_t row) { return ring_[row % kStreamRingRows]; }
    bool DecodeTo(int32_t row);
    void KeepAlpha(int32_t row, const uint8_t* alpha);
    const uint8_t* AlphaOf(int32_t row) const;
    bool Write(int32_t row, const uint8_t* rgb);
    HeldRow* HeldRowOf(int32_t row);
    HeldRow* FreeHeldSlot();
    bool Hold(int32_t row, const uint8_t* rgb);

    bool running_ = false;
    RowLayout layout_;
    std::unique_ptr<RowSource> source_;
    std::unique_ptr<RowSink> sink_;
    RingRow ring_[kStreamRingRows];
    int32_t nextDecode_ = 0;  // the row the source gives next
    int32_t nextStore_ = 0;   // the row the sink takes next
    std::unique_ptr<uint8_t[]> alpha_;  // kStreamAlphaRows rows of width bytes
    int32_t alphaRows_[kStreamAlphaRows] = {};  // the row each holds, -1 none
    HeldRow held_[kStreamHeldRows];
    StreamResult result_;
};

// The cells holding the current run's routines, as a module is given them.
// Without a current run they refuse every call.
extern const RowProc g_streamFetchCell;
extern const RowProc g_streamStoreCell;
