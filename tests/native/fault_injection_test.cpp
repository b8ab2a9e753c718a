// Every kernel service the stand-in provides fails in turn, at every call a
// decode or a header query makes of it: each failure must give its result
// code, and nothing (block, lock, file, mapping, view) may outlive any call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "picture/input_source.h"
#include "protocol/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

const StandinService kServices[] = {StandinService::kLocalAlloc,        StandinService::kCreateFile,
                                    StandinService::kCreateFileMapping, StandinService::kMapViewOfFile,
                                    StandinService::kReadFile,          StandinService::kLocalLock,
                                    StandinService::kSetFilePointer,    StandinService::kGetFileSize};
const char* const kServiceNames[] = {"LocalAlloc", "CreateFile", "CreateFileMapping", "MapViewOfFile",
                                     "ReadFile",   "LocalLock",  "SetFilePointer",    "GetFileSize"};
constexpr int kServiceCount = 8;

// One call of an export, and what failing each service at each of its calls gives.
struct Scenario {
    const char* name;
    std::function<int()> call;
    int normalResult;                     // with no failure planned
    std::vector<int> resultAtCall[kServiceCount];  // per service, in kServices order: the result when its nth call fails
};

class FaultInjectionTest : public ::testing::Test {
protected:
    void TearDown() override { StandinClearFailures(); }

    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        return folder_.Write(name, bytes);
    }

    int Picture(const char* buffer, LONG_PTR length, unsigned flags) {
        info_ = bits_ = reinterpret_cast<HLOCAL>(0x1);  // garbage the call must overwrite
        const int result = GetPicture(buffer, length, flags, &info_, &bits_, nullptr, 0);
        if (result == 0) {
            LocalFree(info_);
            LocalFree(bits_);
        } else {
            EXPECT_EQ(info_, nullptr) << "a failed decode handed back its info block";
            EXPECT_EQ(bits_, nullptr) << "a failed decode handed back its bits block";
        }
        return result;
    }

    int Query(const char* buffer, LONG_PTR length, unsigned flags) {
        PictureInfo info, untouched;
        std::memset(&info, 0xA5, sizeof info);
        std::memcpy(&untouched, &info, sizeof info);
        const int result = GetPictureInfo(buffer, length, flags, &info);
        if (result != 0) {
            EXPECT_EQ(0, std::memcmp(&info, &untouched, sizeof info)) << "a failed query wrote the record";
        }
        return result;
    }

    // Fails each service at its 1st, 2nd, ... call until the call no longer
    // notices, which must be right after the calls the scenario lists.
    void Sweep(const Scenario& scenario) {
        for (int s = 0; s < kServiceCount; ++s) {
            const std::vector<int>& results = scenario.resultAtCall[s];
            for (size_t nth = 1; nth <= results.size() + 1; ++nth) {
                StandinFailCall(kServices[s], static_cast<int>(nth));
                const int result = scenario.call();
                StandinClearFailures();
                const int expected = nth <= results.size() ? results[nth - 1] : scenario.normalResult;
                const std::string where = std::string(scenario.name) + ", " + kServiceNames[s] + " call " +
                                          std::to_string(nth) + " failing";
                EXPECT_EQ(result, expected) << where;
                const StandinLive live = StandinLiveResources();
                EXPECT_EQ(live.blocks, 0) << where;
                EXPECT_EQ(live.lockedBlocks, 0) << where;
                EXPECT_EQ(live.files, 0) << where;
                EXPECT_EQ(live.mappings, 0) << where;
                EXPECT_EQ(live.views, 0) << where;
            }
        }
    }

    HLOCAL info_ = nullptr;
    HLOCAL bits_ = nullptr;
    TempFolder folder_;
};

TEST_F(FaultInjectionTest, EveryFailingServiceCallGivesItsCodeAndLeavesNothing) {
    const std::vector<uint8_t> good = PaddedTo(CutData(16, 2, {0x03, 0x80, 0x11, 0x01}), 64);
    // 8 rows whose last record claims one byte more than the 64 bytes of data hold.
    std::vector<uint8_t> broken =
        CutData(8, 8, {0x03, 0x80, 0x11, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x04, 0x80, 0x22});
    std::vector<uint8_t> notCut = good;
    notCut[0] = 'c';
    const std::string goodFile = WriteFile("good.cut", good);
    const std::string brokenFile = WriteFile("broken.cut", broken);
    const std::string notCutFile = WriteFile("notcut.cut", notCut);
    // Past the size up to which the window is read: this one is viewed.
    const std::string largeFile = WriteFile("large.cut", PaddedTo(good, kReadWindowUpTo + 1));
    const auto memory = [](const std::vector<uint8_t>& data) { return reinterpret_cast<const char*>(data.data()); };
    const LONG_PTR size = static_cast<LONG_PTR>(good.size());

    // Per service: LocalAlloc, CreateFile, CreateFileMapping, MapViewOfFile, ReadFile, LocalLock,
    // SetFilePointer, GetFileSize. The first block and the first lock are the info block's, the
    // last the bits block's; between them, for a small file, the block the window is read into:
    // when it cannot be had, the window is viewed instead and the call goes on as before.
    const Scenario scenarios[] = {
        {"GetPicture from memory", [&] { return Picture(memory(good), size, 1); }, 0,
         {{4, 4}, {}, {}, {}, {}, {4, 4}, {}, {}}},
        {"GetPicture from a file", [&] { return Picture(goodFile.c_str(), 0, 0); }, 0,
         {{4, 0, 4}, {5}, {}, {}, {5}, {4, 0, 4}, {5}, {5}}},
        {"GetPicture from a file with a broken record", [&] { return Picture(brokenFile.c_str(), 0, 0); }, 3,
         {{4, 3, 4}, {5}, {}, {}, {5}, {4, 3, 4}, {5}, {5}}},
        {"GetPicture from a file that is no CUT picture", [&] { return Picture(notCutFile.c_str(), 0, 0); }, 2,
         {{4, 2}, {5}, {}, {}, {5}, {4, 2}, {5}, {5}}},
        {"GetPicture from a file too large to read whole", [&] { return Picture(largeFile.c_str(), 0, 0); }, 0,
         {{4, 4}, {5}, {5}, {5}, {}, {4, 4}, {}, {5}}},
        {"GetPictureInfo from memory", [&] { return Query(memory(good), size, 1); }, 0,
         {{}, {}, {}, {}, {}, {}, {}, {}}},
        // A position that cannot be reached is a file that cannot be read, even at offset 0.
        {"GetPictureInfo from a file", [&] { return Query(goodFile.c_str(), 0, 0); }, 0,
         {{}, {6}, {}, {}, {6}, {}, {6}, {}}},
        {"GetPictureInfo from a file that is no CUT picture", [&] { return Query(notCutFile.c_str(), 0, 0); }, 2,
         {{}, {6}, {}, {}, {6}, {}, {6}, {}}},
    };
    for (const Scenario& scenario : scenarios) Sweep(scenario);
}

}  // namespace
