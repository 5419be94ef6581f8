// Baseline JPEGs with restart markers decoded in parallel bands
// (jpeg_parallel_decode.h): the plan from the markers, the bands' small
// JPEGs, the workers that decode them, and the rows in order.
//
// Band k lives in slot k % slots. The caller reads its data from the file
// and queues it; a worker builds the band's JPEG, decodes it into the
// slot's rows and marks it done; the caller hands the rows out and, once a
// band's last row is out, queues band k + slots into its slot.
#include "imageio/jpeg_parallel_decode.h"

#include "imageio/jpeg_error.h"
#include "os/file_position.h"
#include "threads/threads.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kReadPiece = 64u << 10;
constexpr uint64_t kBandPixels = 64u << 10;  // about this many pixels a band keeps, at least a row of MCUs
// For 4:2:0 and 4:4:0 a band also decodes a row of MCUs above and the
// first chroma row below its own, about 1.2 rows' work: at least this many
// rows of MCUs keep that within a third.
constexpr uint64_t kContextBandRows = 4;
// The rows of all bands in flight (workers + 1) stay within this; a file
// whose bands do not fit two workers in it is decoded on one thread. With
// at most three workers, each holding a decompressor (its sample buffers
// are a few rows of MCUs), a 50-megapixel decode adds about 1.5 MiB to the
// one-thread decode's memory.
constexpr uint64_t kBandBytes = 1536u << 10;
constexpr int kMaxWorkers = 3;

// The most workers the bands' rows leave room for (with the one band being
// handed out).
uint64_t WorkersRoom(uint64_t bandBytes) {
    const uint64_t bands = bandBytes == 0 ? 0 : kBandBytes / bandBytes;
    return bands < 1 ? 0 : bands - 1;
}

uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The marker segments from SOI to the end of the SOS segment, as a band's
// header keeps them. False for a layout libjpeg would not have read the
// same way (it did read this header, so that is only a file that changed).
bool ReadHeader(std::FILE* file, int64_t fileStart, int64_t scanAt, JpegBandPlan& plan) {
    if (scanAt <= fileStart || scanAt - fileStart > (int64_t(64) << 20)) return false;
    std::vector<uint8_t> bytes(size_t(scanAt - fileStart));
    if (!SeekFile(file, uint64_t(fileStart)) || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        return false;
    }
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    plan.header.assign(bytes.begin(), bytes.begin() + 2);
    size_t at = 2;
    bool frame = false;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return false;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // a fill byte before a marker
            ++at;
            continue;
        }
        const size_t length = Be16(&bytes[at + 2]);
        if (length < 2 || at + 2 + length > bytes.size()) return false;
        const bool sof = marker == 0xC0 || marker == 0xC1;
        const bool keep = sof || marker == 0xC4 || marker == 0xDB || marker == 0xDD || marker == 0xE0 ||
                          marker == 0xEE || marker == 0xDA;
        if (sof) {
            if (length < 8) return false;
            plan.heightAt = plan.header.size() + 5;
            frame = true;
        }
        if (keep) plan.header.insert(plan.header.end(), bytes.begin() + long(at), bytes.begin() + long(at + 2 + length));
        at += 2 + length;
        if (marker == 0xDA) return frame && at == bytes.size();
    }
    return false;
}

// Walks the scan data from `scanAt`: the restart markers, checked to come
// in order, and the end marker. Every marker that starts a row of MCUs
// becomes a restart point.
bool ReadMarkers(std::FILE* file, int64_t scanAt, unsigned interval, uint64_t mcusPerRow, uint64_t totalMcus,
                 JpegBandPlan& plan) {
    if (!SeekFile(file, uint64_t(scanAt))) return false;
    const uint64_t expected = (totalMcus + interval - 1) / interval - 1;
    uint64_t seen = 0;
    plan.pointRow.assign(1, 0);
    plan.pointAt.assign(1, scanAt);
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kReadPiece]);
    if (!piece) return false;
    int64_t offset = scanAt;  // of piece[0]
    bool afterFF = false;
    for (;;) {
        const size_t count = std::fread(piece.get(), 1, kReadPiece, file);
        if (count == 0) return false;  // the file ends before its end marker
        size_t i = 0;
        while (i < count) {
            uint8_t byte;
            if (afterFF) {
                byte = piece[i];
                afterFF = false;
            } else {
                const void* ff = std::memchr(piece.get() + i, 0xFF, count - i);
                if (ff == nullptr) break;
                i = size_t(static_cast<const uint8_t*>(ff) - piece.get()) + 1;
                if (i == count) {
                    afterFF = true;
                    break;
                }
                byte = piece[i];
            }
            const int64_t markerAt = offset + int64_t(i) - 1;  // of the 0xFF
            ++i;
            if (byte == 0x00) continue;
            if (byte >= 0xD0 && byte <= 0xD7) {
                if (byte != 0xD0 + seen % 8 || seen >= expected) return false;
                ++seen;
                const uint64_t mcu = seen * interval;
                if (mcu % mcusPerRow == 0) {
                    plan.pointRow.push_back(uint32_t(mcu / mcusPerRow));
                    plan.pointAt.push_back(markerAt + 2);
                }
                continue;
            }
            if (byte == 0xD9 && seen == expected) {
                plan.endAt = markerAt;
                return true;
            }
            return false;  // fill bytes, a misplaced marker, a DRI that does not match the data
        }
        offset += int64_t(count);
    }
}

}  // namespace

bool PlanJpegBands(std::FILE* file, int64_t fileStart, int64_t scanAt, j_decompress_ptr cinfo, JpegBandPlan& plan) {
    if (cinfo->progressive_mode || cinfo->arith_code || jpeg_has_multiple_scans(cinfo) ||
        cinfo->data_precision != 8 || cinfo->restart_interval == 0 || cinfo->comps_in_scan != cinfo->num_components) {
        return false;
    }
    int hmax = 1, vmax = 1;
    for (int i = 0; i < cinfo->num_components; ++i) {
        hmax = std::max(hmax, cinfo->comp_info[i].h_samp_factor);
        vmax = std::max(vmax, cinfo->comp_info[i].v_samp_factor);
    }
    if (cinfo->num_components == 1 && (hmax != 1 || vmax != 1)) return false;
    bool verticalUpsampling = false;
    for (int i = 0; i < cinfo->num_components; ++i) {
        if (cinfo->comp_info[i].v_samp_factor != vmax) verticalUpsampling = true;
    }
    plan.width = cinfo->image_width;
    plan.height = cinfo->image_height;
    plan.mcuHeight = 8u * uint32_t(vmax);
    const uint32_t mcuWidth = 8u * uint32_t(hmax);
    const uint64_t mcusPerRow = (uint64_t(plan.width) + mcuWidth - 1) / mcuWidth;
    plan.mcuRows = (plan.height + plan.mcuHeight - 1) / plan.mcuHeight;
    plan.channels = cinfo->jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
    plan.colourSpace = cinfo->jpeg_color_space;
    // Bands of about kBandPixels, with the upsampling's context rows at
    // least kContextBandRows rows of MCUs; none when they do not fit the
    // budget (before the pass over the markers).
    const uint64_t rowPixels = uint64_t(plan.width) * plan.mcuHeight;
    uint64_t target = std::max<uint64_t>(1, (kBandPixels + rowPixels - 1) / rowPixels);
    if (verticalUpsampling) target = std::max(target, kContextBandRows);
    const uint64_t rowBytes = rowPixels * uint64_t(plan.channels);  // a row of MCUs
    if (WorkersRoom(target * rowBytes) < 2) return false;
    if (!ReadHeader(file, fileStart, scanAt, plan) ||
        !ReadMarkers(file, scanAt, cinfo->restart_interval, mcusPerRow, mcusPerRow * plan.mcuRows, plan)) {
        return false;
    }
    plan.contextRows = verticalUpsampling ? 1 : 0;
    plan.firstRow.assign(1, 0);
    plan.dataAt.assign(1, scanAt);
    for (size_t p = 1; p < plan.pointRow.size(); ++p) {
        const uint32_t first = plan.pointRow[p] + plan.contextRows;
        if (first - plan.firstRow.back() >= target && first < plan.mcuRows) {
            plan.firstRow.push_back(first);
            plan.dataAt.push_back(plan.pointAt[p]);
        }
    }
    // Restart points far apart make bands taller than the target.
    uint64_t tallest = plan.mcuRows - plan.firstRow.back();
    for (size_t k = 1; k < plan.firstRow.size(); ++k) {
        tallest = std::max<uint64_t>(tallest, plan.firstRow[k] - plan.firstRow[k - 1]);
    }
    plan.bandBytes = tallest * rowBytes;
    return plan.firstRow.size() >= 2 && WorkersRoom(plan.bandBytes) >= 2;
}

// ---- the bands ----

struct JpegBandJob {
    struct Band {
        int64_t index = -1;
        std::vector<uint8_t> data;   // the band's JPEG
        uint32_t skipRows = 0;       // decoded rows above the band's own
        uint32_t rows = 0;           // the band's own
        uint32_t frameRows = 0;      // all it decodes: those, and the rows above and below them
        std::vector<uint8_t> pixels; // rows x width x channels
        bool failed = false;
        bool done = false;           // under the lock
    };
    struct Worker {
        JpegBandJob* job = nullptr;
        JpegErrorHandler handler;
        jpeg_decompress_struct cinfo;
        bool created = false;
        Thread thread;
        bool running = false;
    };

    JpegBandPlan plan;
    std::FILE* file = nullptr;
    size_t rowBytes = 0;
    std::vector<Band> slots;
    std::unique_ptr<Worker[]> workers;
    int workerSlots = 0;
    int workerCount = 0;

    // The caller's.
    int64_t begun = 0;        // bands queued
    int64_t reading = 0;      // the band rows come from
    uint32_t rowInBand = 0;
    bool failed = false;

    Mutex lock;
    Condition work;
    Condition progress;
    int64_t queued = 0;
    int64_t taken = 0;
    bool stop = false;
};

namespace {

using Band = JpegBandJob::Band;
using Worker = JpegBandJob::Worker;

Band& SlotOf(JpegBandJob& job, int64_t index) { return job.slots[size_t(index % int64_t(job.slots.size()))]; }

bool CreateDecoder(Worker& worker) {
    j_decompress_ptr cinfo = &worker.cinfo;
    std::memset(cinfo, 0, sizeof *cinfo);
    InstallJpegErrorHandler(worker.handler, *reinterpret_cast<j_common_ptr>(cinfo));
    if (setjmp(worker.handler.jump) != 0) return false;
    jpeg_create_decompress(cinfo);
    worker.created = true;
    return true;
}

// Decodes the band's JPEG: skips its rows above the band's own, then
// reads its own. Any warning stops it (the handler's level is Warning).
bool DecodeRows(Worker* worker, const JpegBandPlan* plan, Band* band, size_t rowBytes) {
    j_decompress_ptr cinfo = &worker->cinfo;
    if (setjmp(worker->handler.jump) != 0) {
        jpeg_abort_decompress(cinfo);
        return false;
    }
    jpeg_mem_src(cinfo, band->data.data(), static_cast<unsigned long>(band->data.size()));
    jpeg_read_header(cinfo, TRUE);
    cinfo->jpeg_color_space = plan->colourSpace;
    cinfo->out_color_space = plan->channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->do_fancy_upsampling = TRUE;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != plan->width || cinfo->output_components != plan->channels ||
        cinfo->output_height != band->frameRows) {
        StopJpeg(reinterpret_cast<j_common_ptr>(cinfo), "jpeg-unexpected-layout");
    }
    // The rows above the band's own are there for the upsampling only:
    // skipped, libjpeg does not convert their colours.
    if (band->skipRows != 0 && jpeg_skip_scanlines(cinfo, band->skipRows) != band->skipRows) {
        StopJpeg(reinterpret_cast<j_common_ptr>(cinfo), "jpeg-no-row");
    }
    while (cinfo->output_scanline < band->skipRows + band->rows) {
        JSAMPROW rows[16];
        const JDIMENSION y = cinfo->output_scanline - band->skipRows;
        const JDIMENSION count = std::min<JDIMENSION>(16, band->rows - y);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = band->pixels.data() + size_t(y + i) * rowBytes;
        if (jpeg_read_scanlines(cinfo, rows, count) == 0) StopJpeg(reinterpret_cast<j_common_ptr>(cinfo), "jpeg-no-row");
    }
    jpeg_abort_decompress(cinfo);
    return true;
}

// Renumbers the band's restart markers from RST0, as a file of its own has
// them (the plan checked that they come in order).
void RenumberRestarts(std::vector<uint8_t>& data, size_t from) {
    unsigned next = 0;
    for (size_t i = from; i + 1 < data.size(); ++i) {
        if (data[i] != 0xFF) continue;
        const uint8_t byte = data[i + 1];
        if (byte >= 0xD0 && byte <= 0xD7) data[i + 1] = uint8_t(0xD0 + next++ % 8);
        ++i;
    }
}

void DecodeBand(Worker& worker, JpegBandJob& job, Band& band) {
    RenumberRestarts(band.data, job.plan.header.size());
    band.failed = !worker.created || !DecodeRows(&worker, &job.plan, &band, job.rowBytes);
    std::vector<uint8_t>().swap(band.data);  // only the rows stay in flight
}

void WorkerBody(void* context) {
    Worker& worker = *static_cast<Worker*>(context);
    JpegBandJob& job = *worker.job;
    job.lock.Lock();
    for (;;) {
        while (!job.stop && job.taken == job.queued) job.work.Wait(job.lock);
        if (job.stop) break;
        Band& band = SlotOf(job, job.taken++);
        job.lock.Unlock();
        DecodeBand(worker, job, band);
        job.lock.Lock();
        band.done = true;
        job.progress.WakeAll();
    }
    job.lock.Unlock();
}

// Reads band `index`'s data from the file into its slot, makes its JPEG
// and queues it. False when the file cannot be read.
bool QueueBand(JpegBandJob& job, int64_t index) {
    const JpegBandPlan& plan = job.plan;
    Band& band = SlotOf(job, index);
    const size_t k = size_t(index);
    const bool last = k + 1 == plan.firstRow.size();
    const uint32_t decodeFrom = k == 0 ? 0 : plan.firstRow[k] - plan.contextRows;
    const uint32_t keepTo = last ? plan.mcuRows : plan.firstRow[k + 1];
    const uint32_t decodeTo = std::min(plan.mcuRows, keepTo + plan.contextRows);
    int64_t dataEnd = plan.endAt;
    for (size_t p = 0; p < plan.pointRow.size(); ++p) {
        if (plan.pointRow[p] >= decodeTo) {
            dataEnd = plan.pointAt[p];
            break;
        }
    }
    const uint32_t top = decodeFrom * plan.mcuHeight;
    const uint32_t firstKept = plan.firstRow[k] * plan.mcuHeight;
    const uint32_t endKept = std::min(plan.height, keepTo * plan.mcuHeight);
    // The upsampling of the band's last rows reads the first chroma row of
    // the row of MCUs below, which a frame one pixel row taller than the
    // kept rows holds (its data is that whole row of MCUs, but libjpeg
    // transforms and converts no more than the frame's rows of it).
    const uint32_t bottom = plan.contextRows != 0 && endKept < plan.height
                                ? endKept + 1
                                : std::min(plan.height, decodeTo * plan.mcuHeight);
    const size_t dataBytes = size_t(dataEnd - plan.dataAt[k]);
    band.index = index;
    band.skipRows = firstKept - top;
    band.rows = endKept - firstKept;
    band.failed = false;
    band.done = false;
    band.data.resize(plan.header.size() + dataBytes + 2);
    band.pixels.resize(size_t(band.rows) * job.rowBytes);
    std::memcpy(band.data.data(), plan.header.data(), plan.header.size());
    const uint32_t frameHeight = bottom - top;
    band.data[plan.heightAt] = uint8_t(frameHeight >> 8);
    band.data[plan.heightAt + 1] = uint8_t(frameHeight);
    band.frameRows = frameHeight;
    uint8_t* scan = band.data.data() + plan.header.size();
    if (!SeekFile(job.file, uint64_t(plan.dataAt[k])) || std::fread(scan, 1, dataBytes, job.file) != dataBytes) {
        return false;
    }
    scan[dataBytes] = 0xFF;
    scan[dataBytes + 1] = 0xD9;
    job.lock.Lock();
    ++job.queued;
    job.work.WakeOne();
    job.lock.Unlock();
    ++job.begun;
    return true;
}

}  // namespace

JpegBandDecoder::JpegBandDecoder() : job_(new JpegBandJob) {}

JpegBandDecoder::~JpegBandDecoder() {
    JpegBandJob& job = *job_;
    job.lock.Lock();
    job.stop = true;
    job.work.WakeAll();
    job.lock.Unlock();
    for (int i = 0; i < job.workerSlots; ++i) {
        Worker& worker = job.workers[i];
        if (worker.running) JoinThread(worker.thread);
        if (worker.created) jpeg_destroy_decompress(&worker.cinfo);
    }
}

bool JpegBandDecoder::Start(std::FILE* file, JpegBandPlan plan, int threads) {
    JpegBandJob& job = *job_;
    job.plan = std::move(plan);
    job.file = file;
    job.rowBytes = size_t(job.plan.width) * size_t(job.plan.channels);
    const int64_t bands = int64_t(job.plan.firstRow.size());
    const int64_t room = int64_t(std::min<uint64_t>(WorkersRoom(job.plan.bandBytes), uint64_t(kMaxWorkers)));
    const int wanted = int(std::min<int64_t>(std::min<int64_t>(threads, room), bands));
    if (wanted < 2) return false;
    job.workers.reset(new (std::nothrow) Worker[size_t(wanted)]);
    if (!job.workers) return false;
    job.workerSlots = wanted;
    // One being handed out, one a worker each.
    job.slots.resize(size_t(wanted + 1));
    for (int i = 0; i < wanted; ++i) {
        Worker& worker = job.workers[i];
        worker.job = &job;
        if (!CreateDecoder(worker)) break;
        worker.running = StartThread(worker.thread, WorkerBody, &worker);
        if (!worker.running) break;
        ++job.workerCount;
    }
    if (job.workerCount < 2) return false;
    while (job.begun < bands && job.begun < int64_t(job.slots.size())) {
        if (!QueueBand(job, job.begun)) return false;
    }
    return true;
}

bool JpegBandDecoder::ReadRow(uint8_t* row) {
    JpegBandJob& job = *job_;
    if (job.failed) return false;
    Band& band = SlotOf(job, job.reading);
    if (job.rowInBand == 0) {
        job.lock.Lock();
        while (!band.done) job.progress.Wait(job.lock);
        job.lock.Unlock();
        if (band.failed || band.index != job.reading) {
            job.failed = true;
            return false;
        }
    }
    std::memcpy(row, band.pixels.data() + size_t(job.rowInBand) * job.rowBytes, job.rowBytes);
    if (++job.rowInBand == band.rows) {
        job.rowInBand = 0;
        ++job.reading;
        if (job.begun < int64_t(job.plan.firstRow.size()) && !QueueBand(job, job.begun)) job.failed = true;
    }
    return true;
}
