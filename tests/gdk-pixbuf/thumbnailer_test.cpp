// gdk-pixbuf-thumbnailer, the program the desktops' thumbnailer entry runs,
// on the module from the build tree's loaders cache. A separate program
// loads the module, so this runs in the build without sanitizers only.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/gdk-pixbuf/pixbuf_expectations.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs gdk-pixbuf-thumbnailer -s SIZE INPUT OUTPUT; true when it exits with 0.
bool Thumbnail(const std::string& size, const std::string& input, const std::string& output, std::string* errors) {
    const gchar* argv[] = {"gdk-pixbuf-thumbnailer", "-s", size.c_str(), input.c_str(), output.c_str(), nullptr};
    gchar* standardError = nullptr;
    gint status = -1;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      &standardError, &status, &error)) {
        *errors = error->message;
        g_error_free(error);
        return false;
    }
    *errors = standardError;
    g_free(standardError);
    return g_spawn_check_wait_status(status, nullptr);
}

// As the file managers run it, "-s %s %u %o": the input as a URI.
TEST(Thumbnailer, WritesAPngOfTheRightSizeWithTheAveragedPixels) {
    TempFolder folder;
    const std::string input = CUTLOAD_SOURCE_DIR "/samples/rings.cut";
    const std::string output = folder.PathOf("thumbnail.png");
    gchar* uri = g_filename_to_uri(input.c_str(), nullptr, nullptr);
    std::string errors;
    EXPECT_TRUE(Thumbnail("128", uri, output, &errors)) << errors;
    g_free(uri);
    GError* error = nullptr;
    GdkPixbuf* thumbnail = gdk_pixbuf_new_from_file(output.c_str(), &error);
    ASSERT_NE(thumbnail, nullptr) << error->message;
    EXPECT_EQ(Difference(AveragedByReference(ReadFileBytes(input), 128, 80), PixelsOf(thumbnail)), "");
    g_object_unref(thumbnail);
}

TEST(Thumbnailer, FailsOnABrokenPictureAndWritesNothing) {
    TempFolder folder;
    const std::string input = folder.Write("broken.cut", BadCutData().back().data);
    const std::string output = folder.PathOf("thumbnail.png");
    std::string errors;
    EXPECT_FALSE(Thumbnail("128", input, output, &errors));
    EXPECT_FALSE(g_file_test(output.c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
