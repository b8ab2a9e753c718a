// Many threads decode different pictures at once, from memory and from files,
// and query their headers: every result must be the single-threaded one. Run
// under ThreadSanitizer too (the native-tsan preset), which also watches the
// stand-in's shared counters and file tables.
#include <gtest/gtest.h>


#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "protocol/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

// What one call gave: its result code and the bytes it handed back.
struct Outcome {
    int result;
    std::vector<uint8_t> info;  // the info block, or the PictureInfo record
    std::vector<uint8_t> bits;

    bool operator==(const Outcome& other) const {
        return result == other.result && info == other.info && bits == other.bits;
    }
};

std::vector<uint8_t> TakeBlock(HLOCAL block) {
    std::vector<uint8_t> bytes = StandinBlockBytes(block);
    LocalFree(block);
    return bytes;
}

Outcome Decode(const char* buffer, LONG_PTR length, unsigned flags) {
    HLOCAL info = nullptr, bits = nullptr;
    Outcome outcome{GetPicture(buffer, length, flags, &info, &bits, nullptr, 0), {}, {}};
    if (outcome.result == 0) {
        outcome.info = TakeBlock(info);
        outcome.bits = TakeBlock(bits);
    }
    return outcome;
}

Outcome Query(const char* buffer, LONG_PTR length, unsigned flags) {
    PictureInfo info;
    std::memset(&info, 0, sizeof info);
    Outcome outcome{GetPictureInfo(buffer, length, flags, &info), {}, {}};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&info);
    outcome.info.assign(bytes, bytes + sizeof info);
    return outcome;
}

// The four calls each thread makes for its picture, in a fixed order.
struct Calls {
    std::vector<uint8_t> data;
    std::string path;

    std::vector<Outcome> Run() const {
        const char* memory = reinterpret_cast<const char*>(data.data());
        const LONG_PTR size = static_cast<LONG_PTR>(data.size());
        return {Decode(memory, size, 1), Decode(path.c_str(), 0, 0), Query(memory, size, 1),
                Query(path.c_str(), 0, 0)};
    }
};

TEST(Concurrency, ThreadsDecodingAtOnceGetTheSingleThreadedResults) {
    constexpr int kThreads = 12;
    constexpr int kRounds = 15;
    TempFolder folder;

    // A different picture per thread, the last of them broken, and one file
    // that every thread also opens, as two viewers showing the same picture would.
    std::mt19937 random(5);
    std::vector<Calls> calls(kThreads + 1);
    for (int t = 0; t <= kThreads; ++t) {
        const TestPicture picture = RandomPicture(random, 1 + static_cast<uint32_t>(t) * 157, 30 + t, 0.2);
        calls[t].data = EncodeForTest(picture);
        if (t == kThreads - 1) calls[t].data.resize(calls[t].data.size() - 1);  // gives 3
        calls[t].path = folder.Write("picture" + std::to_string(t) + ".cut", calls[t].data);
    }
    const Calls& shared = calls[kThreads];

    std::vector<std::vector<Outcome>> alone(kThreads + 1);
    for (int t = 0; t <= kThreads; ++t) alone[t] = calls[t].Run();
    ASSERT_EQ(alone[0][0].result, 0);
    ASSERT_EQ(alone[kThreads - 1][0].result, 3);

    // Each thread counts the calls whose outcome differed from the one above;
    // odd threads also plan a failed bits block now and then, which must stay
    // on their own thread.
    std::vector<int> mismatches(kThreads, 0), plannedFailuresSeen(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                if (t % 2 == 1 && round % 3 == 0) {
                    StandinFailCall(StandinService::kLocalAlloc, 2);
                    const Outcome failed = Decode(reinterpret_cast<const char*>(calls[0].data.data()),
                                                  static_cast<LONG_PTR>(calls[0].data.size()), 1);
                    if (failed.result == 4) ++plannedFailuresSeen[t];
                    StandinClearFailures();
                }
                if (!(calls[t].Run() == alone[t])) ++mismatches[t];
                if (!(shared.Run() == alone[kThreads])) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_EQ(plannedFailuresSeen[t], t % 2 == 1 ? (kRounds + 2) / 3 : 0) << "thread " << t;
    }
    const StandinLive live = StandinLiveResources();
    EXPECT_EQ(live.blocks + live.lockedBlocks + live.files + live.mappings + live.views, 0);
}

}  // namespace
