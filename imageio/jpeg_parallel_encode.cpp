// The scan data of a baseline JPEG in restart segments (jpeg_parallel_encode.h):
// the strip size, the workers that code strips, and the output in order.
//
// Strip n holds rows n * stripRows ... and lives in slot n % slots. The
// caller copies each row into its slot and queues it when it is full; a
// worker codes it into the slot's bytes and marks it done; the caller
// writes done strips in order. A slot is taken again only once its old
// strip has been written.
//
// With no worker (one thread asked for, or none to be had) each strip is
// coded by the caller as soon as it is full, through the same code.
#include "imageio/jpeg_parallel_encode.h"

#include "imageio/jpeg_error.h"
#include "threads/threads.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// Bytes owned, allocated without throwing.
struct JpegBuffer {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
    size_t size = 0;
};

// One strip compressor: a worker's, or the caller's when none runs.
struct JpegStripCoder {
    JpegErrorHandler handler;
    jpeg_compress_struct cinfo;
    bool created = false;
    struct Destination {
        jpeg_destination_mgr pub;  // first member: libjpeg's dest pointer is this record
        JpegBuffer* out = nullptr;
    } dest;
};

struct JpegStripJob {
    struct Strip {
        int64_t index = -1;
        uint32_t rows = 0;    // when full
        uint32_t rowsIn = 0;  // copied so far
        JpegBuffer raw;       // rows * rowBytes samples
        JpegBuffer coded;     // the strip as a JPEG of its own, then cut to its scan data
        size_t scanStart = 0; // where the scan data begins in `coded`
        size_t scanEnd = 0;   // and ends (before EOI)
        Message error;        // why coding failed (empty: it did not)
        bool done = false;    // under the lock
    };

    struct Worker {
        JpegStripJob* job = nullptr;
        JpegStripCoder coder;
        Thread thread;
        bool running = false;
    };

    // Fixed by Start.
    uint32_t width = 0;
    uint32_t height = 0;
    size_t rowBytes = 0;
    uint32_t stripRows = 0;
    int64_t stripCount = 0;
    JpegPixelCoding coding;
    JpegSegmentOutput output = nullptr;
    void* context = nullptr;
    std::vector<Strip> slots;
    std::unique_ptr<Worker[]> workers;
    int workerCount = 0;  // started
    int workerSlots = 0;  // in `workers`
    JpegStripCoder local;

    // The caller's.
    Strip* current = nullptr;
    int64_t begun = 0;
    int64_t written = 0;
    uint32_t rowsAdded = 0;
    bool started = false;
    bool finished = false;
    bool failed = false;
    bool outputFailed = false;
    Message error;

    // Under `lock`.
    Mutex lock;
    Condition work;      // a strip was queued, or stop
    Condition progress;  // a strip was done
    int64_t queued = 0;
    int64_t taken = 0;
    bool stop = false;
};

namespace {

// The encoder is one stage of the file's pipeline, fed at the pace of the
// decoder and the filter: four workers code a strip faster than those give
// one (libjpeg-turbo codes about as fast as it decodes), and each holds a
// compressor of its own (a few rows of MCUs of buffers) besides the strips
// in flight, so more would only cost memory.
constexpr int kMaxWorkers = 4;
constexpr size_t kFirstOutput = 64u << 10;

using Strip = JpegStripJob::Strip;
using Worker = JpegStripJob::Worker;

bool Reserve(JpegBuffer& buffer, size_t size) {
    if (buffer.capacity >= size) return true;
    std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[size]);
    if (!bigger) return false;
    if (buffer.size > 0) std::memcpy(bigger.get(), buffer.data.get(), buffer.size);
    buffer.data = std::move(bigger);
    buffer.capacity = size;
    return true;
}

Strip& SlotOf(JpegStripJob& job, int64_t index) { return job.slots[size_t(index % int64_t(job.slots.size()))]; }

// ---- the strip compressor's destination: its strip's bytes, grown as needed ----

JpegStripCoder::Destination& DestOf(j_compress_ptr cinfo) {
    return *reinterpret_cast<JpegStripCoder::Destination*>(cinfo->dest);
}

void InitBuffer(j_compress_ptr cinfo) {
    JpegStripCoder::Destination& dest = DestOf(cinfo);
    JpegBuffer& out = *dest.out;
    out.size = 0;
    if (!Reserve(out, kFirstOutput)) StopJpeg(reinterpret_cast<j_common_ptr>(cinfo), "codec-out-of-memory");
    dest.pub.next_output_byte = out.data.get();
    dest.pub.free_in_buffer = out.capacity;
}

boolean GrowBuffer(j_compress_ptr cinfo) {
    JpegStripCoder::Destination& dest = DestOf(cinfo);
    JpegBuffer& out = *dest.out;
    out.size = out.capacity;  // libjpeg filled it all
    if (!Reserve(out, out.capacity * 2)) StopJpeg(reinterpret_cast<j_common_ptr>(cinfo), "codec-out-of-memory");
    dest.pub.next_output_byte = out.data.get() + out.size;
    dest.pub.free_in_buffer = out.capacity - out.size;
    return TRUE;
}

void TermBuffer(j_compress_ptr cinfo) {
    JpegStripCoder::Destination& dest = DestOf(cinfo);
    dest.out->size = dest.out->capacity - dest.pub.free_in_buffer;
}

// ---- the calls into libjpeg: each returns false when the library stopped ----

bool CreateCoder(JpegStripCoder& coder, const JpegPixelCoding* coding, uint32_t width) {
    j_compress_ptr cinfo = &coder.cinfo;
    std::memset(cinfo, 0, sizeof *cinfo);
    InstallJpegErrorHandler(coder.handler, *reinterpret_cast<j_common_ptr>(cinfo));
    if (setjmp(coder.handler.jump) != 0) return false;
    jpeg_create_compress(cinfo);
    coder.created = true;
    coder.dest.pub.init_destination = InitBuffer;
    coder.dest.pub.empty_output_buffer = GrowBuffer;
    coder.dest.pub.term_destination = TermBuffer;
    cinfo->dest = &coder.dest.pub;
    cinfo->image_width = width;
    cinfo->image_height = 1;
    ConfigureJpegCoding(cinfo, *coding);
    cinfo->write_JFIF_header = FALSE;
    cinfo->write_Adobe_marker = FALSE;
    cinfo->restart_interval = 0;
    return true;
}

bool CodeRows(JpegStripCoder& coder, Strip* strip, size_t rowBytes) {
    j_compress_ptr cinfo = &coder.cinfo;
    if (setjmp(coder.handler.jump) != 0) return false;
    cinfo->image_height = strip->rows;
    coder.dest.out = &strip->coded;
    jpeg_start_compress(cinfo, TRUE);
    JSAMPROW rows[16];
    while (cinfo->next_scanline < cinfo->image_height) {
        const JDIMENSION first = cinfo->next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo->image_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = strip->raw.data.get() + size_t(first + i) * rowBytes;
        jpeg_write_scanlines(cinfo, rows, count);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Where the strip JPEG's scan data lies: after the SOS segment, before the
// final EOI. The markers before it are the ones libjpeg just wrote, so a
// layout other than SOI, marker segments, SOS, data, EOI is a fault here.
bool FindScanData(Strip& strip) {
    const uint8_t* bytes = strip.coded.data.get();
    const size_t size = strip.coded.size;
    size_t at = 2;
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    while (at + 4 <= size && bytes[at] == 0xFF) {
        const uint8_t marker = bytes[at + 1];
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > size) return false;
        at += 2 + length;
        if (marker == 0xDA) {
            if (size < at + 2 || bytes[size - 2] != 0xFF || bytes[size - 1] != 0xD9) return false;
            strip.scanStart = at;
            strip.scanEnd = size - 2;
            return true;
        }
    }
    return false;
}

void CodeStrip(JpegStripCoder& coder, const JpegStripJob& job, Strip& strip) {
    if (!coder.created) {
        strip.error = Msg("jpeg-no-strip-compressor");
    } else if (!CodeRows(coder, &strip, job.rowBytes)) {
        strip.error = coder.handler.code == -1 ? JpegOwnMessage(coder.handler)
                                               : Msg("jpeg-encode-failed", {{"library_text", coder.handler.message}});
    } else if (!FindScanData(strip)) {
        strip.error = Msg("jpeg-strip-scan-misplaced");
    }
}

void WorkerBody(void* context) {
    Worker& worker = *static_cast<Worker*>(context);
    JpegStripJob& job = *worker.job;
    job.lock.Lock();
    for (;;) {
        while (!job.stop && job.taken == job.queued) job.work.Wait(job.lock);
        if (job.stop) break;
        Strip& strip = SlotOf(job, job.taken++);
        job.lock.Unlock();
        CodeStrip(worker.coder, job, strip);
        job.lock.Lock();
        strip.done = true;
        job.progress.WakeAll();
    }
    job.lock.Unlock();
}

bool Fail(JpegStripJob& job, const Message& why, Message& error) {
    job.failed = true;
    job.error = why;
    error = why;
    return false;
}

// Writes the done strips in order: all before strip `until` (waiting for
// them), and then whatever else is done already. Strip n > 0 is preceded
// by RSTm, m = (n - 1) mod 8, as libjpeg numbers them.
bool WriteStrips(JpegStripJob& job, int64_t until, Message& error) {
    for (;;) {
        job.lock.Lock();
        while (job.written < until && !SlotOf(job, job.written).done) job.progress.Wait(job.lock);
        const bool ready = job.written < job.queued && SlotOf(job, job.written).done;
        job.lock.Unlock();
        if (!ready) return true;
        const Strip& strip = SlotOf(job, job.written);
        if (!strip.error.empty()) return Fail(job, strip.error, error);
        const uint8_t restart[2] = {0xFF, uint8_t(0xD0 + (job.written - 1) % 8)};
        if ((job.written > 0 && !job.output(job.context, restart, 2)) ||
            !job.output(job.context, strip.coded.data.get() + strip.scanStart, strip.scanEnd - strip.scanStart)) {
            job.outputFailed = true;
            return Fail(job, Msg("codec-data-unwritten"), error);
        }
        ++job.written;
    }
}

bool BeginStrip(JpegStripJob& job, Message& error) {
    const int64_t index = job.begun;
    const int64_t mustBeWritten = index - int64_t(job.slots.size()) + 1;
    if (mustBeWritten > 0 && !WriteStrips(job, mustBeWritten, error)) return false;
    Strip& strip = SlotOf(job, index);
    const uint32_t rows = uint32_t(std::min<int64_t>(job.stripRows, int64_t(job.height) - index * job.stripRows));
    strip.raw.size = 0;
    if (!Reserve(strip.raw, size_t(rows) * job.rowBytes)) return Fail(job, Msg("codec-out-of-memory"), error);
    job.lock.Lock();
    strip.index = index;
    strip.rows = rows;
    strip.rowsIn = 0;
    strip.error = Message();
    strip.done = false;
    job.lock.Unlock();
    job.current = &strip;
    ++job.begun;
    return true;
}

bool QueueStrip(JpegStripJob& job, Message& error) {
    Strip& strip = *job.current;
    job.current = nullptr;
    if (job.workerCount == 0) {
        CodeStrip(job.local, job, strip);
        job.lock.Lock();
        strip.done = true;
        ++job.queued;
        job.lock.Unlock();
    } else {
        job.lock.Lock();
        ++job.queued;
        job.work.WakeOne();
        job.lock.Unlock();
    }
    return WriteStrips(job, 0, error);
}

struct McuSize {
    uint32_t width = 8;
    uint32_t height = 8;
};

McuSize McuOf(const JpegPixelCoding& coding) {
    if (coding.components == 1) return {};
    return {8u * uint32_t(coding.lumaH), 8u * uint32_t(coding.lumaV)};
}

}  // namespace

void ConfigureJpegCoding(j_compress_ptr cinfo, const JpegPixelCoding& coding) {
    cinfo->input_components = coding.components;
    cinfo->in_color_space = coding.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, coding.quality, TRUE);
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->optimize_coding = FALSE;
    if (coding.components == 3) {
        cinfo->comp_info[0].h_samp_factor = coding.lumaH;
        cinfo->comp_info[0].v_samp_factor = coding.lumaV;
    }
}

uint32_t JpegStripMcuRows(uint32_t width, uint32_t height, const JpegPixelCoding& coding) {
    const McuSize mcu = McuOf(coding);
    const uint64_t mcusPerRow = (uint64_t(width) + mcu.width - 1) / mcu.width;
    const uint64_t mcuRows = (uint64_t(height) + mcu.height - 1) / mcu.height;
    if (mcusPerRow == 0 || mcuRows == 0) return 0;
    const uint64_t pixelsPerMcuRow = mcusPerRow * mcu.width * mcu.height;
    uint64_t rows = std::max<uint64_t>(1, kJpegStripPixels / pixelsPerMcuRow);
    rows = std::min<uint64_t>(rows, 65535u / mcusPerRow);  // DRI counts MCUs in 16 bits
    if (rows == 0 || rows >= mcuRows) return 0;
    return uint32_t(rows);
}

unsigned JpegRestartInterval(uint32_t width, uint32_t height, const JpegPixelCoding& coding) {
    const uint32_t rows = JpegStripMcuRows(width, height, coding);
    const McuSize mcu = McuOf(coding);
    return unsigned(rows * ((width + mcu.width - 1) / mcu.width));
}

JpegStripEncoder::JpegStripEncoder() : job_(new JpegStripJob) {}

JpegStripEncoder::~JpegStripEncoder() {
    JpegStripJob& job = *job_;
    job.lock.Lock();
    job.stop = true;
    job.work.WakeAll();
    job.progress.WakeAll();
    job.lock.Unlock();
    for (int i = 0; i < job.workerSlots; ++i) {
        Worker& worker = job.workers[i];
        if (worker.running) JoinThread(worker.thread);
        if (worker.coder.created) jpeg_destroy_compress(&worker.coder.cinfo);
    }
    if (job.local.created) jpeg_destroy_compress(&job.local.cinfo);
}

bool JpegStripEncoder::Start(uint32_t width, uint32_t height, const JpegPixelCoding& coding, int threads,
                             JpegSegmentOutput output, void* context, Message& error) {
    JpegStripJob& job = *job_;
    if (job.started) return Fail(job, Msg("jpeg-strips-started"), error);
    job.started = true;
    const uint32_t mcuRows = JpegStripMcuRows(width, height, coding);
    if (mcuRows == 0) return Fail(job, Msg("jpeg-single-strip"), error);
    job.width = width;
    job.height = height;
    job.coding = coding;
    job.rowBytes = size_t(width) * size_t(coding.components);
    job.stripRows = mcuRows * McuOf(coding).height;
    job.stripCount = (int64_t(height) + job.stripRows - 1) / job.stripRows;
    job.output = output;
    job.context = context;

    const int wanted = int(std::min<int64_t>(std::min(std::max(1, threads), kMaxWorkers), job.stripCount));
    if (wanted > 1) {
        job.workers.reset(new (std::nothrow) Worker[size_t(wanted)]);
        if (job.workers) job.workerSlots = wanted;
        for (int i = 0; i < job.workerSlots; ++i) {
            Worker& worker = job.workers[i];
            worker.job = &job;
            if (!CreateCoder(worker.coder, &job.coding, width)) break;
            worker.running = StartThread(worker.thread, WorkerBody, &worker);
            if (!worker.running) break;
            ++job.workerCount;
        }
    }
    if (job.workerCount == 0 && !CreateCoder(job.local, &job.coding, width)) {
        return Fail(job, Msg("jpeg-encode-failed", {{"library_text", job.local.handler.message}}), error);
    }
    // The workers look at the slots only once a strip is queued (under the
    // lock), so they may be laid out now.
    // One filling, one a worker each, one done and waiting for its turn.
    job.slots.resize(job.workerCount > 0 ? size_t(job.workerCount + 2) : 1);
    return true;
}

bool JpegStripEncoder::AddRow(const uint8_t* row, Message& error) {
    JpegStripJob& job = *job_;
    if (job.failed) return Fail(job, job.error, error);
    if (!job.started || job.finished || job.rowsAdded >= job.height) {
        return Fail(job, Msg("codec-no-row-after-last", {{"height", std::to_string(job.height)}}), error);
    }
    if (job.current == nullptr && !BeginStrip(job, error)) return false;
    Strip& strip = *job.current;
    std::memcpy(strip.raw.data.get() + size_t(strip.rowsIn) * job.rowBytes, row, job.rowBytes);
    ++strip.rowsIn;
    ++job.rowsAdded;
    if (strip.rowsIn == strip.rows) return QueueStrip(job, error);
    return true;
}

bool JpegStripEncoder::Finish(Message& error) {
    JpegStripJob& job = *job_;
    if (job.failed) return Fail(job, job.error, error);
    if (!job.started || job.finished || job.rowsAdded != job.height) {
        const Message incomplete = Msg("codec-data-incomplete", {{"written", std::to_string(job.rowsAdded)},
                                                                 {"height", std::to_string(job.height)}});
        return Fail(job, incomplete, error);
    }
    if (!WriteStrips(job, job.stripCount, error)) return false;
    job.finished = true;
    return true;
}

bool JpegStripEncoder::OutputFailed() const { return job_->outputFailed; }

int JpegStripEncoder::Workers() const { return job_->workerCount; }
