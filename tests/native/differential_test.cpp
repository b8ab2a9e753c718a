// The production decode (GetPicture over the stand-in, memory input) against
// the plain reference decoder: the same bits on well-formed pictures, and on
// damaged ones the same refusal or the same bits.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "cut/cut_format.h"
#include "protocol/spi_interface.h"
#include "standin/standin_control.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/reference_decoder.h"

namespace {

using namespace cutload::core;

struct Decoded {
    int result;
    std::vector<uint8_t> bits;  // empty unless result is 0
};

// The flag value 1 makes GetPicture take the pointer as picture data and the length as its size;
// with 0 it would be a file path and an offset. On result 0 the two blocks belong to the caller.
Decoded DecodeWithGetPicture(const std::vector<uint8_t>& data) {
    HLOCAL info = nullptr, bits = nullptr;
    Decoded decoded{GetPicture(reinterpret_cast<LPCSTR>(data.data()), static_cast<LONG_PTR>(data.size()), 1,
                               &info, &bits, nullptr, 0),
                    {}};
    if (decoded.result == 0) {
        // The bytes are copied out before the block is freed, since the handle is no use after
        // LocalFree.
        decoded.bits = StandinBlockBytes(bits);
        LocalFree(info);
        LocalFree(bits);
    }
    return decoded;
}

Decoded DecodeWithReference(const std::vector<uint8_t>& data) {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bits;
    const int result = ReferenceDecodeCut(data.data(), data.size(), &width, &height, &bits);
    // A refusal may come after some rows are already decoded. Clearing them makes a refused
    // picture compare equal to the production side, which leaves its bits empty on any result but
    // 0.
    if (result != 0) bits.clear();
    return {result, bits};
}

// Returns the production decode's result code.
int ExpectSameDecode(const std::vector<uint8_t>& data, const std::string& what) {
    // Refusals must agree on the result code, not merely on failing. The bits are compared through
    // a bool, so a mismatch prints the message and not two whole pictures.
    const Decoded production = DecodeWithGetPicture(data);
    const Decoded reference = DecodeWithReference(data);
    EXPECT_EQ(production.result, reference.result) << what;
    EXPECT_TRUE(production.bits == reference.bits) << what << ": the bits differ";
    // Checked after refusals too: a decode that fails has to release whatever it allocated, as no
    // handle is freed here in that case.
    EXPECT_EQ(StandinLiveResources().blocks, 0) << what;
    return production.result;
}

// Offsets of the length bytes of the records that are there, walking by length.
std::vector<size_t> RecordOffsets(const std::vector<uint8_t>& data) {
    // Bytes 50 and 51 are read directly, so the data must hold the whole header. Records 0x03,
    // 0x80, 0x11 and 0x01 give the offsets 52 and 55.
    std::vector<size_t> offsets;
    const uint32_t height = data[50] * 256u + data[51];
    size_t at = kCutRecordsOffset;
    // A zero length would keep the walk on the same byte, and a length that reaches too far would
    // take it beyond the data; both end it early, with fewer offsets than rows.
    for (uint32_t row = 0; row < height && at < data.size() && data[at] != 0; ++row) {
        offsets.push_back(at);
        at += data[at];
    }
    return offsets;
}

// Each of the 15 edge widths and 40 random ones is tried at six densities, which makes 330
// pictures.
TEST(DifferentialDecode, WellFormedPicturesDecodeAlike) {
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> anyWidth(1, kCutMaxWidth);
    std::uniform_int_distribution<uint32_t> anyHeight(1, 40);
    const double densities[] = {0.0, 0.01, 0.1, 0.5, 0.9, 1.0};
    const uint32_t edgeWidths[] = {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 255, 256, 257, 2047, 2048};
    std::vector<uint32_t> widths(std::begin(edgeWidths), std::end(edgeWidths));
    for (int i = 0; i < 40; ++i) widths.push_back(anyWidth(random));
    for (uint32_t width : widths) {
        for (double density : densities) {
            const TestPicture picture = RandomPicture(random, width, anyHeight(random), density);
            const std::vector<uint8_t> data = EncodeForTest(picture);
            const std::string what = "width " + std::to_string(width) + ", height " +
                                     std::to_string(picture.height) + ", density " + std::to_string(density);
            const Decoded production = DecodeWithGetPicture(data);
            ASSERT_EQ(production.result, 0) << what;
            // This compares with the picture that was encoded, so a mistake that both decoders
            // share is still found; the comparison of the two decoders alone would miss it.
            EXPECT_TRUE(production.bits == ExpectedBits(picture)) << what;
            ExpectSameDecode(data, what);
        }
    }
}

// The four kinds of damage take turns by trial number, 150 trials each. Damage need not lead to a
// refusal: a changed literal, for one, still decodes, and then both decoders must give the same
// wrong picture.
TEST(DifferentialDecode, DamagedPicturesAreRefusedAlikeOrDecodeAlike) {
    std::mt19937 random(12);
    std::uniform_int_distribution<uint32_t> anyWidth(0, 300);  // narrow: damage lands among few records
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::set<int> resultsSeen;
    for (int trial = 0; trial < 600; ++trial) {
        const TestPicture picture = RandomPicture(random, anyWidth(random), 1 + random() % 20, 0.3);
        const std::vector<uint8_t> good = EncodeForTest(picture);
        std::vector<uint8_t> bad = good;
        std::string what;
        switch (trial % 4) {
            case 0: {  // a few bytes flipped anywhere, the header included
                const int flips = 1 + static_cast<int>(random() % 3);
                // The XOR value is 1 to 255, never 0, so every flip changes the byte it hits,
                // though two flips can land on the same byte.
                for (int i = 0; i < flips; ++i) bad[random() % bad.size()] ^= static_cast<uint8_t>(1 + random() % 255);
                what = "flipped bytes";
                break;
            }
            case 1:  // cut short anywhere
                // The new size runs from 0 to one less than the old, so at least one byte is lost
                // and the cut can fall inside the header.
                bad.resize(random() % bad.size());
                what = "truncated to " + std::to_string(bad.size());
                break;
            case 2: {  // a length byte made wrong
                const std::vector<size_t> offsets = RecordOffsets(good);
                // Without a record there is no length byte to damage, and the trial is skipped.
                if (offsets.empty()) continue;
                const size_t at = offsets[random() % offsets.size()];
                const int kind = static_cast<int>(random() % 3);
                // One less turns a repeat record's 1 into 0, one more turns 255 into 0 through the
                // cast, and a random byte may also land far off. The offsets hold only nonzero
                // lengths, so the subtraction stays in range.
                bad[at] = kind == 0 ? static_cast<uint8_t>(bad[at] - 1)
                        : kind == 1 ? static_cast<uint8_t>(bad[at] + 1)
                                    : static_cast<uint8_t>(anyByte(random));
                what = "length byte at " + std::to_string(at);
                break;
            }
            default: {  // a height that does not match the records
                // Adding the unsigned form of -1 wraps around to height - 1. A picture of 20 rows
                // then claims 21, with no record for the last, or 19, with a record left over; a
                // height of 1 can become 0.
                const uint32_t height = picture.height + (random() % 2 ? 1u : static_cast<uint32_t>(-1));
                bad[50] = static_cast<uint8_t>(height >> 8);
                bad[51] = static_cast<uint8_t>(height);
                what = "height " + std::to_string(height & 0xFFFF);
            }
        }
        // The codes are gathered over all trials and must come to exactly 0, 2, 3 and 8 in the
        // end: one that never occurs fails the test, and so does an unexpected one.
        resultsSeen.insert(ExpectSameDecode(bad, "trial " + std::to_string(trial) + ": " + what));
    }
    // The damage must reach every way a decode ends, or the comparison proves little.
    EXPECT_EQ(resultsSeen, (std::set<int>{0, 2, 3, 8}));
}

}  // namespace
