// The real DLL under load: many threads decoding at once must each get what a
// lone decode gets, and hundreds of large decodes, failing and succeeding,
// must leave the process no bigger than before.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/cut_fixtures.h"
#include "tests/windows/plugin_under_test.h"
#include "tests/windows/test_files.h"

namespace {

bool SameDecode(const DecodedPicture& a, const DecodedPicture& b) {
    return a.result == b.result && a.info == b.info && a.bits == b.bits;
}

// ---- Concurrency ----

struct Sample {
    std::vector<uint8_t> data;
    std::string path;  // the same data at kSampleOffset in a file
    DecodedPicture expected;
};

constexpr LONG_PTR kSampleOffset = 333;
constexpr int kThreads = 12;
constexpr int kRounds = 40;

struct Worker {
    const std::vector<Sample>* samples;
    HANDLE start;  // set once every thread exists, so that all decode at once
    int index;
    int decodes;
    int mismatches;
};

// Each round a thread takes a different sample from its neighbours, through
// both inputs. No gtest assertions here: they are not safe off the main thread.
DWORD WINAPI DecodeSamples(LPVOID parameter) {
    Worker* worker = static_cast<Worker*>(parameter);
    const std::vector<Sample>& samples = *worker->samples;
    WaitForSingleObject(worker->start, INFINITE);
    for (int round = 0; round < kRounds; ++round) {
        const Sample& sample = samples[(worker->index + round) % samples.size()];
        const DecodedPicture fromMemory = DecodeFromMemory(sample.data);
        const DecodedPicture fromFile = DecodeFromFile(sample.path, kSampleOffset);
        worker->decodes += 2;
        if (!SameDecode(fromMemory, sample.expected)) ++worker->mismatches;
        if (!SameDecode(fromFile, sample.expected)) ++worker->mismatches;
    }
    return 0;
}

TEST(Concurrency, ThreadsDecodingAtOnceGetTheLoneDecodesResults) {
    std::mt19937 random(77);
    const uint32_t widths[] = {1, 13, 64, 200, 511, 777, 1024, 1500, 2000, 2047, 2048, 96, 333, 1800};
    std::vector<Sample> samples;
    for (const uint32_t width : widths) {
        const TestPicture picture = RandomPicture(random, width, 100 + width % 150, 0.2);
        Sample sample;
        sample.data = EncodeForTest(picture);
        sample.expected = DecodeFromMemory(sample.data);
        ASSERT_EQ(sample.expected.result, 0);
        ASSERT_EQ(sample.expected.bits, ExpectedBits(picture)) << "width " << width;
        samples.push_back(sample);
    }
    // Failing decodes run among the others.
    Sample broken;
    broken.data = samples[3].data;
    broken.data.resize(broken.data.size() - 7);
    samples.push_back(broken);
    Sample notCut;
    notCut.data = samples[5].data;
    notCut.data[0] = 'c';
    samples.push_back(notCut);
    for (size_t i = 0; i < samples.size(); ++i) {
        Sample& sample = samples[i];
        sample.path = TestFilePath("concurrent-" + std::to_string(i) + ".cut");
        WriteTestFile(sample.path, AfterFiller(kSampleOffset, sample.data));
        if (sample.expected.info.empty()) sample.expected = DecodeFromMemory(sample.data);
    }
    EXPECT_EQ(samples[samples.size() - 2].expected.result, 3);
    EXPECT_EQ(samples.back().expected.result, 2);

    const HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(start, nullptr);
    Worker workers[kThreads];
    HANDLE threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        workers[t] = {&samples, start, t, 0, 0};
        threads[t] = CreateThread(nullptr, 0, DecodeSamples, &workers[t], 0, nullptr);
        ASSERT_NE(threads[t], nullptr);
    }
    SetEvent(start);
    ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, 120000), WAIT_OBJECT_0);
    CloseHandle(start);
    for (int t = 0; t < kThreads; ++t) {
        CloseHandle(threads[t]);
        EXPECT_EQ(workers[t].decodes, 2 * kRounds);
        EXPECT_EQ(workers[t].mismatches, 0) << "thread " << t;
    }
}

// ---- No leaks ----

// What the process holds: committed and reserved-or-committed address space,
// walked with VirtualQuery, and its kernel handles.
struct ProcessUsage {
    int64_t committed;
    int64_t addressSpace;
    int64_t handles;
};

// Wine reports no handle count, so there the handle values are tried one by
// one, up to well past the next free one.
int64_t CountOpenHandles() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) return count;
    const HANDLE probe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const uintptr_t limit = reinterpret_cast<uintptr_t>(probe) + 4 * 4096;
    CloseHandle(probe);
    int64_t open = 0;
    for (uintptr_t value = 4; value < limit; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
    }
    return open;
}

ProcessUsage MeasureProcess() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    ProcessUsage usage = {0, 0, 0};
    const uint8_t* address = static_cast<const uint8_t*>(system.lpMinimumApplicationAddress);
    const uint8_t* end = static_cast<const uint8_t*>(system.lpMaximumApplicationAddress);
    MEMORY_BASIC_INFORMATION region;
    while (address < end && VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT) usage.committed += static_cast<int64_t>(region.RegionSize);
        if (region.State != MEM_FREE) usage.addressSpace += static_cast<int64_t>(region.RegionSize);
        address = static_cast<const uint8_t*>(region.BaseAddress) + region.RegionSize;
    }
    usage.handles = CountOpenHandles();
    return usage;
}

// 2048 x 65535, a 16 MiB bits block: bands of 4096 equal rows, so that the
// data stays small (about 64 KiB) while every decode fills the whole block.
TestPicture LargestPicture() {
    TestPicture picture = {2048, 65535, std::vector<uint8_t>(size_t{256} * 65535, 0)};
    for (uint32_t r = 0; r < picture.height; ++r) {
        std::memset(picture.rows.data() + size_t{256} * r, static_cast<int>((r >> 12) * 0x11), 64);
    }
    return picture;
}

constexpr int64_t kMiB = 1024 * 1024;
// Far below one leaked bits block or one leaked view of the files below.
constexpr int64_t kMemoryTolerance = 4 * kMiB;
constexpr int64_t kHandleTolerance = 3;
constexpr int kLeakRounds = 100;

TEST(NoLeaks, HundredsOfLargeDecodesLeaveNothingBehind) {
    std::vector<uint8_t> good;
    {
        const TestPicture picture = LargestPicture();
        good = EncodeForTest(picture);
        const DecodedPicture decoded = DecodeFromMemory(good);
        ASSERT_EQ(decoded.result, 0);
        ASSERT_EQ(decoded.bits.size(), size_t{16} * kMiB - 256);
        ASSERT_TRUE(decoded.bits == ExpectedBits(picture));
    }
    std::vector<uint8_t> broken = good;  // the last record is missing: 3 after 65534 rows
    broken.resize(good.size() - 1);
    std::vector<uint8_t> notCut = good;
    notCut[1] = 'X';

    // The picture after 16 MiB of filler, so that every view is over 16 MiB too.
    const LONG_PTR offset = 16 * kMiB;
    const std::string goodFile = TestFilePath("large.cut");
    const std::string brokenFile = TestFilePath("large-broken.cut");
    WriteTestFile(goodFile, AfterFiller(offset, good));
    WriteTestFile(brokenFile, AfterFiller(offset, broken));
    const std::string missingFile = TestFilePath("large-missing.cut");

    struct Call {
        const char* what;
        const std::vector<uint8_t>* memory;  // else the file
        const std::string* file;
        int expected;
    };
    const Call calls[] = {
        {"memory, success", &good, nullptr, 0},
        {"memory, broken", &broken, nullptr, 3},
        {"memory, not CUT", &notCut, nullptr, 2},
        {"file, success", nullptr, &goodFile, 0},
        {"file, broken", nullptr, &brokenFile, 3},
        {"file, missing", nullptr, &missingFile, 5},
    };
    auto decode = [&](const Call& call) {
        return call.memory != nullptr ? DecodeFromMemory(*call.memory) : DecodeFromFile(*call.file, offset);
    };
    // One of each first, so that the heap and the loader have settled.
    for (const Call& call : calls) ASSERT_EQ(decode(call).result, call.expected) << call.what;

    const ProcessUsage before = MeasureProcess();
    ProcessUsage after = before;
    int decodes = 0;
    for (int round = 1; round <= kLeakRounds; ++round) {
        for (const Call& call : calls) {
            ASSERT_EQ(decode(call).result, call.expected) << call.what << " in round " << round;
            ++decodes;
        }
        if (round % 10 != 0) continue;
        after = MeasureProcess();
        // Stop once growth shows: a leak per call fills a 32-bit address
        // space within a few dozen rounds.
        if (after.committed - before.committed > kMemoryTolerance ||
            after.addressSpace - before.addressSpace > kMemoryTolerance ||
            after.handles - before.handles > kHandleTolerance) {
            break;
        }
    }
    std::printf("%d decodes of 2048 x 65535 pictures: committed %+lld KiB, address space %+lld KiB, "
                "handles %lld open, %+lld\n",
                decodes, static_cast<long long>((after.committed - before.committed) / 1024),
                static_cast<long long>((after.addressSpace - before.addressSpace) / 1024),
                static_cast<long long>(before.handles), static_cast<long long>(after.handles - before.handles));
    EXPECT_EQ(decodes, kLeakRounds * static_cast<int>(sizeof calls / sizeof calls[0]));
    EXPECT_LE(after.committed - before.committed, kMemoryTolerance);
    EXPECT_LE(after.addressSpace - before.addressSpace, kMemoryTolerance);
    EXPECT_LE(after.handles - before.handles, kHandleTolerance);
}

}  // namespace
