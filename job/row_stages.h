// The two ends of a streaming run, as the stream host sees them: a
// RowSource gives the image's rows in order from the decoder, a RowSink
// takes the filtered rows in order to the encoder. Each comes inline (on
// the calling thread) and threaded (a thread of its own, rows handed over in
// groups through a RowQueue); the host chooses once and from then on only
// moves rows.
//
// Rows between the host and its stages are in the filter's layout: 3 * width
// bytes of pixels (grey as R = G = B), then, for images with alpha, width
// bytes of alpha. The stages convert to and from the codecs' layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imageio/image_codec.h"

// Rows of at most this many bytes, and at most this many rows, cross
// between threads as one group: a wide row goes nearly alone, a narrow
// one in company, so a hand-over costs the same per byte either way.
constexpr size_t kStreamGroupBytes = 64 * 1024;
constexpr int32_t kStreamGroupMostRows = 64;
// Groups a queue between two threads holds: enough rows for the JPEG
// decoder, which gives its rows in bursts of an MCU row (16 rows), to run
// on while the far side still works on wide rows two to a group.
constexpr int32_t kStreamQueueGroups = 8;

struct RowLayout {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 3;       // the codecs' samples per pixel, 1 .. 4
    bool hasAlpha = false;  // 2 or 4 channels
    size_t rgbBytes = 0;    // 3 * width: the filter's pixels
    size_t rowBytes = 0;    // the filter's pixels and the alpha
    size_t codecBytes = 0;  // channels * width: the codecs' row
};

RowLayout LayoutOf(const ImageHeader& header);

// The rows of one group for rows of this layout (kStreamGroupBytes,
// kStreamGroupMostRows, at least one).
int32_t GroupRows(const RowLayout& layout);

// Why a stage stopped: the row it met the failure at and the codec's message.
struct StageFailure {
    int32_t row = -1;
    Message message;
};

class RowSource {
  public:
    virtual ~RowSource() = default;
    // Row y in the filter's layout, valid until the next call. y is the
    // row after the one given last (0 first, and after Restart). Null when
    // the decoder failed at it, with its message in `error`.
    virtual const uint8_t* Row(int32_t y, Message& error) = 0;
    // Back to row 0 (the decoder restarted). False with the decoder's message.
    virtual bool Restart(Message& error) = 0;
    // No more rows are wanted: a thread of its own is stopped and joined.
    virtual void Stop() = 0;
};

class RowSink {
  public:
    virtual ~RowSink() = default;
    // Row y (0, 1, 2 ... in turn): its pixels, and its alpha for images
    // with alpha (else null). False once the encoder has failed, at this
    // row or, threaded, at an earlier one: `failure` says where.
    virtual bool Put(int32_t y, const uint8_t* rgb, const uint8_t* alpha, StageFailure& failure) = 0;
    // Every row put reaches the encoder (threaded: the thread writes them
    // and is joined). False when the encoder failed, as for Put. The
    // encoder itself is not finished here.
    virtual bool Finish(StageFailure& failure) = 0;
    // Rows the encoder accepted; final once Finish has returned.
    virtual int32_t Written() const = 0;
};

// The stages over a decoder at row 0 and an encoder before row 0, both
// borrowed. Null when their row buffers cannot be had. A threaded stage
// whose thread cannot be had runs inline instead.
std::unique_ptr<RowSource> NewInlineSource(RowDecoder& decoder, const RowLayout& layout);
std::unique_ptr<RowSource> NewThreadedSource(RowDecoder& decoder, const RowLayout& layout);
std::unique_ptr<RowSink> NewInlineSink(RowEncoder& encoder, const RowLayout& layout);
std::unique_ptr<RowSink> NewThreadedSink(RowEncoder& encoder, const RowLayout& layout);
