// The built module through the real gdk-pixbuf, as programs use it: the test
// runs with GDK_PIXBUF_MODULE_FILE naming a loaders cache made by
// gdk-pixbuf-query-loaders from the module, and with a file-type database
// of the build tree's own (see CMakeLists.txt).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cutload.h"
#include "tests/gdk-pixbuf/pixbuf_expectations.h"
#include "tests/support/cut_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, ObjectRelease>;
using Loader = std::unique_ptr<GdkPixbufLoader, ObjectRelease>;

// A GError that frees itself; its message, or empty when there is none.
struct Error {
    GError* error = nullptr;
    ~Error() {
        if (error != nullptr) g_error_free(error);
    }
    std::string message() const { return error != nullptr ? error->message : ""; }
    int code() const { return error != nullptr ? error->code : -1; }
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

GdkPixbufFormat* CutFormat() {
    GSList* formats = gdk_pixbuf_get_formats();
    GdkPixbufFormat* found = nullptr;
    for (GSList* item = formats; item != nullptr; item = item->next) {
        GdkPixbufFormat* format = static_cast<GdkPixbufFormat*>(item->data);
        gchar* name = gdk_pixbuf_format_get_name(format);
        if (std::string(name) == "cut") found = format;
        g_free(name);
    }
    g_slist_free(formats);
    return found;
}

// Feeds a GdkPixbufLoader chosen by sniffing (or by type "cut") in the
// pieces `chunk` gives, then closes it; the pixbuf, or null with *error set.
template <typename ChunkSize>
Pixbuf FeedLoader(const std::vector<uint8_t>& data, bool byType, ChunkSize chunk, Error* error) {
    Loader loader(byType ? gdk_pixbuf_loader_new_with_type("cut", &error->error) : gdk_pixbuf_loader_new());
    if (!loader) return nullptr;
    bool ok = true;
    for (size_t at = 0; ok && at < data.size();) {
        const size_t count = std::min(chunk(), data.size() - at);
        ok = gdk_pixbuf_loader_write(loader.get(), data.data() + at, count, &error->error);
        at += count;
    }
    ok = gdk_pixbuf_loader_close(loader.get(), ok ? &error->error : nullptr) && ok;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!ok || pixbuf == nullptr) return nullptr;
    return Pixbuf(GDK_PIXBUF(g_object_ref(pixbuf)));
}

std::vector<NamedData> Pictures() {
    std::mt19937 random(5);
    return SamplesAndRandomPictures(random);
}

TEST(GdkPixbufLibrary, ListsTheCutFormatFromTheCache) {
    GdkPixbufFormat* format = CutFormat();
    ASSERT_NE(format, nullptr) << "gdk-pixbuf does not list the CUT loader: is GDK_PIXBUF_MODULE_FILE set?";
    gchar** mimeTypes = gdk_pixbuf_format_get_mime_types(format);
    gchar** extensions = gdk_pixbuf_format_get_extensions(format);
    ASSERT_NE(mimeTypes[0], nullptr);
    EXPECT_STREQ(mimeTypes[0], "image/x-monochrome-cut");
    ASSERT_NE(extensions[0], nullptr);
    EXPECT_STREQ(extensions[0], "cut");
    g_strfreev(mimeTypes);
    g_strfreev(extensions);
    EXPECT_FALSE(gdk_pixbuf_format_is_writable(format));
    EXPECT_FALSE(gdk_pixbuf_format_is_disabled(format));
}

TEST(GdkPixbufLibrary, FileInfoGivesTheHeadersSize) {
    for (const char* name : {"checker", "gradient", "rings"}) {
        const std::string path = std::string(CUTLOAD_SOURCE_DIR "/samples/") + name + ".cut";
        cutload_info info;
        const std::vector<uint8_t> data = ReadFileBytes(path);
        ASSERT_EQ(cutload_read_info(data.data(), data.size(), &info), CUTLOAD_OK);
        int width = 0, height = 0;
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
        ASSERT_NE(format, nullptr) << name;
        gchar* formatName = gdk_pixbuf_format_get_name(format);
        EXPECT_STREQ(formatName, "cut");
        g_free(formatName);
        EXPECT_EQ(width, static_cast<int>(info.width));
        EXPECT_EQ(height, static_cast<int>(info.height));
    }
}

TEST(GdkPixbufLibrary, LoadsFilesWithTheDecodedPixels) {
    TempFolder folder;
    for (const NamedData& picture : Pictures()) {
        SCOPED_TRACE(picture.name);
        const std::string path = folder.Write("picture.cut", picture.data);
        Error error;
        Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error.error));
        ASSERT_TRUE(pixbuf) << error.message();
        EXPECT_EQ(Difference(DecodedByLibrary(picture.data), PixelsOf(pixbuf.get())), "");
    }
}

// What this process has read so far, as Linux counts it: bytes and calls.
struct ReadCount {
    uint64_t bytes = 0, calls = 0;
};

ReadCount ReadsSoFar() {
    std::ifstream io("/proc/self/io");
    ReadCount count;
    std::string field;
    uint64_t value;
    while (io >> field >> value) {
        if (field == "rchar:") count.bytes = value;
        if (field == "syscr:") count.calls = value;
    }
    EXPECT_NE(count.calls, 0u) << "no read counts in /proc/self/io";
    return count;
}

// A picture at the start of an 8 GiB sparse file (a disk image, a damaged
// download): gdk_pixbuf_new_from_file reads to the picture's last record, not
// to the end of the file. The count allows gdk-pixbuf's own look at the
// first 4 KiB, stdio's buffer and one 64 KiB piece past the last record.
TEST(GdkPixbufLibrary, LoadingAFileReadsThePictureNotTheRestOfTheFile) {
    const std::string path = CUTLOAD_TEST_BUILD_DIR "/sparse-picture.cut";
    const uint64_t fileSize = uint64_t{8} << 30;
    const std::vector<uint8_t> rings = ReadFileBytes(CUTLOAD_SOURCE_DIR "/samples/rings.cut");
    // The same picture cut off after its 100th record: the rest of the file is zeros.
    std::vector<uint8_t> cutShort = rings;
    size_t end = 52;
    for (int record = 0; record < 100; ++record) end += cutShort[end];
    cutShort.resize(end);
    const size_t slack = 2 * 4096 + 64 * 1024;
    for (const auto& data : {rings, cutShort}) {
        const bool whole = data.size() == rings.size();
        SCOPED_TRACE(whole ? "the whole picture" : "the picture cut short");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        }
        std::filesystem::resize_file(path, fileSize);
        Error error;
        Pixbuf(gdk_pixbuf_new_from_file(CUTLOAD_SOURCE_DIR "/samples/checker.cut", nullptr));  // modules loaded
        const ReadCount before = ReadsSoFar();
        Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error.error));
        const ReadCount after = ReadsSoFar();
        if (whole) {
            ASSERT_TRUE(pixbuf) << error.message();
            EXPECT_EQ(Difference(DecodedByLibrary(rings), PixelsOf(pixbuf.get())), "");
        } else {
            EXPECT_FALSE(pixbuf);
            EXPECT_TRUE(EndsWith(error.message(), "row 100: the record's length byte is 0; the record starts at byte " +
                                                      std::to_string(end)))
                << error.message();
        }
        EXPECT_LE(after.bytes - before.bytes, data.size() + slack);
        EXPECT_LE(after.calls - before.calls, 8u);
    }
    std::filesystem::remove(path);
}

TEST(GdkPixbufLibrary, ALoaderFedOneByteAtATimeOrInRandomChunksGivesTheSamePixels) {
    std::mt19937 random(9);
    std::uniform_int_distribution<size_t> sizes(1, 5000);
    for (const NamedData& picture : Pictures()) {
        SCOPED_TRACE(picture.name);
        const RgbImage expected = DecodedByLibrary(picture.data);
        Error oneByte, chunks;
        // Sniffed from the first bytes as a viewer does; then by type, as for a known file type.
        const Pixbuf byByte = FeedLoader(picture.data, false, [] { return size_t{1}; }, &oneByte);
        const Pixbuf byChunks = FeedLoader(picture.data, true, [&] { return sizes(random); }, &chunks);
        ASSERT_TRUE(byByte) << oneByte.message();
        ASSERT_TRUE(byChunks) << chunks.message();
        EXPECT_EQ(Difference(expected, PixelsOf(byByte.get())), "");
        EXPECT_EQ(Difference(expected, PixelsOf(byChunks.get())), "");
    }
}

// Geeqie clears the pixbuf in its "area-prepared" handler and draws it on
// "area-updated"; the picture must be there by then.
void ClearWhenPrepared(GdkPixbufLoader* loader, gpointer) {
    gdk_pixbuf_fill(gdk_pixbuf_loader_get_pixbuf(loader), 0x000000ff);
}

void KeepUpdatedPixels(GdkPixbufLoader* loader, int x, int y, int width, int height, gpointer data) {
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, gdk_pixbuf_get_width(pixbuf));
    EXPECT_EQ(height, gdk_pixbuf_get_height(pixbuf));
    *static_cast<RgbImage*>(data) = PixelsOf(pixbuf);
}

TEST(GdkPixbufLibrary, AViewerThatClearsThePixbufWhenPreparedShowsThePicture) {
    for (const NamedData& picture : SampleCutData()) {
        SCOPED_TRACE(picture.name);
        Loader loader(gdk_pixbuf_loader_new());
        RgbImage shown;
        g_signal_connect(loader.get(), "area-prepared", G_CALLBACK(ClearWhenPrepared), nullptr);
        g_signal_connect(loader.get(), "area-updated", G_CALLBACK(KeepUpdatedPixels), &shown);
        Error error;
        ASSERT_TRUE(gdk_pixbuf_loader_write(loader.get(), picture.data.data(), picture.data.size(), &error.error))
            << error.message();
        ASSERT_TRUE(gdk_pixbuf_loader_close(loader.get(), &error.error)) << error.message();
        EXPECT_EQ(Difference(DecodedByLibrary(picture.data), shown), "");
        EXPECT_EQ(Difference(DecodedByLibrary(picture.data), PixelsOf(gdk_pixbuf_loader_get_pixbuf(loader.get()))), "");
    }
}

TEST(GdkPixbufLibrary, LoadsAtASizeFromTheRows) {
    const std::string path = CUTLOAD_SOURCE_DIR "/samples/rings.cut";
    const std::vector<uint8_t> data = ReadFileBytes(path);
    // at_size keeps the shape (320 x 200 to 128 x 80); at_scale may change it.
    Error error;
    Pixbuf fitted(gdk_pixbuf_new_from_file_at_size(path.c_str(), 128, 128, &error.error));
    ASSERT_TRUE(fitted) << error.message();
    EXPECT_EQ(Difference(AveragedByReference(data, 128, 80), PixelsOf(fitted.get())), "");
    Pixbuf stretched(gdk_pixbuf_new_from_file_at_scale(path.c_str(), 50, 150, FALSE, &error.error));
    ASSERT_TRUE(stretched) << error.message();
    EXPECT_EQ(Difference(AveragedByReference(data, 50, 150), PixelsOf(stretched.get())), "");
}

TEST(GdkPixbufLibrary, DamagedAndTruncatedDataGiveTheRowLevelReason) {
    TempFolder folder;
    for (const NamedData& bad : BadCutData()) {
        SCOPED_TRACE(bad.name);
        const ExpectedError expected = ErrorFor(bad.data);
        // A loader of the CUT type, fed one byte at a time, says exactly what libcutload says.
        Error fed;
        EXPECT_FALSE(FeedLoader(bad.data, true, [] { return size_t{1}; }, &fed));
        EXPECT_EQ(fed.code(), expected.code);
        EXPECT_EQ(fed.message(), expected.message);
        // From a file, gdk-pixbuf chooses the loader by the signature and puts
        // the file's name before the reason.
        if (bad.data.size() < 5 || !cutload_has_signature(bad.data.data(), bad.data.size())) continue;
        Error loaded;
        const std::string path = folder.Write("bad.cut", bad.data);
        EXPECT_FALSE(Pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &loaded.error)));
        EXPECT_EQ(loaded.code(), expected.code);
        EXPECT_TRUE(EndsWith(loaded.message(), expected.message)) << loaded.message();
    }
}

TEST(GdkPixbufLibrary, LoadsOnManyThreadsAtOnce) {
    // The module says it is thread-safe, so gdk-pixbuf takes no lock around it.
    const std::vector<NamedData> pictures = Pictures();
    std::vector<RgbImage> expected;
    for (const NamedData& picture : pictures) expected.push_back(DecodedByLibrary(picture.data));
    std::vector<std::string> faults(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < faults.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20 && faults[t].empty(); ++round) {
                const size_t i = (t + round) % pictures.size();
                Error error;
                const Pixbuf pixbuf = FeedLoader(pictures[i].data, true, [] { return size_t{4096}; }, &error);
                faults[t] = pixbuf ? Difference(expected[i], PixelsOf(pixbuf.get())) : error.message();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& fault : faults) EXPECT_EQ(fault, "");
}

}  // namespace
