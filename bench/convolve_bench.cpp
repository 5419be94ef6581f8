// Speed and memory of the filter, measured in one run on the same data,
// single-threaded, with the peers a user would pick instead:
//   ConvolveRow per 4096-pixel row: literal, SSE2, AVX2, and OpenCV filter2D
//     with the same kernel / 120 (plus how many bytes it gets wrong);
//   whole RunFilter runs with an in-memory host (memcpy rows) against the
//     copy floor, the same driver with a plain row copy for the convolution;
//   peak memory of runs 1000 and 100,000 rows high, each in a fresh process.
// Prints megapixels per second per benchmark, then the ratios.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/convolve.h"
#include "engine/convolve_sharpen.h"
#include "engine/cpu_features.h"
#include "engine/platform_stub.h"
#include "engine/run_filter.h"

#ifdef LM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// ---- Row benchmarks: a 4096 x 64 image of random bytes, every row with its
// clamped neighbours, as the driver passes them.

constexpr int32_t kRowWidth = 4096;
constexpr int32_t kRowImageHeight = 64;

struct RowImage {
    std::vector<uint8_t> source, output, exact;
    std::vector<uint8_t> extPrev, extCur, extNext;
};

RowImage& Rows() {
    static RowImage image = [] {
        RowImage im;
        const size_t bytes = 3 * size_t(kRowWidth) * kRowImageHeight;
        std::mt19937 random(2024);
        im.source.resize(bytes);
        for (uint8_t& b : im.source) b = static_cast<uint8_t>(random());
        im.output.assign(bytes, 0);
        im.exact.assign(bytes, 0);
        im.extPrev.assign(3 * size_t(kRowWidth + 2), 0);
        im.extCur = im.extNext = im.extPrev;
        return im;
    }();
    return image;
}

const uint8_t* Row(const std::vector<uint8_t>& image, int32_t y) {
    y = std::min(std::max(y, 0), kRowImageHeight - 1);
    return image.data() + 3 * size_t(kRowWidth) * y;
}

template <typename Convolve>
void EachRow(RowImage& im, std::vector<uint8_t>& out, Convolve convolve) {
    for (int32_t y = 0; y < kRowImageHeight; ++y) {
        convolve(out.data() + 3 * size_t(kRowWidth) * y, Row(im.source, y - 1),
                 Row(im.source, y), Row(im.source, y + 1));
    }
}

void LiteralImage(RowImage& im, std::vector<uint8_t>& out) {
    EachRow(im, out, [&](uint8_t* o, const uint8_t* p, const uint8_t* c, const uint8_t* n) {
        ConvolveRowLiteral(o, p, c, n, im.extPrev.data(), im.extCur.data(), im.extNext.data(),
                           kRowWidth, kSharpenSettings);
    });
}

void SetPixelRate(benchmark::State& state, double pixelsPerIteration) {
    state.counters["Mpix/s"] = benchmark::Counter(
        pixelsPerIteration * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

// Row benchmarks: the time of one 4096-pixel row (an iteration is 64 rows).
void SetRowTime(benchmark::State& state) {
    state.counters["time/row"] = benchmark::Counter(
        kRowImageHeight, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RowLiteral(benchmark::State& state) {
    RowImage& im = Rows();
    for (auto _ : state) {
        LiteralImage(im, im.output);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, double(kRowWidth) * kRowImageHeight);
    SetRowTime(state);
}

void BM_RowFast(benchmark::State& state, void (*fast)(uint8_t*, const uint8_t*, const uint8_t*,
                                                      const uint8_t*, int32_t)) {
    RowImage& im = Rows();
    for (auto _ : state) {
        EachRow(im, im.output, [&](uint8_t* o, const uint8_t* p, const uint8_t* c,
                                   const uint8_t* n) { fast(o, p, c, n, kRowWidth); });
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, double(kRowWidth) * kRowImageHeight);
    SetRowTime(state);
    if (im.output != im.exact) state.SkipWithError("output differs from the literal path");
}

#ifdef LM_BENCH_OPENCV
void BM_OpenCvFilter2D(benchmark::State& state) {
    RowImage& im = Rows();
    cv::setNumThreads(1);
    const cv::Mat source(kRowImageHeight, kRowWidth, CV_8UC3, im.source.data());
    cv::Mat output;
    // The taps run column by column; the kernel is symmetric either way.
    cv::Mat kernel(3, 3, CV_32F);
    for (int i = 0; i < 9; ++i) {
        kernel.at<float>(i % 3, i / 3) =
            static_cast<float>(kSharpenSettings.taps[i]) / static_cast<float>(kSharpenSettings.divisor);
    }
    for (auto _ : state) {
        cv::filter2D(source, output, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, double(kRowWidth) * kRowImageHeight);
    SetRowTime(state);
    size_t differ = 0;
    for (size_t i = 0; i < im.exact.size(); ++i) differ += output.data[i] != im.exact[i];
    state.counters["bytes_differ"] = static_cast<double>(differ);
    state.counters["of_bytes"] = static_cast<double>(im.exact.size());
}
#endif

// ---- Whole runs: an in-memory host whose routines memcpy rows.

struct MemoryHost {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> source, destination;
};
MemoryHost g_host;

int32_t FetchRow(int32_t row, int32_t, int32_t, uint8_t* pixels, int32_t) {
    std::memcpy(pixels, g_host.source.data() + 3 * size_t(g_host.width) * row,
                3 * size_t(g_host.width));
    return 0;
}
int32_t StoreRow(int32_t row, int32_t, int32_t, uint8_t* pixels, int32_t) {
    std::memcpy(g_host.destination.data() + 3 * size_t(g_host.width) * row, pixels,
                3 * size_t(g_host.width));
    return 0;
}
const RowProc kFetchCell = FetchRow;
const RowProc kStoreCell = StoreRow;

// The copy floor's convolution: the output row is the current row.
void CopyRow(uint8_t* outRow, const uint8_t*, const uint8_t* curRow, const uint8_t*, uint8_t*,
             uint8_t*, uint8_t*, int32_t width, const FilterSettings&) {
    std::memcpy(outRow, curRow, 3 * size_t(width));
}

// For what RunFilter spends outside the convolution: the output row is left
// as it is.
void NoConvolution(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*,
                   uint8_t*, int32_t, const FilterSettings&) {}

void PrepareHost(int32_t width, int32_t height) {
    if (g_host.width == width && g_host.height == height) return;
    g_host.width = width;
    g_host.height = height;
    const size_t bytes = 3 * size_t(width) * height;
    std::mt19937 random(7);
    g_host.source.resize(bytes);
    for (uint8_t& b : g_host.source) b = static_cast<uint8_t>(random());
    g_host.destination.assign(bytes, 0);
}

void BM_WholeRun(benchmark::State& state, RowConvolution convolve) {
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    PrepareHost(width, height);
    const ImageInfo info = {width, height};
    for (auto _ : state) {
        if (RunFilterWith(nullptr, &info, &kStoreCell, &kFetchCell, convolve) != 1) {
            state.SkipWithError("RunFilter failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    SetPixelRate(state, double(width) * height);
}

// ---- Peak memory: a run in a fresh process whose host makes rows up and
// throws the output away, so only the filter's own memory is there.

int32_t MadeUpFetch(int32_t row, int32_t, int32_t last, uint8_t* pixels, int32_t) {
    for (int32_t i = 0; i < 3 * (last + 1); ++i) pixels[i] = static_cast<uint8_t>(row * 7 + i);
    return 0;
}
int32_t DiscardStore(int32_t, int32_t, int32_t, uint8_t* pixels, int32_t) {
    benchmark::DoNotOptimize(pixels[0]);
    return 0;
}

int PeakMemoryChild(int32_t width, int32_t height) {
    static const RowProc fetch = MadeUpFetch, store = DiscardStore;
    const ImageInfo info = {width, height};
    ResetStubPlatform();
    const int32_t result = RunFilter(nullptr, &info, &store, &fetch);
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d %ld %llu %lld\n", result, usage.ru_maxrss,
                static_cast<unsigned long long>(Stub().lastRequest),
                static_cast<long long>(Stub().allocations));
    return result == 1 ? 0 : 1;
}

struct PeakMemory { long maxRssKb = -1; unsigned long long blockBytes = 0; long long blocks = 0; };

PeakMemory MeasurePeakMemory(const char* self, int32_t width, int32_t height) {
    const std::string command = std::string(self) + " --peak-memory " + std::to_string(width) +
                                " " + std::to_string(height);
    PeakMemory peak;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return peak;
    int result = 0;
    if (std::fscanf(child, "%d %ld %llu %lld", &result, &peak.maxRssKb, &peak.blockBytes,
                    &peak.blocks) != 4 || result != 1) {
        peak.maxRssKb = -1;
    }
    pclose(child);
    return peak;
}

// ---- Reporting: the console table, then the ratios from the same runs.

// Shows the median of the repetitions (or the single run) and keeps its time
// per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(bool color)
        : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median) continue;
            shown.push_back(run);
            if (!run.error_occurred && run.iterations > 0) {
                seconds_[run.run_name.str()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
    // Median seconds per iteration of `name`; 0 when it did not run.
    double Seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? 0 : it->second;
    }
    // How many times faster `fast` ran than `slow`; 0 when either is missing.
    double Speedup(const std::string& fast, const std::string& slow) const {
        const auto f = seconds_.find(fast), s = seconds_.find(slow);
        if (f == seconds_.end() || s == seconds_.end() || f->second <= 0) return 0;
        return s->second / f->second;
    }

  private:
    std::map<std::string, double> seconds_;
};

void PrintRatio(const char* what, double ratio, const char* target) {
    if (ratio > 0) {
        std::printf("  %-44s %7.2f   (target %s)\n", what, ratio, target);
    } else {
        std::printf("  %-44s   n/a\n", what);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--peak-memory") == 0) {
        return PeakMemoryChild(std::atoi(argv[2]), std::atoi(argv[3]));
    }

    LiteralImage(Rows(), Rows().exact);  // the exact bytes, for the checks
    const bool avx2 = CpuHasAvx2();

    benchmark::RegisterBenchmark("ConvolveRow/literal", BM_RowLiteral);
    benchmark::RegisterBenchmark("ConvolveRow/sse2", BM_RowFast, ConvolveRowSharpenSse2);
    if (avx2) benchmark::RegisterBenchmark("ConvolveRow/avx2", BM_RowFast, ConvolveRowSharpenAvx2);
#ifdef LM_BENCH_OPENCV
    benchmark::RegisterBenchmark("OpenCV/filter2D", BM_OpenCvFilter2D);
#endif
    for (auto size : {std::pair<int, int>{4096, 4096}, {16384, 1024}}) {
        benchmark::RegisterBenchmark("RunFilter/fast", BM_WholeRun, ConvolveRow)
            ->Args({size.first, size.second})->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("RunFilter/copy_floor", BM_WholeRun, CopyRow)
            ->Args({size.first, size.second})->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("RunFilter/no_convolution", BM_WholeRun, NoConvolution)
        ->Args({4096, 4096})->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RunFilter/literal", BM_WholeRun, ConvolveRowLiteral)
        ->Args({4096, 4096})->Unit(benchmark::kMillisecond);

    // Defaults, which the command line may override: five repetitions of
    // each benchmark, interleaved at random so that a noisy neighbour hits
    // every peer alike; the medians are shown and compared.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleave});
    int argCount = static_cast<int>(args.size());
    benchmark::Initialize(&argCount, args.data());
    RatioReporter reporter(isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The summary: every benchmark's median, as megapixels per second.
    const double rowPixels = double(kRowWidth) * kRowImageHeight;
    const std::pair<const char*, double> summary[] = {
        {"ConvolveRow/literal", rowPixels},
        {"ConvolveRow/sse2", rowPixels},
        {"ConvolveRow/avx2", rowPixels},
        {"OpenCV/filter2D", rowPixels},
        {"RunFilter/fast/4096/4096", 4096.0 * 4096},
        {"RunFilter/copy_floor/4096/4096", 4096.0 * 4096},
        {"RunFilter/literal/4096/4096", 4096.0 * 4096},
        {"RunFilter/no_convolution/4096/4096", 4096.0 * 4096},
        {"RunFilter/fast/16384/1024", 16384.0 * 1024},
        {"RunFilter/copy_floor/16384/1024", 16384.0 * 1024},
    };
    std::printf("\nMedians (rows: 4096-pixel rows of a 4096 x 64 image; whole runs: one image):\n");
    for (const auto& entry : summary) {
        const double seconds = reporter.Seconds(entry.first);
        if (seconds <= 0) continue;
        std::printf("  %-34s %10.3f ms %9.1f Mpix/s", entry.first, seconds * 1e3,
                    entry.second / seconds / 1e6);
        if (entry.second == rowPixels) {
            std::printf("  %7.2f us per row", seconds / kRowImageHeight * 1e6);
        }
        std::printf("\n");
    }

    const std::string fast = avx2 ? "ConvolveRow/avx2" : "ConvolveRow/sse2";
    std::printf("\nRatios of the medians (same run; how many times faster the first ran):\n");
    PrintRatio("ConvolveRow avx2 / literal", reporter.Speedup("ConvolveRow/avx2", "ConvolveRow/literal"), ">= 15");
    PrintRatio("ConvolveRow sse2 / literal", reporter.Speedup("ConvolveRow/sse2", "ConvolveRow/literal"), "-");
    PrintRatio(("ConvolveRow " + fast.substr(12) + " / OpenCV filter2D").c_str(),
               reporter.Speedup(fast, "OpenCV/filter2D"), ">= 3");
    PrintRatio("ConvolveRow sse2 / OpenCV filter2D", reporter.Speedup("ConvolveRow/sse2", "OpenCV/filter2D"), "-");
    PrintRatio("RunFilter 4096x4096: whole run / copy floor",
               reporter.Speedup("RunFilter/fast/4096/4096", "RunFilter/copy_floor/4096/4096"), ">= 0.7");
    PrintRatio("RunFilter 16384x1024: whole run / copy floor",
               reporter.Speedup("RunFilter/fast/16384/1024", "RunFilter/copy_floor/16384/1024"), ">= 0.7");
    PrintRatio("RunFilter 4096x4096: fast / literal",
               reporter.Speedup("RunFilter/fast/4096/4096", "RunFilter/literal/4096/4096"), "-");

    const double outside = reporter.Seconds("RunFilter/no_convolution/4096/4096");
    const double whole = reporter.Seconds("RunFilter/fast/4096/4096");
    if (outside > 0 && whole > 0) {
        std::printf("\nRunFilter 4096x4096 outside ConvolveRow (host copies, carried row, progress):\n"
                    "  %.2f ms of the whole run's %.2f ms (%.0f%%), %.3f us per row\n",
                    outside * 1e3, whole * 1e3, 100 * outside / whole, outside / 4096 * 1e6);
    }

    std::printf("\nPeak memory of a whole run (fresh process each, made-up rows):\n");
    char selfPath[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", selfPath, sizeof(selfPath) - 1);
    const std::string self = length > 0 ? std::string(selfPath, size_t(length)) : argv[0];
    for (int32_t height : {1000, 100000}) {
        const PeakMemory peak = MeasurePeakMemory(self.c_str(), 4096, height);
        std::printf("  4096 x %-7d  max RSS %6ld KiB   working block %llu bytes in %lld allocation(s)\n",
                    height, peak.maxRssKb, peak.blockBytes, peak.blocks);
    }
    benchmark::Shutdown();
    return 0;
}
