// Native benchmarks of the decode, each beside the floor it cannot beat:
// allocating and filling the same number of output bytes, freshly each time
// as the decode's own block is. After the Google Benchmark report comes a
// table of every median as a ratio to its picture's floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_pictures.h"
#include "bench/png_picture.h"
#include "cut/cut_decode.h"
#include "cut/cut_format.h"
#include "cutload.h"
#include "dib/dib_layout.h"
#include "protocol/spi_interface.h"
#include "tests/support/reference_decoder.h"

namespace {

using namespace cutload::core;

// One picture with all that its benchmarks share. The registered benchmarks keep pointers to
// these, so they must stay in place until the runs are over.
struct BenchCase {
    BenchPicture picture;
    std::vector<uint8_t> png;
    uint64_t expectedChecksum;  // of the bits block every decoder must give
};

// SkipWithError only marks the run as failed and does not leave the function, so callers return
// right after it.
void Fail(benchmark::State& state, const char* what) { state.SkipWithError(what); }

void Floor(benchmark::State& state, const BenchCase* c) {
    const size_t size = BenchOutputBytes(c->picture);
    for (auto _ : state) {
        uint8_t* bits = static_cast<uint8_t*>(std::malloc(size));
        std::memset(bits, 0, size);
        // These two calls make the block count as used. Without them the compiler could drop the
        // memset, or the malloc and free with it, and the floor would measure nothing.
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
        std::free(bits);
    }
}

// The floor of any decode: the input read once, the output written once, into
// a block allocated as the decode's own is.
void StreamingFloor(benchmark::State& state, const BenchCase* c) {
    const std::vector<uint8_t>& data = c->picture.cut;
    const size_t size = BenchOutputBytes(c->picture);
    for (auto _ : state) {
        // The allocation is inside the timed loop because the decodes allocate inside theirs;
        // moving it out would lower the floor and inflate every ratio.
        uint8_t* bits = static_cast<uint8_t*>(std::malloc(size));
        StreamInputToOutput(data.data(), data.size(), bits, size);
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
        std::free(bits);
    }
}

// With `fastest` set, DecodeCutRows chooses the row code itself and `path` is ignored; otherwise
// exactly `path` is timed.
void DecodeRows(benchmark::State& state, const BenchCase* c, bool fastest, RowCodePath path) {
    const std::vector<uint8_t>& data = c->picture.cut;
    // Only the pointer is passed, so the data must already hold a header; main turns away an empty
    // `cut` before registering anything.
    const CutHeader header = ReadCutHeader(data.data());
    const size_t size = BenchOutputBytes(c->picture);
    const size_t stride = DibStride(header.width);
    const uint8_t* records = data.data() + kCutRecordsOffset;
    const uint8_t* end = data.data() + data.size();
    // Bottom-up, as the plug-in places the rows (the pictures have no pad bytes).
    const ptrdiff_t step = -static_cast<ptrdiff_t>(stride);
    const auto decode = [&](uint8_t* bits) {
        // The first picture row goes into the last stride of the block and the negative step walks
        // back to its start. With 8192 rows of 256 bytes, `top` is at 8191 * 256 = 2096896 of
        // 2097152 bytes.
        uint8_t* top = bits + (header.height - 1) * stride;
        return fastest ? DecodeCutRows(records, end, header, top, step, nullptr)
                       : DecodeCutRowsUsing(path, records, end, header, top, step, nullptr);
    };
    // One untimed decode is compared with the reference checksum, so a fast but wrong row path
    // reports an error instead of a time. The timed loop then tests only the return value, which
    // keeps the checksum's cost out of the figures.
    std::vector<uint8_t> check(size);
    if (!decode(check.data()) || BenchChecksum(check.data(), size) != c->expectedChecksum)
        return Fail(state, "the decode gave a wrong picture");
    for (auto _ : state) {
        uint8_t* bits = static_cast<uint8_t*>(std::malloc(size));
        const bool decoded = decode(bits);
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
        std::free(bits);
        if (!decoded) return Fail(state, "the decode failed");
    }
}

// The library's call as a program makes it: the header checked, then the
// rows top-down into the caller's buffer, as a PNG writer or a toolkit wants them.
void LibraryDecode(benchmark::State& state, const BenchCase* c) {
    const std::vector<uint8_t>& data = c->picture.cut;
    const size_t size = BenchOutputBytes(c->picture);
    cutload_info info;
    // The sizes must agree because the block is allocated with the DIB size but filled with
    // info.row_bytes as the stride. Were row_bytes smaller than the DIB stride, this would no
    // longer write as many bytes as the floors do.
    if (cutload_read_info(data.data(), data.size(), &info) != CUTLOAD_OK || size != size_t{info.row_bytes} * info.height)
        return Fail(state, "the library refused the picture");
    for (auto _ : state) {
        uint8_t* rows = static_cast<uint8_t*>(std::malloc(size));
        // The rows are top-down here, so their checksum could not be held against
        // expectedChecksum, which belongs to a bottom-up block.
        const cutload_status status =
            cutload_decode(data.data(), data.size(), rows, static_cast<ptrdiff_t>(info.row_bytes), nullptr);
        benchmark::DoNotOptimize(rows);
        benchmark::ClobberMemory();
        std::free(rows);
        if (status != CUTLOAD_OK) return Fail(state, "the library's decode failed");
    }
}

void GetPictureFromMemory(benchmark::State& state, const BenchCase* c) {
    const std::vector<uint8_t>& data = c->picture.cut;
    for (auto _ : state) {
        HLOCAL info = nullptr, bits = nullptr;
        // The data pointer travels in the file name parameter with its size beside it, and the 1
        // selects memory input. Zero means success.
        const int result = GetPicture(reinterpret_cast<LPCSTR>(data.data()),
                                      static_cast<LONG_PTR>(data.size()), 1, &info, &bits, nullptr, 0);
        if (result != 0) return Fail(state, "GetPicture failed");
        // Both blocks belong to the caller once the call succeeds. Freeing them is timed, as free
        // is in the other benchmarks.
        LocalFree(info);
        LocalFree(bits);
    }
}

void Reference(benchmark::State& state, const BenchCase* c) {
    const std::vector<uint8_t>& data = c->picture.cut;
    for (auto _ : state) {
        // Declared inside the loop so that each round pays for a fresh output block, like the
        // other decoders.
        std::vector<uint8_t> bits;
        uint32_t width = 0, height = 0;
        if (ReferenceDecodeCut(data.data(), data.size(), &width, &height, &bits) != 0)
            return Fail(state, "the reference decoder failed");
        benchmark::DoNotOptimize(bits.data());
    }
}

void Libpng(benchmark::State& state, const BenchCase* c) {
    const size_t size = BenchOutputBytes(c->picture);
    const size_t stride = DibStride(c->picture.width);
    for (auto _ : state) {
        uint8_t* bits = static_cast<uint8_t*>(std::malloc(size));
        // Setting up and tearing down libpng's structures is part of this call and so of the time,
        // as for any program that opens one PNG.
        const bool decoded = DecodePng(c->png, bits, stride);
        benchmark::DoNotOptimize(bits);
        benchmark::ClobberMemory();
        std::free(bits);
        if (!decoded) return Fail(state, "libpng failed");
    }
}

// Keeps the median of every benchmark, by its name, for the ratio table.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;  // microseconds

    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class prints the usual report; without this call the console would show only
        // the ratio table.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Repetitions also yield aggregates such as the mean and the deviation, which are
            // passed over. function_name is the name as registered, without suffixes for
            // repetitions or minimum time, so main can look it up by picture and label. The value
            // is in microseconds because main registers every benchmark with that unit.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
};

// Used both to register the floors and to find their medians again, so the two uses cannot drift
// apart.
const char* const kFloorName = "allocate+fill (malloc+memset)";
const char* const kStreamingFloorName = "streaming floor (read input, write output)";

}  // namespace

int main(int argc, char** argv) {
    std::vector<BenchCase> cases;
    for (BenchPictureKind kind : {BenchPictureKind::kDense, BenchPictureKind::kSparse}) {
        BenchCase c{MakeBenchPicture(kind), {}, 0};
        if (c.picture.cut.empty()) {
            std::fprintf(stderr, "the encoder refused the %s picture\n", c.picture.name);
            return 1;
        }
        std::vector<uint8_t> bits;
        uint32_t width = 0, height = 0;
        ReferenceDecodeCut(c.picture.cut.data(), c.picture.cut.size(), &width, &height, &bits);
        // The reference decoder's output sets the standard that DecodeRows checks each row path
        // against.
        c.expectedChecksum = BenchChecksum(bits.data(), bits.size());
        c.png = EncodePng(c.picture.width, c.picture.height, c.picture.rows.data());
        cases.push_back(std::move(c));
    }

    struct Entry {
        std::string label;
        std::function<void(benchmark::State&, const BenchCase*)> run;
    };
    std::vector<Entry> entries = {
        {kFloorName, Floor},
        {kStreamingFloorName, StreamingFloor},
        {"GetPicture (stand-in, memory input)", GetPictureFromMemory},
        {"cutload_decode (library, top-down rows)", LibraryDecode},
        {"DecodeCutRows (production path)",
         [](benchmark::State& s, const BenchCase* c) { DecodeRows(s, c, true, RowCodePath::kTable); }},
    };
    for (RowCodePath path : kEveryRowCodePath) {
        // A path that cannot run here is never registered, so it has no line in the table either.
        if (!RowCodePathRuns(path)) continue;
        entries.push_back({std::string("DecodeCutRows, ") + RowCodePathName(path) + " path",
                           [path](benchmark::State& s, const BenchCase* c) { DecodeRows(s, c, false, path); }});
    }
    entries.push_back({"reference decoder", Reference});
    entries.push_back({"libpng, same picture as 1-bit PNG", Libpng});
    for (const BenchCase& c : cases) {
        for (const Entry& entry : entries) {
            // The pointer goes into `cases`, which must not grow or move from here on; `run` is
            // copied because the lambda outlives this loop.
            const BenchCase* picture = &c;
            const auto run = entry.run;
            benchmark::RegisterBenchmark((std::string(c.picture.name) + "/" + entry.label).c_str(),
                                         [run, picture](benchmark::State& s) { run(s, picture); })
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime()
                ->MinTime(0.05)
                ->Repetitions(15)
                ->ReportAggregatesOnly(true);
        }
    }

    // Comes after the registrations and before the run, and takes the library's own flags, such as
    // a filter, out of argv.
    benchmark::Initialize(&argc, argv);
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    // Both pictures have the same dimensions, so the first one's output size, 2097152 bytes, holds
    // for the whole table.
    std::printf("\nNative, medians as ratios to the streaming floor (reading the input once and writing the"
                " %zu output bytes once) and to allocate+fill (fastest row code path here: %s)\n",
                BenchOutputBytes(cases[0].picture), RowCodePathName(FastestRowCodePath()));
    for (const BenchCase& c : cases) {
        const std::string prefix = std::string(c.picture.name) + "/";
        const auto floor = collector.medians.find(prefix + kFloorName);
        const auto streaming = collector.medians.find(prefix + kStreamingFloorName);
        // A filter on the command line can leave out a floor, and without both there is nothing to
        // divide by.
        if (floor == collector.medians.end() || streaming == collector.medians.end()) continue;
        std::printf("  %s picture (%zu bytes of CUT data, %zu of PNG):\n", c.picture.name,
                    c.picture.cut.size(), c.png.size());
        for (const Entry& entry : entries) {
            const auto median = collector.medians.find(prefix + entry.label);
            // Benchmarks that were filtered out or ended in an error have no median and get no
            // line.
            if (median == collector.medians.end()) continue;
            // A median of 300 us beside floors of 200 us streaming and 100 us allocate+fill prints
            // 1.50x and 3.00x.
            std::printf("    %-44s %10.1f us  %6.2fx streaming  %6.2fx allocate+fill\n", entry.label.c_str(),
                        median->second, median->second / streaming->second, median->second / floor->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
