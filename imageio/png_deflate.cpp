// The PNG image data stream in blocks (png_deflate.h): the row filters, the
// blocks of rows, the workers that filter and deflate them, and the output
// in order.
//
// Block n holds rows n * blockRows ... and lives in slot n % slots. The
// caller copies the row above the block and then each row into its slot,
// and queues it when it is full. A worker filters it, marks it filtered,
// waits until block n - 1 is filtered too, primes deflate with the last
// 32 KiB of that block's filtered data (every block but the last has more:
// a block holds at least 64 KiB or one row, and a lone row over 128 KiB is
// its own block), and deflates it. The caller writes the done blocks out in
// order. A slot is taken again only after the block following its old one
// has been written: the row above and the dictionary are the only things
// read from another block, and both are read from the block just before.
//
// With one thread (or one block) nothing is started: each block is
// filtered and deflated by the caller as soon as it is full, through the
// same code, so the bytes are the same.
#include "imageio/png_deflate.h"

#include "threads/threads.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// One image's stream: the blocks, the workers and who owns what.
struct PngDeflateJob {
    // Bytes owned, allocated without throwing.
    struct Buffer {
        std::unique_ptr<uint8_t[]> data;
        size_t capacity = 0;
    };

    struct Block {
        int64_t index = -1;
        int32_t rows = 0;     // when full
        int32_t rowsIn = 0;   // copied so far
        Buffer raw;           // the row above the first, then the rows
        Buffer filtered;      // rows * (1 + rowBytes): filter byte, filtered row
        size_t filteredBytes = 0;
        Buffer compressed;
        size_t compressedBytes = 0;
        uLong adler = 1;      // of the filtered bytes alone
        Message error;        // why deflating failed (empty: it did not)
        // Under the job's lock.
        bool filteredReady = false;
        bool done = false;
    };

    struct Worker {
        PngDeflateJob* job = nullptr;
        z_stream stream{};
        bool streamReady = false;
        Thread thread;
        bool running = false;
    };

    // Fixed by Start.
    size_t rowBytes = 0;
    int bytesPerPixel = 1;
    int32_t height = 0;
    int32_t blockRows = 1;
    int64_t blockCount = 0;
    unsigned filters = kPngFilterNone;
    PngDeflateOutput output = nullptr;
    void* context = nullptr;
    std::vector<Block> slots;
    std::unique_ptr<Worker[]> workers;
    int workerCount = 0;   // started
    int workerSlots = 0;   // in `workers`
    Worker local;          // the caller's stream when no worker runs

    // The caller's.
    Block* current = nullptr;
    int64_t begun = 0;
    int64_t written = 0;
    int32_t rowsAdded = 0;
    uLong adler = 1;
    bool started = false;
    bool finished = false;
    bool failed = false;
    bool outputFailed = false;
    Message error;

    // Under `lock`.
    Mutex lock;
    Condition work;      // a block was queued, or stop
    Condition progress;  // a block was filtered or done
    int64_t queued = 0;  // blocks full and handed over
    int64_t taken = 0;   // blocks a worker has taken
    bool stop = false;
};

namespace {

constexpr size_t kWindowBytes = 32u << 10;  // deflate's window: the most a dictionary can help
constexpr size_t kZlibPiece = 1u << 30;     // zlib counts in 32 bits: longer runs go in pieces
constexpr unsigned long kAdlerBase = 65521;
// More workers than this gain nothing on a machine of today and would each
// hold a few blocks of memory.
constexpr int kMaxWorkers = 64;

using Buffer = PngDeflateJob::Buffer;
using Block = PngDeflateJob::Block;
using Worker = PngDeflateJob::Worker;

// Room for at least `size` bytes, keeping the first `keep`; false when
// memory is short (the old bytes stay).
bool Reserve(Buffer& buffer, size_t size, size_t keep) {
    if (buffer.capacity >= size) return true;
    std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[size]);
    if (!bigger) return false;
    if (keep > 0) std::memcpy(bigger.get(), buffer.data.get(), keep);
    buffer.data = std::move(bigger);
    buffer.capacity = size;
    return true;
}

Block& SlotOf(PngDeflateJob& job, int64_t index) { return job.slots[size_t(index % int64_t(job.slots.size()))]; }

// |v| with the byte taken as signed: libpng's measure of a filtered byte
// (0x80 counts 128).
inline uint32_t Cost(int v) { return uint32_t(std::abs(int(int8_t(uint8_t(v))))); }

inline int Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// The prediction of filter `type` from left a, above b, upper left c.
inline int Predict(int type, int a, int b, int c) {
    switch (type) {
        case 1: return a;
        case 2: return b;
        case 3: return (a + b) >> 1;
        case 4: return Paeth(a, b, c);
        default: return 0;
    }
}

// zlib's result: Z_OK, Z_MEM_ERROR, or Z_STREAM_ERROR for settings it refuses.
int StartStream(z_stream& stream, const PngDeflateSettings& settings) {
    stream = z_stream{};
    return deflateInit2(&stream, settings.level, Z_DEFLATED, -15, settings.memLevel, settings.strategy);
}

void FilterBlock(const PngDeflateJob& job, Block& block) {
    const size_t rowBytes = job.rowBytes;
    const uint8_t* raw = block.raw.data.get();
    uint8_t* out = block.filtered.data.get();
    for (int32_t r = 0; r < block.rows; ++r) {
        FilterPngRow(raw + (size_t(r) + 1) * rowBytes, raw + size_t(r) * rowBytes, rowBytes, job.bytesPerPixel,
                     job.filters, out + size_t(r) * (rowBytes + 1));
    }
    block.filteredBytes = size_t(block.rows) * (rowBytes + 1);
    block.adler = adler32_z(1, out, block.filteredBytes);
}

// Raw deflate of the block's filtered bytes, primed with the tail of the
// block before, ended with a sync flush (the last block: finish).
bool DeflateBlock(z_stream& stream, const PngDeflateJob& job, Block& block, const Block* previous,
                  Message& error) {
    if (deflateReset(&stream) != Z_OK) {
        error = Msg("png-deflate-restart");
        return false;
    }
    if (previous != nullptr) {
        const size_t size = std::min(previous->filteredBytes, kWindowBytes);
        const uint8_t* tail = previous->filtered.data.get() + previous->filteredBytes - size;
        if (deflateSetDictionary(&stream, tail, uInt(size)) != Z_OK) {
            error = Msg("png-deflate-dictionary");
            return false;
        }
    }
    const bool last = block.index + 1 == job.blockCount;
    const uint8_t* in = block.filtered.data.get();
    size_t inLeft = block.filteredBytes;
    block.compressedBytes = 0;
    stream.avail_in = 0;
    for (;;) {
        if (stream.avail_in == 0 && inLeft > 0) {
            const size_t piece = std::min(inLeft, kZlibPiece);
            stream.next_in = const_cast<Bytef*>(in);
            stream.avail_in = uInt(piece);
            in += piece;
            inLeft -= piece;
        }
        if (block.compressedBytes == block.compressed.capacity &&
            !Reserve(block.compressed, block.compressed.capacity * 2 + 4096, block.compressedBytes)) {
            error = Msg("codec-out-of-memory");
            return false;
        }
        uint8_t* out = block.compressed.data.get() + block.compressedBytes;
        const size_t room = std::min(block.compressed.capacity - block.compressedBytes, kZlibPiece);
        stream.next_out = out;
        stream.avail_out = uInt(room);
        const int flush = inLeft > 0 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        const int result = deflate(&stream, flush);
        block.compressedBytes += room - stream.avail_out;
        if (result == Z_STREAM_END) return true;
        if (result != Z_OK && result != Z_BUF_ERROR) {
            error = Msg("png-deflate-failed", {{"library_text", stream.msg != nullptr ? stream.msg : "error"}});
            return false;
        }
        // A sync flush is complete when it left room over with no input.
        if (flush == Z_SYNC_FLUSH && stream.avail_in == 0 && stream.avail_out != 0) return true;
    }
}

void WorkerBody(void* context) {
    Worker& worker = *static_cast<Worker*>(context);
    PngDeflateJob& job = *worker.job;
    job.lock.Lock();
    for (;;) {
        while (!job.stop && job.taken == job.queued) job.work.Wait(job.lock);
        if (job.stop) break;
        Block& block = SlotOf(job, job.taken++);
        job.lock.Unlock();
        FilterBlock(job, block);
        job.lock.Lock();
        block.filteredReady = true;
        job.progress.WakeAll();
        const Block* previous = nullptr;
        if (block.index > 0) {
            previous = &SlotOf(job, block.index - 1);
            while (!job.stop && !previous->filteredReady) job.progress.Wait(job.lock);
            if (job.stop) break;
        }
        job.lock.Unlock();
        Message error;
        DeflateBlock(worker.stream, job, block, previous, error);  // false leaves the reason in `error`
        job.lock.Lock();
        block.error = error;
        block.done = true;
        job.progress.WakeAll();
    }
    job.lock.Unlock();
}

bool Fail(PngDeflateJob& job, const Message& why, Message& error) {
    job.failed = true;
    job.error = why;
    error = why;
    return false;
}

// Writes the done blocks in order: all up to block `until` (waiting for
// them), and then whatever else is done already.
bool WriteBlocks(PngDeflateJob& job, int64_t until, Message& error) {
    for (;;) {
        job.lock.Lock();
        while (job.written < until && !SlotOf(job, job.written).done) job.progress.Wait(job.lock);
        const bool ready = job.written < job.queued && SlotOf(job, job.written).done;
        job.lock.Unlock();
        if (!ready) return true;
        const Block& block = SlotOf(job, job.written);
        if (!block.error.empty()) return Fail(job, block.error, error);
        if (!job.output(job.context, block.compressed.data.get(), block.compressedBytes)) {
            job.outputFailed = true;
            return Fail(job, Msg("codec-data-unwritten"), error);
        }
        // zlib reduces the length modulo the Adler base first; this keeps
        // it within z_off_t where that is 32 bits.
        job.adler = adler32_combine(job.adler, block.adler, z_off_t(block.filteredBytes % kAdlerBase));
        ++job.written;
    }
}

// Takes the slot of the next block, once the blocks that needed its old
// contents have been written.
bool BeginBlock(PngDeflateJob& job, Message& error) {
    const int64_t index = job.begun;
    const int64_t mustBeWritten = index - int64_t(job.slots.size()) + 2;
    if (mustBeWritten > 0 && !WriteBlocks(job, mustBeWritten, error)) return false;
    Block& block = SlotOf(job, index);
    const int32_t rows = int32_t(std::min<int64_t>(job.blockRows, job.height - index * job.blockRows));
    const size_t rowBytes = job.rowBytes;
    const size_t filtered = size_t(rows) * (rowBytes + 1);
    if (!Reserve(block.raw, (size_t(rows) + 1) * rowBytes, 0) || !Reserve(block.filtered, filtered, 0) ||
        !Reserve(block.compressed, filtered + filtered / 8 + 256, 0)) {
        return Fail(job, Msg("codec-out-of-memory"), error);
    }
    if (index == 0) {
        std::memset(block.raw.data.get(), 0, rowBytes);
    } else {
        const Block& before = SlotOf(job, index - 1);
        std::memcpy(block.raw.data.get(), before.raw.data.get() + size_t(before.rows) * rowBytes, rowBytes);
    }
    job.lock.Lock();
    block.index = index;
    block.rows = rows;
    block.rowsIn = 0;
    block.error = Message();
    block.filteredReady = false;
    block.done = false;
    job.lock.Unlock();
    job.current = &block;
    ++job.begun;
    return true;
}

// Hands the full block over (or, without workers, does it here) and
// writes what is done.
bool QueueBlock(PngDeflateJob& job, Message& error) {
    Block& block = *job.current;
    job.current = nullptr;
    if (job.workerCount == 0) {
        FilterBlock(job, block);
        const Block* previous = block.index > 0 ? &SlotOf(job, block.index - 1) : nullptr;
        DeflateBlock(job.local.stream, job, block, previous, block.error);  // false: the reason is set
        job.lock.Lock();
        block.filteredReady = true;
        block.done = true;
        ++job.queued;
        job.lock.Unlock();
    } else {
        job.lock.Lock();
        ++job.queued;
        job.work.WakeOne();
        job.lock.Unlock();
    }
    return WriteBlocks(job, 0, error);
}

}  // namespace

int32_t PngBlockRows(int32_t width, int channels) {
    const size_t filteredRow = size_t(width) * size_t(channels) + 1;
    return int32_t(std::max<size_t>(1, kPngBlockBytes / filteredRow));
}

unsigned PngRowFilters(int32_t width, int32_t height, bool adaptive) {
    if (!adaptive) return kPngFilterNone;
    unsigned filters = kPngFilterNone | kPngFilterSub | kPngFilterUp | kPngFilterAverage | kPngFilterPaeth;
    if (height == 1) filters &= ~unsigned(kPngFilterUp | kPngFilterAverage | kPngFilterPaeth);
    if (width == 1) filters &= ~unsigned(kPngFilterSub | kPngFilterAverage | kPngFilterPaeth);
    return filters;
}

namespace {

// Every filter's sum for one row: bytes [0, Bpp) have no left neighbour
// (a = c = 0), the rest do. Written without branches and with small sums
// per run of bytes so that the compiler can vectorise it; Bpp is known at
// compile time for the four pixel sizes.
template <int Bpp>
void SumFilters(const uint8_t* row, const uint8_t* previous, size_t rowBytes, size_t bpp, uint64_t sums[5]) {
    const size_t step = Bpp > 0 ? size_t(Bpp) : bpp;
    const size_t lead = std::min(step, rowBytes);
    for (size_t i = 0; i < lead; ++i) {
        const int x = row[i], b = previous[i];
        sums[0] += Cost(x);
        sums[1] += Cost(x);
        sums[2] += Cost(x - b);
        sums[3] += Cost(x - (b >> 1));
        sums[4] += Cost(x - b);  // Paeth with a = c = 0 predicts b
    }
    // Each byte adds at most 128: 2^24 bytes fit 32-bit sums.
    constexpr size_t kRun = size_t(1) << 24;
    for (size_t start = lead; start < rowBytes; start += kRun) {
        const size_t end = std::min(rowBytes, start + kRun);
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        for (size_t i = start; i < end; ++i) {
            const int x = row[i], a = row[i - step], b = previous[i], c = previous[i - step];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            s0 += Cost(x);
            s1 += Cost(x - a);
            s2 += Cost(x - b);
            s3 += Cost(x - ((a + b) >> 1));
            s4 += Cost(x - paeth);
        }
        sums[0] += s0;
        sums[1] += s1;
        sums[2] += s2;
        sums[3] += s3;
        sums[4] += s4;
    }
}

}  // namespace

void FilterPngRow(const uint8_t* row, const uint8_t* previous, size_t rowBytes, int bytesPerPixel,
                  unsigned filters, uint8_t* out) {
    const size_t bpp = size_t(bytesPerPixel);
    int best = 0;
    if (filters != kPngFilterNone) {
        uint64_t sums[5] = {};
        switch (bytesPerPixel) {
            case 1: SumFilters<1>(row, previous, rowBytes, bpp, sums); break;
            case 2: SumFilters<2>(row, previous, rowBytes, bpp, sums); break;
            case 3: SumFilters<3>(row, previous, rowBytes, bpp, sums); break;
            case 4: SumFilters<4>(row, previous, rowBytes, bpp, sums); break;
            default: SumFilters<0>(row, previous, rowBytes, bpp, sums); break;
        }
        best = -1;
        for (int type = 0; type < 5; ++type) {
            if ((filters & (1u << type)) == 0) continue;
            if (best < 0 || sums[type] < sums[best]) best = type;
        }
    }
    out[0] = uint8_t(best);
    uint8_t* dst = out + 1;
    if (best == 0) {
        std::memcpy(dst, row, rowBytes);
        return;
    }
    // One loop a filter, so that none decides per byte.
    const size_t lead = std::min(bpp, rowBytes);
    for (size_t i = 0; i < lead; ++i) dst[i] = uint8_t(row[i] - Predict(best, 0, previous[i], 0));
    switch (best) {
        case 1:
            for (size_t i = lead; i < rowBytes; ++i) dst[i] = uint8_t(row[i] - row[i - bpp]);
            break;
        case 2:
            for (size_t i = lead; i < rowBytes; ++i) dst[i] = uint8_t(row[i] - previous[i]);
            break;
        case 3:
            for (size_t i = lead; i < rowBytes; ++i) dst[i] = uint8_t(row[i] - ((row[i - bpp] + previous[i]) >> 1));
            break;
        default:
            for (size_t i = lead; i < rowBytes; ++i) {
                dst[i] = uint8_t(row[i] - Paeth(row[i - bpp], previous[i], previous[i - bpp]));
            }
            break;
    }
}

PngDeflater::PngDeflater() : job_(new PngDeflateJob) {}

PngDeflater::~PngDeflater() {
    PngDeflateJob& job = *job_;
    job.lock.Lock();
    job.stop = true;
    job.work.WakeAll();
    job.progress.WakeAll();
    job.lock.Unlock();
    for (int i = 0; i < job.workerSlots; ++i) {
        Worker& worker = job.workers[i];
        if (worker.running) JoinThread(worker.thread);
        if (worker.streamReady) deflateEnd(&worker.stream);
    }
    if (job.local.streamReady) deflateEnd(&job.local.stream);
}

bool PngDeflater::Start(int32_t width, int32_t height, int channels, const PngDeflateSettings& settings,
                        PngDeflateOutput output, void* context, Message& error) {
    PngDeflateJob& job = *job_;
    if (job.started) return Fail(job, Msg("png-deflate-started"), error);
    job.started = true;
    job.rowBytes = size_t(width) * size_t(channels);
    job.bytesPerPixel = channels;
    job.height = height;
    job.blockRows = PngBlockRows(width, channels);
    job.blockCount = (int64_t(height) + job.blockRows - 1) / job.blockRows;
    job.filters = PngRowFilters(width, height, settings.adaptiveFilters);
    job.output = output;
    job.context = context;

    const int wanted = int(std::min<int64_t>(std::min(std::max(1, settings.threads), kMaxWorkers), job.blockCount));
    if (wanted > 1) {
        job.workers.reset(new (std::nothrow) Worker[size_t(wanted)]);
        if (job.workers) job.workerSlots = wanted;
        for (int i = 0; i < job.workerSlots; ++i) {
            Worker& worker = job.workers[i];
            worker.job = &job;
            worker.streamReady = StartStream(worker.stream, settings) == Z_OK;
            if (!worker.streamReady) break;
            worker.running = StartThread(worker.thread, WorkerBody, &worker);
            if (!worker.running) break;
            ++job.workerCount;
        }
    }
    if (job.workerCount == 0) {
        // No thread could be had (or none was asked for): all on this one.
        const int result = StartStream(job.local.stream, settings);
        job.local.streamReady = result == Z_OK;
        if (result == Z_MEM_ERROR) return Fail(job, Msg("png-deflate-no-memory"), error);
        if (result != Z_OK) return Fail(job, Msg("png-deflate-settings"), error);
    }
    // The workers look at the slots only once a block is queued (under the
    // lock), so they may be laid out now.
    job.slots.resize(job.workerCount > 0 ? size_t(2 * job.workerCount + 1) : 2);

    // zlib's header for a 32 KiB window and this level (as zlib writes it).
    const int levelFlags =
        settings.strategy >= Z_HUFFMAN_ONLY || settings.level < 2 ? 0 : settings.level < 6 ? 1 : settings.level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | unsigned(levelFlags) << 6;
    header += 31 - header % 31;
    const uint8_t bytes[2] = {uint8_t(header >> 8), uint8_t(header)};
    if (!job.output(job.context, bytes, 2)) {
        job.outputFailed = true;
        return Fail(job, Msg("codec-data-unwritten"), error);
    }
    return true;
}

bool PngDeflater::AddRow(const uint8_t* row, Message& error) {
    PngDeflateJob& job = *job_;
    if (job.failed) return Fail(job, job.error, error);
    if (!job.started || job.finished || job.rowsAdded >= job.height) {
        return Fail(job, Msg("codec-no-row-after-last", {{"height", std::to_string(job.height)}}), error);
    }
    if (job.current == nullptr && !BeginBlock(job, error)) return false;
    Block& block = *job.current;
    std::memcpy(block.raw.data.get() + (size_t(block.rowsIn) + 1) * job.rowBytes, row, job.rowBytes);
    ++block.rowsIn;
    ++job.rowsAdded;
    if (block.rowsIn == block.rows) return QueueBlock(job, error);
    return true;
}

bool PngDeflater::Finish(Message& error) {
    PngDeflateJob& job = *job_;
    if (job.failed) return Fail(job, job.error, error);
    if (!job.started || job.finished || job.rowsAdded != job.height) {
        return Fail(job, Msg("codec-data-incomplete", {{"written", std::to_string(job.rowsAdded)},
                                                     {"height", std::to_string(job.height)}}),
                    error);
    }
    if (!WriteBlocks(job, job.blockCount, error)) return false;
    const uLong adler = job.adler;
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
    if (!job.output(job.context, trailer, 4)) {
        job.outputFailed = true;
        return Fail(job, Msg("codec-data-unwritten"), error);
    }
    job.finished = true;
    return true;
}

bool PngDeflater::OutputFailed() const { return job_->outputFailed; }

int PngDeflater::Workers() const { return job_->workerCount; }
