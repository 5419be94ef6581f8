// The stream host's two ends: rows from the decoder and to the encoder, on
// the calling thread or on a thread of their own with the rows handed over
// in groups.
#include "job/row_stages.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "threads/row_queue.h"
#include "threads/threads.h"

namespace {

uint8_t* NewBytes(size_t count) { return new (std::nothrow) uint8_t[count]; }

// The codec's row `raw` into the filter's layout at `out`.
void ToFilterRow(const RowLayout& layout, const uint8_t* raw, uint8_t* out) {
    const int32_t width = layout.width;
    uint8_t* alpha = out + layout.rgbBytes;
    switch (layout.channels) {
        case 1:
            for (int32_t x = 0; x < width; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = raw[x];
            break;
        case 2:
            for (int32_t x = 0; x < width; ++x) {
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = raw[2 * x];
                alpha[x] = raw[2 * x + 1];
            }
            break;
        case 3:
            std::memcpy(out, raw, layout.rgbBytes);
            break;
        default:
            for (int32_t x = 0; x < width; ++x) {
                std::memcpy(out + 3 * x, raw + 4 * x, 3);
                alpha[x] = raw[4 * x + 3];
            }
            break;
    }
}

// The filter's pixels and the alpha as the encoder takes them, built in
// `out` (codecBytes); RGB rows need no copy. Returns the row to write. The
// filter keeps R = G = B for grey input, so one channel is all of it.
const uint8_t* ToCodecRow(const RowLayout& layout, const uint8_t* rgb, const uint8_t* alpha, uint8_t* out) {
    const int32_t width = layout.width;
    switch (layout.channels) {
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

class InlineSource : public RowSource {
  public:
    InlineSource(RowDecoder& decoder, const RowLayout& layout) : decoder_(decoder), layout_(layout) {}

    bool Allocate() {
        raw_.reset(NewBytes(layout_.codecBytes));
        row_.reset(NewBytes(layout_.rowBytes));
        return raw_ != nullptr && row_ != nullptr;
    }

    const uint8_t* Row(int32_t, Message& error) override {
        if (!decoder_.ReadRow(raw_.get(), error)) return nullptr;
        ToFilterRow(layout_, raw_.get(), row_.get());
        return row_.get();
    }

    bool Restart(Message& error) override { return decoder_.Restart(error); }
    void Stop() override {}

  private:
    RowDecoder& decoder_;
    const RowLayout layout_;
    std::unique_ptr<uint8_t[]> raw_;  // the codec's row
    std::unique_ptr<uint8_t[]> row_;  // the same in the filter's layout
};

// A decode thread reads groups of rows 0, 1, 2 ... ahead into the queue;
// Row takes them from there. At a decode failure the thread puts the rows
// before it and closes the queue, so Row meets the end at the failed row
// and reads the message once the thread is joined. Restart stops the
// thread, restarts the decoder and starts the thread again.
class ThreadedSource : public RowSource {
  public:
    ThreadedSource(RowDecoder& decoder, const RowLayout& layout)
        : decoder_(decoder), layout_(layout), groupRows_(GroupRows(layout)), inline_(decoder, layout) {}
    ~ThreadedSource() override { Stop(); }

    bool Allocate() {
        raw_.reset(NewBytes(layout_.codecBytes));
        return raw_ != nullptr && inline_.Allocate() &&
               StartRowQueue(queue_, kStreamQueueGroups, groupRows_, layout_.rowBytes);
    }

    // The decode thread over the decoder at row 0; without a thread the
    // rows are decoded inline from here on.
    void Start() {
        ReopenRowQueue(queue_);
        threadError_ = Message();
        holding_ = false;
        threadless_ = !StartThread(thread_, DecodeRows, this);
    }

    const uint8_t* Row(int32_t y, Message& error) override {
        if (threadless_) return inline_.Row(y, error);
        if (holding_ && y < group_.firstRow + group_.rowCount) return RowOfGroup(y);
        if (holding_) FreeGroup(queue_);
        group_ = WaitForGroup(queue_);
        holding_ = group_.rows != nullptr;
        if (!holding_ || y < group_.firstRow || y >= group_.firstRow + group_.rowCount) {
            Stop();  // joined: its message can be read
            error = threadError_;
            return nullptr;
        }
        return RowOfGroup(y);
    }

    bool Restart(Message& error) override {
        Stop();
        if (!decoder_.Restart(error)) return false;
        Start();
        return true;
    }

    // The thread ends after the group it decodes, and is joined.
    void Stop() override {
        if (thread_.native == nullptr) return;
        CloseRowQueue(queue_);
        JoinThread(thread_);
        holding_ = false;
    }

  private:
    const uint8_t* RowOfGroup(int32_t y) const {
        return group_.rows + static_cast<size_t>(y - group_.firstRow) * layout_.rowBytes;
    }

    static void DecodeRows(void* self) { static_cast<ThreadedSource*>(self)->DecodeGroups(); }

    // On the decode thread: rows 0 .. height - 1, a group at a time, until
    // the last, a failure or the queue closed on it.
    void DecodeGroups() {
        Message error;
        for (int32_t first = 0; first < layout_.height; first += groupRows_) {
            uint8_t* out = WaitForFreeGroup(queue_);
            if (out == nullptr) return;
            const int32_t count = std::min(groupRows_, layout_.height - first);
            for (int32_t i = 0; i < count; ++i) {
                if (!decoder_.ReadRow(raw_.get(), error)) {
                    threadError_ = error;
                    if (i > 0) PutGroup(queue_, first, i);
                    CloseRowQueue(queue_);
                    return;
                }
                ToFilterRow(layout_, raw_.get(), out + static_cast<size_t>(i) * layout_.rowBytes);
            }
            if (!PutGroup(queue_, first, count)) return;
        }
    }

    RowDecoder& decoder_;
    const RowLayout layout_;
    const int32_t groupRows_;
    InlineSource inline_;  // when no thread can be had
    bool threadless_ = false;
    RowQueue queue_;
    Thread thread_;
    std::unique_ptr<uint8_t[]> raw_;  // the decode thread's codec row
    Message threadError_;             // the decode thread's failure, read once joined
    RowGroup group_;                  // the group Row reads from, while holding_
    bool holding_ = false;
};

class InlineSink : public RowSink {
  public:
    InlineSink(RowEncoder& encoder, const RowLayout& layout) : encoder_(encoder), layout_(layout) {}

    bool Allocate() {
        raw_.reset(NewBytes(layout_.codecBytes));
        return raw_ != nullptr;
    }

    bool Put(int32_t y, const uint8_t* rgb, const uint8_t* alpha, StageFailure& failure) override {
        if (failed_) return Failed(failure);
        Message error;
        if (!encoder_.WriteRow(ToCodecRow(layout_, rgb, alpha, raw_.get()), error)) {
            failed_ = true;
            failure_ = {y, error};
            return Failed(failure);
        }
        ++written_;
        return true;
    }

    bool Finish(StageFailure& failure) override { return !failed_ || Failed(failure); }
    int32_t Written() const override { return written_; }

  private:
    bool Failed(StageFailure& failure) const {
        failure = failure_;
        return false;
    }

    RowEncoder& encoder_;
    const RowLayout layout_;
    std::unique_ptr<uint8_t[]> raw_;  // the codec's row
    int32_t written_ = 0;
    bool failed_ = false;
    StageFailure failure_;
};

// Put fills a group and hands it to the encode thread when it is full or
// holds the last row; the thread writes the rows in order. At a failure the
// thread keeps the row and message and closes the queue, so Put meets the
// close at its next hand-over, joins the thread and says so.
class ThreadedSink : public RowSink {
  public:
    ThreadedSink(RowEncoder& encoder, const RowLayout& layout)
        : encoder_(encoder), layout_(layout), groupRows_(GroupRows(layout)) {}
    ~ThreadedSink() override { JoinEncodeThread(); }

    bool Allocate() {
        raw_.reset(NewBytes(layout_.codecBytes));
        return raw_ != nullptr && StartRowQueue(queue_, kStreamQueueGroups, groupRows_, layout_.rowBytes);
    }

    bool Start() { return StartThread(thread_, EncodeRows, this); }

    bool Put(int32_t y, const uint8_t* rgb, const uint8_t* alpha, StageFailure& failure) override {
        if (filling_ == nullptr) {
            filling_ = joined_ ? nullptr : WaitForFreeGroup(queue_);
            if (filling_ == nullptr) return JoinAndReport(failure);
            fillFirst_ = y;
            fillCount_ = 0;
        }
        uint8_t* out = filling_ + static_cast<size_t>(fillCount_) * layout_.rowBytes;
        std::memcpy(out, rgb, layout_.rgbBytes);
        if (alpha != nullptr) std::memcpy(out + layout_.rgbBytes, alpha, static_cast<size_t>(layout_.width));
        ++fillCount_;
        if (fillCount_ == groupRows_ || y == layout_.height - 1) {
            filling_ = nullptr;
            if (!PutGroup(queue_, fillFirst_, fillCount_)) return JoinAndReport(failure);
        }
        return true;
    }

    bool Finish(StageFailure& failure) override {
        if (filling_ != nullptr) PutGroup(queue_, fillFirst_, fillCount_);
        filling_ = nullptr;
        JoinEncodeThread();
        return !failed_ || JoinAndReport(failure);
    }

    int32_t Written() const override { return written_; }

  private:
    // The thread has stopped (at a failure, or told to): joined, its
    // failure in `failure`.
    bool JoinAndReport(StageFailure& failure) {
        JoinEncodeThread();
        failure = failure_;
        return false;
    }

    // Lets the encode thread write the groups put so far, and waits for it.
    void JoinEncodeThread() {
        if (joined_) return;
        CloseRowQueue(queue_);
        JoinThread(thread_);
        joined_ = true;
    }

    static void EncodeRows(void* self) { static_cast<ThreadedSink*>(self)->EncodeGroups(); }

    // On the encode thread: groups to the encoder until the queue is closed
    // and empty, or the encoder fails.
    void EncodeGroups() {
        Message error;
        for (RowGroup group = WaitForGroup(queue_); group.rows != nullptr; group = WaitForGroup(queue_)) {
            for (int32_t i = 0; i < group.rowCount; ++i) {
                const uint8_t* in = group.rows + static_cast<size_t>(i) * layout_.rowBytes;
                const uint8_t* alpha = layout_.hasAlpha ? in + layout_.rgbBytes : nullptr;
                if (!encoder_.WriteRow(ToCodecRow(layout_, in, alpha, raw_.get()), error)) {
                    failed_ = true;
                    failure_ = {group.firstRow + i, error};
                    CloseRowQueue(queue_);
                    return;
                }
                ++written_;
            }
            FreeGroup(queue_);
        }
    }

    RowEncoder& encoder_;
    const RowLayout layout_;
    const int32_t groupRows_;
    RowQueue queue_;
    Thread thread_;
    bool joined_ = false;
    std::unique_ptr<uint8_t[]> raw_;  // the encode thread's codec row
    uint8_t* filling_ = nullptr;      // the group Put fills, from the queue
    int32_t fillFirst_ = 0;
    int32_t fillCount_ = 0;
    // The encode thread's; read by the other side only once it is joined.
    int32_t written_ = 0;
    bool failed_ = false;
    StageFailure failure_;
};

template <typename Stage>
std::unique_ptr<Stage> Allocated(std::unique_ptr<Stage> stage) {
    if (stage == nullptr || !stage->Allocate()) return nullptr;
    return stage;
}

}  // namespace

RowLayout LayoutOf(const ImageHeader& header) {
    RowLayout layout;
    layout.width = header.width;
    layout.height = header.height;
    layout.channels = header.channels;
    layout.hasAlpha = header.channels == 2 || header.channels == 4;
    layout.rgbBytes = 3 * static_cast<size_t>(header.width);
    layout.rowBytes = layout.rgbBytes + (layout.hasAlpha ? static_cast<size_t>(header.width) : 0);
    // The widest codec row: one buffer of it serves every layout.
    layout.codecBytes = 4 * static_cast<size_t>(header.width);
    return layout;
}

int32_t GroupRows(const RowLayout& layout) {
    const size_t rows = kStreamGroupBytes / std::max<size_t>(layout.rowBytes, 1);
    return static_cast<int32_t>(std::clamp<size_t>(rows, 1, kStreamGroupMostRows));
}

std::unique_ptr<RowSource> NewInlineSource(RowDecoder& decoder, const RowLayout& layout) {
    return Allocated(std::unique_ptr<InlineSource>(new (std::nothrow) InlineSource(decoder, layout)));
}

std::unique_ptr<RowSource> NewThreadedSource(RowDecoder& decoder, const RowLayout& layout) {
    std::unique_ptr<ThreadedSource> source =
        Allocated(std::unique_ptr<ThreadedSource>(new (std::nothrow) ThreadedSource(decoder, layout)));
    if (source != nullptr) source->Start();
    return source;
}

std::unique_ptr<RowSink> NewInlineSink(RowEncoder& encoder, const RowLayout& layout) {
    return Allocated(std::unique_ptr<InlineSink>(new (std::nothrow) InlineSink(encoder, layout)));
}

std::unique_ptr<RowSink> NewThreadedSink(RowEncoder& encoder, const RowLayout& layout) {
    std::unique_ptr<ThreadedSink> sink =
        Allocated(std::unique_ptr<ThreadedSink>(new (std::nothrow) ThreadedSink(encoder, layout)));
    if (sink == nullptr) return nullptr;
    if (!sink->Start()) return NewInlineSink(encoder, layout);
    return sink;
}
