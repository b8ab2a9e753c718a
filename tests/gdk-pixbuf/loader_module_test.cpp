// The loader's three incremental functions called the way gdk-pixbuf calls
// them, without loading the module: in the sanitizer build this is where
// every byte the loader touches is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "loaders/gdk-pixbuf/pixbuf_module.h"
#include "tests/gdk-pixbuf/pixbuf_expectations.h"
#include "tests/support/cut_fixtures.h"

namespace {

// What the host's callbacks saw, and the size it asks for when `resize` is set.
struct Host {
    // Left false, AskSize only records the size it is offered and the loader goes on at the
    // picture's own size.
    bool resize = false;
    bool clearWhenPrepared = false;  // paint the pixbuf grey there, as Geeqie clears it
    int askWidth = 0, askHeight = 0;
    int sizeCalls = 0, preparedCalls = 0, updatedCalls = 0;
    int offeredWidth = 0, offeredHeight = 0;
    // A reference of the host's own, taken in Prepared and dropped in the destructor, so tests can
    // still read the pixels after stop_load has ended the load.
    GdkPixbuf* pixbuf = nullptr;
    bool updatedWhole = false;
    Host() = default;
    // A host that asks for width x height.
    Host(int width, int height) : resize(true), askWidth(width), askHeight(height) {}
    // A copy would hold the same pixbuf without a reference of its own, and the two destructors
    // would release it twice.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host() {
        if (pixbuf != nullptr) g_object_unref(pixbuf);
    }
};

// Notes the offered size before overwriting it, so a test can check what the loader read from the
// header even when the host asks for another size. The values go back to the loader through the
// same two pointers.
void AskSize(int* width, int* height, gpointer data) {
    Host* host = static_cast<Host*>(data);
    ++host->sizeCalls;
    host->offeredWidth = *width;
    host->offeredHeight = *height;
    if (host->resize) {
        *width = host->askWidth;
        *height = host->askHeight;
    }
}

// Keeps the first pixbuf only; a second call would show in preparedCalls, and Updated would then
// refuse to report a whole update. The fill comes after the reference is taken and changes the
// very pixels the loader holds, so anything written before this callback is lost.
void Prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation* animation, gpointer data) {
    Host* host = static_cast<Host*>(data);
    ++host->preparedCalls;
    EXPECT_EQ(animation, nullptr);
    if (host->pixbuf == nullptr) host->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
    if (host->clearWhenPrepared) gdk_pixbuf_fill(pixbuf, 0x808080ff);
}

// Each call overwrites updatedWhole, so it speaks for the latest update. It is true only if one
// prepare came first, the pixbuf is the one kept there, and the rectangle covers all of it.
void Updated(GdkPixbuf* pixbuf, int x, int y, int width, int height, gpointer data) {
    Host* host = static_cast<Host*>(data);
    ++host->updatedCalls;
    host->updatedWhole = host->preparedCalls == 1 && pixbuf == host->pixbuf && x == 0 && y == 0 &&
                         width == gdk_pixbuf_get_width(pixbuf) && height == gdk_pixbuf_get_height(pixbuf);
}

// On success the code stays 0 and the message empty; otherwise both are copied from the GError,
// which is freed before the outcome is returned.
struct Outcome {
    bool ok;
    int code = 0;
    std::string message;
};

// Feeds the data in pieces of the sizes `chunk` gives, then stops, as
// GdkPixbufLoader does; stops feeding at the first failure.
template <typename ChunkSize>
Outcome Load(const std::vector<uint8_t>& data, Host* host, ChunkSize chunk) {
    // Starts zeroed, so a function that fill_vtable does not set is null rather than garbage.
    GdkPixbufModule module = {};
    fill_vtable(&module);
    GError* error = nullptr;
    // The host is passed as the user data, which is how the three callbacks above reach it.
    gpointer context = module.begin_load(AskSize, Prepared, Updated, host, &error);
    EXPECT_NE(context, nullptr);
    bool ok = true;
    // Empty data never enters the loop, so no increment is made and the chunk function is not
    // called. That matters for LoadWhole, whose chunk would then be 0.
    for (size_t at = 0; ok && at < data.size();) {
        // The last piece is cut to what remains: with 1000 bytes and chunks of 700, the calls get
        // 700 and then 300.
        const size_t count = std::min(chunk(), data.size() - at);
        ok = module.load_increment(context, data.data() + at, static_cast<guint>(count), &error);
        at += count;
    }
    // stop_load is called even after a failed increment, because it is what ends the context. By
    // then `error` is already set, and a GError must not be set over another, so a later complaint
    // goes to stopError and is dropped. The reason reported is the first one.
    GError* stopError = nullptr;
    const bool stopped = module.stop_load(context, ok ? &error : &stopError);
    if (stopError != nullptr) g_error_free(stopError);
    Outcome outcome{ok && stopped, 0, ""};
    // Holds the module to the GError convention both ways: a failure must set an error, and a
    // success must leave none.
    EXPECT_EQ(outcome.ok, error == nullptr);
    if (error != nullptr) {
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
        outcome.code = error->code;
        outcome.message = error->message;
        g_error_free(error);
    }
    return outcome;
}

// The chunk is the full size, so the header and all the records arrive in a single increment.
Outcome LoadWhole(const std::vector<uint8_t>& data, Host* host) {
    return Load(data, host, [&] { return data.size(); });
}

// Puts a boundary between every two bytes, so the header and each longer record arrive split and
// the loader has to carry its state across calls.
Outcome LoadByteByByte(const std::vector<uint8_t>& data, Host* host) {
    return Load(data, host, [] { return size_t{1}; });
}

// Takes the caller's generator by reference, so successive loads in a test split the data
// differently while a fixed seed keeps the run repeatable.
Outcome LoadInRandomChunks(const std::vector<uint8_t>& data, Host* host, std::mt19937& random) {
    std::uniform_int_distribution<size_t> sizes(1, 700);
    return Load(data, host, [&] { return sizes(random); });
}

// The module's load of a whole file, as gdk_pixbuf_new_from_file calls it:
// the pixbuf (null on failure, with *outcome saying why).
GdkPixbuf* LoadFile(FILE* file, Outcome* outcome) {
    // Neither closes the file nor releases the pixbuf: both stay with the caller.
    GdkPixbufModule module = {};
    fill_vtable(&module);
    EXPECT_NE(module.load, nullptr);
    GError* error = nullptr;
    GdkPixbuf* pixbuf = module.load(file, &error);
    *outcome = Outcome{pixbuf != nullptr, 0, ""};
    // The pixbuf and the error exclude each other, and one of them must be there.
    EXPECT_EQ(pixbuf == nullptr, error != nullptr);
    if (error != nullptr) {
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
        outcome->code = error->code;
        outcome->message = error->message;
        g_error_free(error);
    }
    return pixbuf;
}

GdkPixbuf* LoadFileOf(const std::vector<uint8_t>& data, Outcome* outcome) {
    FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return nullptr;
    // An empty vector's data() may be null, so nothing is written; the loader then meets the end
    // of the file at its first read.
    if (!data.empty()) {
        EXPECT_EQ(std::fwrite(data.data(), 1, data.size(), file), data.size());
    }
    // Writing leaves the position at the end, where the loader would find no bytes; C also
    // requires a repositioning between writing and reading one stream.
    std::rewind(file);
    GdkPixbuf* pixbuf = LoadFile(file, outcome);
    // Closed before the caller looks at the pixels, so the pixbuf has to stand on its own.
    std::fclose(file);
    return pixbuf;
}

// Each list is checked one entry past its content, since gdk-pixbuf walks these arrays until a
// null. The mask may be missing or empty, which both mean that the prefix is matched exactly.
TEST(LoaderModule, DescribesTheFormatGdkPixbufChoosesItBy) {
    GdkPixbufFormat format = {};
    fill_info(&format);
    EXPECT_STREQ(format.name, "cut");
    ASSERT_NE(format.signature, nullptr);
    EXPECT_STREQ(format.signature[0].prefix, "CUT_V");
    EXPECT_TRUE(format.signature[0].mask == nullptr || format.signature[0].mask[0] == 0);
    EXPECT_EQ(format.signature[1].prefix, nullptr);
    ASSERT_NE(format.mime_types, nullptr);
    EXPECT_STREQ(format.mime_types[0], "image/x-monochrome-cut");
    EXPECT_EQ(format.mime_types[1], nullptr);
    ASSERT_NE(format.extensions, nullptr);
    EXPECT_STREQ(format.extensions[0], "cut");
    EXPECT_EQ(format.extensions[1], nullptr);
    EXPECT_NE(format.flags & GDK_PIXBUF_FORMAT_THREADSAFE, 0u);
    EXPECT_EQ(format.flags & GDK_PIXBUF_FORMAT_WRITABLE, 0u);
}

TEST(LoaderModule, GivesTheDecodedPixelsHoweverTheBytesArrive) {
    std::mt19937 random(7);
    std::vector<NamedData> pictures = SamplesAndRandomPictures(random);
    // Bytes after the last record are no part of the picture.
    NamedData trailing = pictures.back();
    // The copy keeps the last picture's header and records, so its expected pixels are unchanged;
    // a loader that took the 300 extra bytes for a record or an error would fail here.
    trailing.name += " with bytes after the picture";
    trailing.data.insert(trailing.data.end(), 300, 0xEE);
    pictures.push_back(trailing);

    for (const NamedData& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const RgbImage expected = DecodedByLibrary(picture.data);
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(way == 0 ? "whole" : way == 1 ? "byte by byte" : "random chunks");
            // A new host for each way, so the call counts start from zero.
            Host host;
            const Outcome outcome = way == 0   ? LoadWhole(picture.data, &host)
                                    : way == 1 ? LoadByteByByte(picture.data, &host)
                                               : LoadInRandomChunks(picture.data, &host, random);
            ASSERT_TRUE(outcome.ok) << outcome.message;
            EXPECT_EQ(host.sizeCalls, 1);
            EXPECT_EQ(host.offeredWidth, expected.width);
            EXPECT_EQ(host.offeredHeight, expected.height);
            EXPECT_EQ(host.preparedCalls, 1);
            EXPECT_EQ(host.updatedCalls, 1);
            EXPECT_TRUE(host.updatedWhole);
            ASSERT_NE(host.pixbuf, nullptr);
            EXPECT_FALSE(gdk_pixbuf_get_has_alpha(host.pixbuf));
            EXPECT_EQ(Difference(expected, PixelsOf(host.pixbuf)), "");
        }
        // The whole-file path has no callbacks, so only the pixbuf it returns can be compared.
        SCOPED_TRACE("as a whole file");
        Outcome outcome;
        GdkPixbuf* pixbuf = LoadFileOf(picture.data, &outcome);
        ASSERT_NE(pixbuf, nullptr) << outcome.message;
        EXPECT_EQ(Difference(expected, PixelsOf(pixbuf)), "");
        g_object_unref(pixbuf);
    }
}

// Viewers take the pixbuf when it is prepared and clear it there; the
// pixels must come after that, before the update.
TEST(LoaderModule, AHostThatClearsThePixbufWhenPreparedStillGetsThePicture) {
    const std::vector<uint8_t> picture = SampleCutData()[2].data;  // 320 x 200
    for (const bool resize : {false, true}) {
        SCOPED_TRACE(resize ? "at 128 x 80" : "at full size");
        // Both cases set `resize`, as the two-number constructor does. At full size the host asks
        // for 320 x 200, the size it was offered, so the loader has to recognise that as no change
        // or average one pixel to one.
        Host host(resize ? 128 : 320, resize ? 80 : 200);
        host.clearWhenPrepared = true;
        const Outcome outcome = LoadWhole(picture, &host);
        ASSERT_TRUE(outcome.ok) << outcome.message;
        ASSERT_NE(host.pixbuf, nullptr);
        EXPECT_TRUE(host.updatedWhole);
        const RgbImage expected = resize ? AveragedByReference(picture, 128, 80) : DecodedByLibrary(picture);
        EXPECT_EQ(Difference(expected, PixelsOf(host.pixbuf)), "");
    }
}

// The reason may not depend on how the bytes arrive, so the three routes are held to one expected
// code and message. No pixbuf may be offered even when the fault lies in the last record, after
// all the earlier rows were good.
TEST(LoaderModule, RefusedAndBrokenDataGiveLibcutloadsReasonAndNoPicture) {
    for (const NamedData& bad : BadCutData()) {
        SCOPED_TRACE(bad.name);
        const ExpectedError expected = ErrorFor(bad.data);
        for (bool byteByByte : {false, true}) {
            Host host;
            const Outcome outcome = byteByByte ? LoadByteByByte(bad.data, &host) : LoadWhole(bad.data, &host);
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.code, expected.code);
            EXPECT_EQ(outcome.message, expected.message);
            EXPECT_EQ(host.preparedCalls, 0);
        }
        Outcome fromFile;
        EXPECT_EQ(LoadFileOf(bad.data, &fromFile), nullptr);
        EXPECT_EQ(fromFile.code, expected.code);
        EXPECT_EQ(fromFile.message, expected.message);
    }
}

TEST(LoaderModule, AFileThatCannotBeReadIsAnErrorOfItsOwn) {
    // A folder opens for reading, and every read of it fails.
    FILE* folder = std::fopen(CUTLOAD_SOURCE_DIR "/samples", "rb");
    ASSERT_NE(folder, nullptr);
    Outcome outcome;
    EXPECT_EQ(LoadFile(folder, &outcome), nullptr);
    std::fclose(folder);
    EXPECT_EQ(outcome.code, GDK_PIXBUF_ERROR_FAILED);
    // The system's own reason must be in the message, so errno has to survive from the failed read
    // until the message is made.
    EXPECT_EQ(outcome.message, std::string("cannot read the file: ") + g_strerror(EISDIR));
}

// The sizes cover one pixel for the whole picture, shrinking in one direction only (203 x 10 and
// 20 x 77), narrower but taller (50 x 150), exact doubling (406 x 154), and 7 x 3, where 203 / 7
// is exactly 29 but 77 / 3 leaves a fraction.
TEST(LoaderModule, AskedForAnotherSizeAveragesTheAreaEachPixelCovers) {
    std::mt19937 random(3);
    const std::vector<uint8_t> picture = EncodeForTest(RandomPicture(random, 203, 77, 0.3));
    const struct { int width, height; } sizes[] = {
        {128, 49}, {1, 1}, {203, 10}, {20, 77}, {50, 150}, {406, 154}, {7, 3},
    };
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Host host(size.width, size.height);
        const Outcome outcome = LoadInRandomChunks(picture, &host, random);
        ASSERT_TRUE(outcome.ok) << outcome.message;
        ASSERT_NE(host.pixbuf, nullptr);
        EXPECT_EQ(Difference(AveragedByReference(picture, size.width, size.height), PixelsOf(host.pixbuf)), "");
    }
}

// Small pictures whose averages are worked out by hand, a half among them:
// each grey is 255 times the white share of the area, to the nearest level.
struct AverageCase {
    const char* name;
    TestPicture picture;
    int width, height;
    std::vector<uint8_t> greys;  // a row at a time
};

// The leftmost pixel is the highest bit and a set bit is white. White, white, black (0xC0) to two
// pixels gives each 1.5 source pixels: the first is all white, 255; the second has half a white
// pixel in 1.5, a third, so 85. A half is 127.5 and must give 128.
TEST(LoaderModule, AnAverageRoundsToTheNearestLevelAndAHalfUp) {
    const std::vector<AverageCase> cases = {
        {"white, black to one pixel: a half", {2, 1, {0x80}}, 1, 1, {128}},
        {"one white of four to one pixel: 63.75", {2, 2, {0x80, 0x00}}, 1, 1, {64}},
        {"one white of three to one pixel: 85", {3, 1, {0x80}}, 1, 1, {85}},
        {"white, white, black to two pixels: a whole and a half pixel each", {3, 1, {0xC0}}, 2, 1, {255, 85}},
        {"white then three black to three pixels: 191.25, 0, 0", {4, 1, {0x80}}, 3, 1, {191, 0, 0}},
        {"black then four white to two pixels: 153, 255", {5, 1, {0x78}}, 2, 1, {153, 255}},
        {"a column of white, black to one pixel", {1, 2, {0x80, 0x00}}, 1, 1, {128}},
        {"one white pixel to 3 x 2", {1, 1, {0x80}}, 3, 2, {255, 255, 255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host(c.width, c.height);
        const std::vector<uint8_t> data = EncodeForTest(c.picture);
        const Outcome outcome = LoadWhole(data, &host);
        ASSERT_TRUE(outcome.ok) << outcome.message;
        ASSERT_NE(host.pixbuf, nullptr);
        RgbImage expected{c.width, c.height, {}};
        // Each grey becomes equal red, green and blue bytes.
        for (const uint8_t grey : c.greys) expected.pixels.insert(expected.pixels.end(), 3, grey);
        EXPECT_EQ(Difference(expected, PixelsOf(host.pixbuf)), "");
        // Checks the reference against the same hand-worked numbers, since the other scaling tests
        // take their expected pixels from it.
        EXPECT_EQ(Difference(expected, AveragedByReference(data, c.width, c.height)), "") << "the reference";
    }
}

TEST(LoaderModule, ATallPictureThumbnailsFromItsRows) {
    // The shape of a bomb: few bytes, the largest picture they can declare.
    std::vector<uint8_t> rows(256 * size_t{65535}, 0);
    // Every second row gets one white byte, moving right with y: row 2 is white at pixels 16 to
    // 23. At full size the pixels would take 2048 x 65535 x 3 bytes, about 403 million; the 4 x
    // 128 result takes 1536.
    for (size_t y = 0; y < 65535; y += 2) rows[y * 256 + y % 256] = 0xFF;
    const std::vector<uint8_t> data = EncodeForTest(TestPicture{2048, 65535, rows});
    Host host(4, 128);
    const Outcome outcome = LoadWhole(data, &host);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    ASSERT_NE(host.pixbuf, nullptr);
    EXPECT_EQ(Difference(AveragedByReference(data, 4, 128), PixelsOf(host.pixbuf)), "");
}

TEST(LoaderModule, ASizeOfZeroStopsWithoutAPicture) {
    // gdk_pixbuf_get_file_info asks for 0 x 0 once it knows the size.
    const std::vector<uint8_t> picture = SampleCutData()[2].data;
    // One side at or below zero is enough to end the load, and that is a success. Fed byte by
    // byte, the loader gets most of the data after the host has answered, and must accept it
    // without asking again.
    for (const auto& size : {std::pair<int, int>{0, 0}, {0, 50}, {50, -1}}) {
        Host host(size.first, size.second);
        const Outcome outcome = LoadByteByByte(picture, &host);
        EXPECT_TRUE(outcome.ok) << outcome.message;
        EXPECT_EQ(host.sizeCalls, 1);
        EXPECT_EQ(host.preparedCalls, 0);
    }
}

TEST(LoaderModule, ASizeTooLargeToAllocateIsAnErrorNotACrash) {
    // One row of 2^30 pixels at three bytes each is already more than an int can hold, so the size
    // has to be refused before any pixel is written.
    Host host(1 << 30, 1 << 30);
    const Outcome outcome = LoadWhole(SampleCutData()[0].data, &host);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.code, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY);
    EXPECT_EQ(host.preparedCalls, 0);
}

// With no bytes there is no increment, so the error can only come from stop_load.
TEST(LoaderModule, StoppedBeforeTheHeaderGivesTooShort) {
    // A host may close a loader it has fed nothing.
    Host host;
    const Outcome outcome = LoadWhole({}, &host);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, ErrorFor({}).message);
}

}  // namespace
