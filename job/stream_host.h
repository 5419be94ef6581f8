// The host side of one filter run over a decoder and an encoder: the row
// routines a module is given, served from the file as the module asks and
// written to the output as it stores, so the image is never held whole.
//
// RowProc has no context argument, so there is one current run per process
// (BeginStream .. EndStream); a filter run is one call on one thread, and
// the routines are only valid between the two calls.
//
// Fetch: the decoder goes forward to the row asked for; the last
// kStreamRingRows decoded rows are kept (the filter asks for row y + 1 again
// after fetching it as the next row, and a store needs row y's alpha). A
// row behind the ring restarts the decoder and decodes forward again, so any
// fetch order is served right, only slower. Decoded rows become the filter's
// 3-byte pixels: grey as R = G = B, an alpha channel kept aside in the ring.
//
// Store: rows go to the encoder in order 0 .. height - 1, with the alpha of
// that row put back, and for grey images one channel taken (the filter keeps
// R = G = B for grey input). A row stored ahead of its turn is held until
// its turn, up to kStreamHeldRows rows (more is an order failure: a sound
// module stores each row right after its last fetch); a second store of a
// row is refused.
//
// Requests outside the image (row < 0 or >= height, columns other than
// 0 .. width - 1, a null buffer) are refused with 0 and touch nothing. The
// first decode, encode or order failure is latched with its row and
// message; from then on fetches give zero-filled rows at once and stores are
// refused, so a damaged file ends the run quickly.
//
// Overlapped, a decode thread reads rows 0, 1, 2 ... ahead of the filter into
// a queue of kStreamQueueRows rows, split into the filter's pixels and
// alpha, and the fetch routine takes them from there into the ring; a row
// behind the ring stops that thread, restarts the decoder and starts the
// thread again. An encode thread takes the rows the store routine puts, in
// order, into a second queue of kStreamQueueRows rows, puts alpha back or
// takes the grey channel, and hands them to the encoder. So a run costs
// about its slowest stage, and the memory still does not depend on the
// height. The filter's thread still calls the filter and serves its fetches
// and stores in order. A decode failure reaches the filter as above, at the
// row it fails. An encode failure is seen by the filter's thread at its next
// fetch or store, so up to kStreamQueueRows more stores may be accepted
// before they are refused; rows stored after the failed one are not
// written. When a thread cannot be had, its stage runs on the filter's
// thread instead.
#pragma once

#include <cstdint>
#include <string>

#include "imageio/image_codec.h"
#include "module/host_contract.h"

constexpr int32_t kStreamRingRows = 3;
constexpr int32_t kStreamHeldRows = 16;
constexpr int32_t kStreamQueueRows = 8;

enum class StreamFailure { None, Decode, Encode, Order, Memory };

struct StreamResult {
    int32_t rowsWritten = 0;        // rows the encoder accepted
    StreamFailure failure = StreamFailure::None;
    int32_t failedRow = -1;         // the row being decoded or written, or stored too early
    std::string message;            // the codec's message, or the order failure's
    int64_t refusedRequests = 0;    // calls refused (outside the image, second stores, after a failure)
    int32_t restarts = 0;           // decoder restarts for rows behind the ring
};

// Starts the process's run: rows of `header` (width, height, channels) from
// `decoder` (at row 0) to `encoder` (before row 0). Both are borrowed until
// EndStream. False when the host's row buffers cannot be had.
// With `overlapped`, decoding and encoding run on threads of their own
// beside the filter's thread; without, all on the filter's thread.
bool BeginStream(RowDecoder& decoder, RowEncoder& encoder, const ImageHeader& header,
                 bool overlapped = false);

// The cells holding the run's routines, as a module is given them.
extern const RowProc g_streamFetchCell;
extern const RowProc g_streamStoreCell;

// Ends the run and says how it went: overlapped, it stops the decode thread,
// lets the encode thread write every row already stored, and joins both, so
// neither outlives the call. The encoder is not finished here.
StreamResult EndStream();
