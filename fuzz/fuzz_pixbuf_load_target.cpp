/*
 * Splits one fuzz input into a load request and picture bytes, then puts those bytes through
 * libcutload, the module's whole-file load and its incremental load, and compares the outcomes.
 * LibraryVerdict sets the standard: an empty string for data that decodes, else the exact message
 * the module has to report. The incremental callbacks share a Host, passed as their user data,
 * from which they read the request and in which they leave the picture. The checks end at the
 * first difference. A second incremental load, with the data in one piece, runs only when another
 * size was asked for and the first load succeeded.
 */
#include "fuzz/fuzz_pixbuf_load_target.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cutload.h"
#include "loaders/gdk-pixbuf/pixbuf_module.h"

namespace {

// The picture pointer borrows from the fuzz input, so a Request is good only while that input
// lives.
struct Request {
    std::vector<size_t> chunkSizes;  // empty: whole
    int sizeMode = 0;                // 0 keep, 1 zero, 2 the size below
    int width = 0, height = 0;
    const uint8_t* picture = nullptr;
    size_t pictureSize = 0;
};

Request ParseRequest(const uint8_t* data, size_t size) {
    Request request;
    size_t at = 0;
    // Past the end this gives 0 without moving on, so at never exceeds size and the subtraction
    // for pictureSize below cannot wrap.
    const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const uint8_t control = next();
    // The + 1 rules out a chunk of zero bytes, with which the loop in Load would never advance.
    for (int k = 0; k < (control & 0x0F); ++k) request.chunkSizes.push_back(size_t{next()} + 1);
    // Control 0x53, for example, gives three chunk sizes and, as 5 is 2 or more, mode 2.
    request.sizeMode = control >> 4 >= 2 ? 2 : control >> 4;
    if (request.sizeMode == 2) {
        request.width = next() + 1;
        request.height = next() + 1;
    }
    request.picture = data + at;
    request.pictureSize = size - at;
    return request;
}

// Owns one reference to the picture, taken in Prepared and dropped here. It must outlive the load
// that was given its address.
struct Host {
    const Request* request;
    int preparedCalls = 0;
    GdkPixbuf* pixbuf = nullptr;
    ~Host() {
        if (pixbuf != nullptr) g_object_unref(pixbuf);
    }
};

// Mode 0 writes nothing, so the width and height the module passed in stand.
void AskSize(int* width, int* height, gpointer data) {
    const Request& request = *static_cast<Host*>(data)->request;
    if (request.sizeMode == 1) *width = *height = 0;
    if (request.sizeMode == 2) {
        *width = request.width;
        *height = request.height;
    }
}

void Prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
    Host* host = static_cast<Host*>(data);
    // Only the first picture is kept, and later ones are just counted, so an extra call shows in
    // the count without losing a reference. Holding a reference of its own lets the host read the
    // pixels after stop_load.
    if (++host->preparedCalls == 1) host->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
}

void Updated(GdkPixbuf*, int, int, int, int, gpointer) {}

struct Result {
    bool ok = false;
    std::string message;
};

// Runs begin_load, the increments and stop_load in that order. With whole set, the request's chunk
// sizes are ignored. An empty picture goes from begin_load straight to stop_load.
Result Load(const Request& request, bool whole, Host* host) {
    GdkPixbufModule module = {};
    fill_vtable(&module);
    GError* error = nullptr;
    gpointer context = module.begin_load(AskSize, Prepared, Updated, host, &error);
    bool ok = context != nullptr;
    size_t piece = 0;
    for (size_t at = 0; ok && at < request.pictureSize; ++piece) {
        size_t count = request.pictureSize - at;
        if (!whole && !request.chunkSizes.empty()) {
            // The sizes repeat in turn, and the last piece is cut to what is left: sizes 3 and 5
            // over 10 bytes give pieces of 3, 5 and 2.
            const size_t wanted = request.chunkSizes[piece % request.chunkSizes.size()];
            if (wanted < count) count = wanted;
        }
        // The block is freed at the end of each round, so a module that kept the pointer instead
        // of copying the bytes would read freed memory.
        const std::unique_ptr<uint8_t[]> chunk(new uint8_t[count]);
        std::memcpy(chunk.get(), request.picture + at, count);
        ok = module.load_increment(context, chunk.get(), static_cast<guint>(count), &error);
        at += count;
    }
    if (context != nullptr) {
        GError* ignored = nullptr;
        // The context needs stop_load even after a failed increment. The first error must stay the
        // reported one, and a GError that is already set may not be set again, so a later one goes
        // to ignored.
        ok = module.stop_load(context, ok ? &error : &ignored) && ok;
        if (ignored != nullptr) g_error_free(ignored);
    }
    Result result;
    result.ok = ok;
    if (error != nullptr) {
        result.message = error->message;
        g_error_free(error);
    }
    return result;
}

// The data as an open file, through the module's load of a whole file (as
// gdk_pixbuf_new_from_file calls it); the file reads from a heap block of
// exactly the data's size.
Result LoadAsFile(const Request& request, GdkPixbuf** pixbuf) {
    Result result;
    *pixbuf = nullptr;
    if (request.pictureSize == 0) {  // a memory file cannot be empty
        result.message = cutload_status_text(CUTLOAD_TOO_SHORT);
        return result;
    }
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[request.pictureSize]);
    std::memcpy(bytes.get(), request.picture, request.pictureSize);
    // The stream reads directly from bytes, which therefore has to stay alive until fclose.
    FILE* file = fmemopen(bytes.get(), request.pictureSize, "rb");
    if (file == nullptr) return result;
    GdkPixbufModule module = {};
    fill_vtable(&module);
    GError* error = nullptr;
    *pixbuf = module.load(file, &error);
    std::fclose(file);
    // On success the caller owns the picture and has to unref it.
    result.ok = *pixbuf != nullptr;
    if (error != nullptr) {
        result.message = error->message;
        g_error_free(error);
    }
    return result;
}

// What libcutload says of the data: empty when it decodes, else the message
// the loader must give. Fills the rows when it decodes.
std::string LibraryVerdict(const uint8_t* data, size_t size, cutload_info* info, std::vector<uint8_t>* rows) {
    const cutload_status header = cutload_read_info(data, size, info);
    if (header != CUTLOAD_OK) return cutload_status_text(header);
    // Widened to size_t first, so that the product is not computed in 32 bits.
    rows->assign(size_t{info->row_bytes} * info->height, 0);
    cutload_failure failure;
    const cutload_status status = cutload_decode(data, size, rows->data(), info->row_bytes, &failure);
    if (status == CUTLOAD_OK) return "";
    char line[256];
    cutload_describe_failure(&failure, line, sizeof line);
    return line;
}

// Rows are compared one at a time, each picture by its own rowstride, and only over the three
// bytes per pixel, because padding after a row carries no picture data.
bool SamePixels(GdkPixbuf* a, GdkPixbuf* b) {
    const int width = gdk_pixbuf_get_width(a), height = gdk_pixbuf_get_height(a);
    if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b)) return false;
    for (int y = 0; y < height; ++y) {
        if (std::memcmp(gdk_pixbuf_read_pixels(a) + size_t(y) * gdk_pixbuf_get_rowstride(a),
                        gdk_pixbuf_read_pixels(b) + size_t(y) * gdk_pixbuf_get_rowstride(b), size_t(width) * 3) != 0)
            return false;
    }
    return true;
}

bool ShowsRows(GdkPixbuf* pixbuf, const cutload_info& info, const std::vector<uint8_t>& rows) {
    if (gdk_pixbuf_get_width(pixbuf) != int(info.width) || gdk_pixbuf_get_height(pixbuf) != int(info.height))
        return false;
    for (uint32_t y = 0; y < info.height; ++y) {
        const uint8_t* pixel = gdk_pixbuf_read_pixels(pixbuf) + size_t(y) * gdk_pixbuf_get_rowstride(pixbuf);
        for (uint32_t x = 0; x < info.width; ++x, pixel += 3) {
            // The leftmost pixel is the top bit, and a set bit is white. For x = 10 this tests
            // 0x20 in the row's second byte.
            const uint8_t level = (rows[size_t(y) * info.row_bytes + x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
            if (pixel[0] != level || pixel[1] != level || pixel[2] != level) return false;
        }
    }
    return true;
}

}  // namespace

const char* FuzzPixbufLoad(const uint8_t* data, size_t size) {
    const Request request = ParseRequest(data, size);
    cutload_info info;
    std::vector<uint8_t> rows;
    const std::string verdict = LibraryVerdict(request.picture, request.pictureSize, &info, &rows);
    // A verdict cannot tell a refused header from a broken record, but a 0 x 0 request succeeds on
    // the header alone, so that answer is kept apart.
    const bool headerAccepted = cutload_read_info(request.picture, request.pictureSize, &info) == CUTLOAD_OK;

    GdkPixbuf* fromFile = nullptr;
    const Result fileResult = LoadAsFile(request, &fromFile);
    const bool fileShowsRows = fromFile != nullptr && ShowsRows(fromFile, info, rows);
    if (fromFile != nullptr) g_object_unref(fromFile);
    if (fileResult.ok != verdict.empty()) return "the load of a whole file does not succeed exactly when libcutload decodes";
    if (!fileResult.ok && fileResult.message != verdict) return "the load of a whole file fails without libcutload's message";
    if (fileResult.ok && !fileShowsRows) return "the load of a whole file gives other pixels than the decoded rows";

    Host chunked{&request};
    const Result result = Load(request, false, &chunked);
    if (chunked.preparedCalls > 1) return "more than one picture handed over";
    if (request.sizeMode == 1) {
        if (result.ok != headerAccepted) return "a 0 x 0 request did not succeed exactly for an accepted header";
        if (chunked.preparedCalls != 0) return "a 0 x 0 request handed over a picture";
        return nullptr;
    }
    if (!result.ok) {
        if (verdict.empty()) return "data that libcutload decodes failed to load";
        if (result.message != verdict) return "the error's message is not libcutload's";
        // Together with the count this means that Prepared may not be called before the data is
        // known to decode.
        if (chunked.preparedCalls != 0) return "a failed load handed over a picture";
        return nullptr;
    }
    if (!verdict.empty()) return "data that libcutload refuses loaded";
    if (chunked.pixbuf == nullptr) return "a load succeeded without a picture";
    if (request.sizeMode == 0)
        return ShowsRows(chunked.pixbuf, info, rows) ? nullptr : "the pixels are not the decoded rows";
    // At another size the decoded rows are no measure for the pixels, so a load in one piece
    // serves as the reference.
    Host whole{&request};
    if (!Load(request, true, &whole).ok || whole.pixbuf == nullptr) return "the data loads in pieces but not whole";
    if (!SamePixels(chunked.pixbuf, whole.pixbuf)) return "pieces and whole data give different pixels";
    return nullptr;
}
