/*
 * Works out what the loader tests should see, and makes the data they feed. Expected pixels come
 * from decoding the data with libcutload in one call and expanding its one-bit rows to RGB, or
 * from a slow, exact area average over the same rows. A pixbuf's pixels are copied into the same
 * packed RgbImage form, so that one comparison serves them all and names the first pixel that
 * differs. Expected errors come from running the library on the bad data and mapping its status to
 * a gdk-pixbuf code. The picture lists draw on fixed samples, random pictures and deliberately
 * damaged copies.
 */
#include "tests/gdk-pixbuf/pixbuf_expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "cutload.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

// For well-formed data only. The header is read first because it gives the buffer's size; the rows
// are stored without gaps, row_bytes apart, which WhiteAt relies on.
std::vector<uint8_t> DecodedRows(const std::vector<uint8_t>& data, cutload_info* info) {
    EXPECT_EQ(cutload_read_info(data.data(), data.size(), info), CUTLOAD_OK);
    std::vector<uint8_t> rows(size_t{info->row_bytes} * info->height);
    EXPECT_EQ(cutload_decode(data.data(), data.size(), rows.data(), info->row_bytes, nullptr), CUTLOAD_OK);
    return rows;
}

// Where each row record starts in well-formed data.
std::vector<size_t> RecordStarts(const std::vector<uint8_t>& data) {
    std::vector<size_t> starts;
    // The height is stored high byte first: 1 and 44 make 300.
    const uint32_t height = data[50] * 256u + data[51];
    // The records begin at byte 52, and each one's first byte is its length, counting itself, so
    // adding it leads to the next record.
    for (size_t at = 52; starts.size() < height; at += data[at]) starts.push_back(at);
    return starts;
}

// The count must not be larger than the data, as nothing here checks it.
std::vector<uint8_t> FirstBytes(const std::vector<uint8_t>& data, size_t count) {
    return std::vector<uint8_t>(data.begin(), data.begin() + count);
}

// The highest bit is the leftmost pixel and a set bit is white: x = 10 is looked up in byte 1 with
// the mask 0x20.
bool WhiteAt(const std::vector<uint8_t>& rows, const cutload_info& info, uint32_t x, uint32_t y) {
    return (rows[size_t{y} * info.row_bytes + x / 8] & (0x80 >> (x % 8))) != 0;
}

}  // namespace

RgbImage DecodedByLibrary(const std::vector<uint8_t>& data) {
    cutload_info info;
    const std::vector<uint8_t> rows = DecodedRows(data, &info);
    RgbImage image{static_cast<int>(info.width), static_cast<int>(info.height), {}};
    image.pixels.reserve(size_t{info.width} * info.height * 3);
    for (uint32_t y = 0; y < info.height; ++y)
        for (uint32_t x = 0; x < info.width; ++x)
            image.pixels.insert(image.pixels.end(), 3, WhiteAt(rows, info, x, y) ? 255 : 0);
    return image;
}

// Visits each source pixel an output pixel touches and adds up whole-number overlaps, so nothing
// is rounded before the final division. For 3 pixels to 2, output pixel 1 spans units 3 to 6;
// source pixel 1 spans 2 to 4 and gives 1 unit, source pixel 2 spans 4 to 6 and gives 2.
RgbImage AveragedByReference(const std::vector<uint8_t>& data, int width, int height) {
    cutload_info info;
    const std::vector<uint8_t> rows = DecodedRows(data, &info);
    // In units of 1 / (width x height) of a source pixel: source pixel (sx, sy)
    // spans [sx * width, (sx + 1) * width) by [sy * height, (sy + 1) * height),
    // output pixel (x, y) spans [x * W, (x + 1) * W) by [y * H, (y + 1) * H)
    // for a W x H picture, and every overlap is a whole number of units.
    const uint64_t sourceWidth = info.width, sourceHeight = info.height;
    const uint64_t outWidth = static_cast<uint64_t>(width), outHeight = static_cast<uint64_t>(height);
    // The values are unsigned, so spans that do not meet must give 0 before the subtraction, which
    // would otherwise wrap to a huge number.
    const auto overlap = [](uint64_t first, uint64_t last, uint64_t from, uint64_t to) {
        return std::min(last, to) > std::max(first, from) ? std::min(last, to) - std::max(first, from) : 0;
    };
    // Every output pixel spans W x H units, so one divisor serves them all. Adding it before
    // dividing by twice itself rounds a half up: 1 white unit of 2 gives (510 + 2) / 4 = 128.
    const uint64_t area = sourceWidth * sourceHeight;
    RgbImage image{width, height, {}};
    for (uint64_t y = 0; y < outHeight; ++y) {
        const uint64_t top = y * sourceHeight, bottom = top + sourceHeight;
        for (uint64_t x = 0; x < outWidth; ++x) {
            const uint64_t left = x * sourceWidth, right = left + sourceWidth;
            uint64_t white = 0;
            // Starts at the source row that holds the top edge and stops at the first one that
            // begins at or below the bottom edge, so enlarging, where an output pixel lies within
            // one source row, works too.
            for (uint64_t sy = top / outHeight; sy < sourceHeight && sy * outHeight < bottom; ++sy) {
                const uint64_t coverY = overlap(sy * outHeight, (sy + 1) * outHeight, top, bottom);
                for (uint64_t sx = left / outWidth; sx < sourceWidth && sx * outWidth < right; ++sx) {
                    if (WhiteAt(rows, info, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy)))
                        white += coverY * overlap(sx * outWidth, (sx + 1) * outWidth, left, right);
                }
            }
            // 255 times the white share, to the nearest level; a half goes up.
            const auto grey = static_cast<uint8_t>((2 * 255 * white + area) / (2 * area));
            image.pixels.insert(image.pixels.end(), 3, grey);
        }
    }
    return image;
}

RgbImage PixelsOf(const GdkPixbuf* pixbuf) {
    RgbImage image{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), {}};
    EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 3);
    EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf), 8);
    const uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = pixels + size_t(y) * stride;
        // Copies only the pixels' bytes: the stride may be longer than width x 3, and the padding
        // has no defined content.
        image.pixels.insert(image.pixels.end(), row, row + image.width * 3);
    }
    return image;
}

// Gives an empty string when the images match, so that a test expecting "" prints the place and
// both values when they do not.
std::string Difference(const RgbImage& expected, const RgbImage& actual) {
    // The sizes must agree first, because the loop below uses the expected image's indexes on the
    // actual one.
    if (expected.width != actual.width || expected.height != actual.height)
        return "size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) + " instead of " +
               std::to_string(expected.width) + " x " + std::to_string(expected.height);
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        if (expected.pixels[i] != actual.pixels[i]) {
            // Three bytes to a pixel: in a picture 320 wide, byte 3845 belongs to pixel 1281,
            // which is (1, 4).
            const size_t pixel = i / 3;
            return "pixel (" + std::to_string(pixel % expected.width) + ", " + std::to_string(pixel / expected.width) +
                   ") has " + std::to_string(actual.pixels[i]) + " instead of " + std::to_string(expected.pixels[i]);
        }
    }
    return "";
}

// The data must be bad: if it decodes, the expectation below fails. A refused header has only a
// status text; a broken record has a failure that the library describes with its row and position.
ExpectedError ErrorFor(const std::vector<uint8_t>& data) {
    cutload_info info;
    const cutload_status header = cutload_read_info(data.data(), data.size(), &info);
    // Only data that is not CUT at all counts as an unknown type; every other refusal of the
    // header is a corrupt image.
    if (header != CUTLOAD_OK) {
        return {header == CUTLOAD_NOT_CUT ? GDK_PIXBUF_ERROR_UNKNOWN_TYPE : GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                cutload_status_text(header)};
    }
    std::vector<uint8_t> rows(size_t{info.row_bytes} * info.height);
    cutload_failure failure;
    EXPECT_EQ(cutload_decode(data.data(), data.size(), rows.data(), info.row_bytes, &failure), CUTLOAD_BROKEN);
    char line[256];
    cutload_describe_failure(&failure, line, sizeof line);
    return {GDK_PIXBUF_ERROR_CORRUPT_IMAGE, line};
}

std::vector<NamedData> BadCutData() {
    std::mt19937 random(12);
    const std::vector<uint8_t> whole = EncodeForTest(RandomPicture(random, 100, 40, 0.3));
    const std::vector<size_t> records = RecordStarts(whole);
    std::vector<uint8_t> notCut = PaddedTo(CutData(8, 1, {1}), 64);
    // Changes the last letter of the "CUT_V" signature and leaves the rest as it was.
    notCut[4] = 'X';
    // The padding keeps the small cases from failing for their length instead of the named fault.
    // A row of 72 pixels has 9 bytes and so needs two flag bytes, but the record {2, 0} has room
    // for one. The cuts follow record starts: records[20] + 1 keeps row 20's length byte and
    // nothing after it, while records[30] stops just before row 30.
    return {
        {"no bytes", {}},
        {"63 bytes", FirstBytes(whole, 63)},
        {"no signature", notCut},
        {"2049 pixels wide", PaddedTo(CutData(2049, 1, {1}), 64)},
        {"width 0", PaddedTo(CutData(0, 5, {1}), 64)},
        {"height 0", PaddedTo(CutData(8, 0, {}), 64)},
        {"a record of length 0 in row 3", PaddedTo(CutData(8, 5, {1, 1, 1, 0, 1}), 64)},
        {"a record shorter than its flag bytes", PaddedTo(CutData(72, 1, {2, 0}), 64)},
        {"a flag without its literal", PaddedTo(CutData(8, 1, {2, 0x80}), 64)},
        {"ends inside the last record", FirstBytes(whole, whole.size() - 1)},
        {"ends inside a record's flag bytes", FirstBytes(whole, records[20] + 1)},
        {"ends where row 30's length byte is due", FirstBytes(whole, records[30])},
    };
}

std::vector<NamedData> GoodCutData(std::mt19937& random) {
    std::vector<NamedData> pictures;
    // Widths such as 7, 9, 121 and 300 leave unused bits in a row's last byte, and 2048 is one
    // below the width that BadCutData has refused.
    const struct { uint32_t width, height; double changeOdds; } sizes[] = {
        {1, 1, 0.5}, {7, 3, 0.5}, {8, 64, 0.3}, {9, 17, 0.6}, {121, 50, 0.2}, {2048, 12, 0.05}, {300, 1, 0.4},
    };
    for (const auto& size : sizes) {
        pictures.push_back({std::to_string(size.width) + " x " + std::to_string(size.height),
                            EncodeForTest(RandomPicture(random, size.width, size.height, size.changeOdds))});
    }
    return pictures;
}

// The order matters: tests pick samples by index and rely on the third, rings, being 320 x 200.
std::vector<NamedData> SampleCutData() {
    std::vector<NamedData> samples;
    for (const char* name : {"checker", "gradient", "rings"})
        samples.push_back({name, ReadFileBytes(std::string(CUTLOAD_SOURCE_DIR "/samples/") + name + ".cut")});
    return samples;
}

// The samples come first and the 300 x 1 picture last. The generator moves on with each call, so
// the pictures depend on what the caller drew before.
std::vector<NamedData> SamplesAndRandomPictures(std::mt19937& random) {
    std::vector<NamedData> pictures = SampleCutData();
    for (NamedData& picture : GoodCutData(random)) pictures.push_back(std::move(picture));
    return pictures;
}

