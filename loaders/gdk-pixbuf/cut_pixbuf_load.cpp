#include "loaders/gdk-pixbuf/cut_pixbuf_load.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "loaders/gdk-pixbuf/rows_to_rgb.h"

namespace {

struct PixbufRelease {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufOwner = std::unique_ptr<GdkPixbuf, PixbufRelease>;

// What a refused header means to a host: "not this format" for data without
// the signature, damage for the rest.
int ErrorCodeFor(cutload_status status) {
    return status == CUTLOAD_NOT_CUT ? GDK_PIXBUF_ERROR_UNKNOWN_TYPE : GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
}

// A file is read in pieces of at most this many bytes.
constexpr size_t kFilePiece = 64 * 1024;

void KeepPixbuf(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
    static_cast<PixbufOwner*>(data)->reset(GDK_PIXBUF(g_object_ref(pixbuf)));
}

}  // namespace

GdkPixbuf* LoadCutPixbufFile(FILE* file, GError** error) {
    PixbufOwner picture;
    CutPixbufLoad load(nullptr, KeepPixbuf, nullptr, &picture);
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[kFilePiece]);
    for (size_t wanted; (wanted = std::min(kFilePiece, load.BytesItCanUse())) != 0;) {
        const size_t count = std::fread(piece.get(), 1, wanted, file);
        if (count == 0) break;
        if (!load.Add(piece.get(), count, error)) return nullptr;
    }
    if (std::ferror(file)) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "cannot read the file: %s", g_strerror(errno));
        return nullptr;
    }
    if (!load.Finish(error)) return nullptr;
    return picture.release();
}

bool CutPixbufLoad::Add(const uint8_t* bytes, size_t count, GError** error) {
    if (done_) return Outcome(error);
    const CutByteCollector::State state = bytes_.Add(bytes, count);
    if (bytes_.hasHeader() && !sizeAsked_) AskSize();
    if (done_) return Outcome(error);
    switch (state) {
        case CutByteCollector::State::kCollecting: break;
        case CutByteCollector::State::kRefused:
            Fail(ErrorCodeFor(bytes_.headerStatus()), cutload_status_text(bytes_.headerStatus()));
            break;
        case CutByteCollector::State::kComplete:
        case CutByteCollector::State::kBroken: Deliver(); break;
    }
    return Outcome(error);
}

bool CutPixbufLoad::Finish(GError** error) {
    if (!done_) {
        if (bytes_.hasHeader()) {
            Deliver();  // the decode says which record the data ends in
        } else {
            cutload_info ignored;
            const cutload_status status = cutload_read_info(bytes_.data(), bytes_.size(), &ignored);
            Fail(ErrorCodeFor(status), cutload_status_text(status));
        }
    }
    return Outcome(error);
}

void CutPixbufLoad::AskSize() {
    sizeAsked_ = true;
    outWidth_ = static_cast<int>(bytes_.info().width);
    outHeight_ = static_cast<int>(bytes_.info().height);
    if (askSize_ != nullptr) askSize_(&outWidth_, &outHeight_, host_);
    // A size of 0 is how a host that only wanted the header (file info) says
    // it is done: decode nothing.
    if (outWidth_ <= 0 || outHeight_ <= 0) {
        done_ = true;
        bytes_.Release();
    }
}

void CutPixbufLoad::Deliver() {
    done_ = true;
    const cutload_info info = bytes_.info();
    const size_t rowsSize = size_t{info.row_bytes} * info.height;
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[rowsSize]);
    if (!rows) return Fail(GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture's rows");
    cutload_failure failure;
    const cutload_status status =
        cutload_decode(bytes_.data(), bytes_.size(), rows.get(), static_cast<ptrdiff_t>(info.row_bytes), &failure);
    bytes_.Release();
    if (status == CUTLOAD_BROKEN) {
        char line[256];
        cutload_describe_failure(&failure, line, sizeof line);
        return Fail(GDK_PIXBUF_ERROR_CORRUPT_IMAGE, line);
    }
    if (status != CUTLOAD_OK) return Fail(ErrorCodeFor(status), cutload_status_text(status));

    PixbufOwner pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, outWidth_, outHeight_));
    if (!pixbuf) return Fail(GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for a picture of that size");
    const BitRows source{rows.get(), info.row_bytes, info.width, info.height};
    const RgbPixels target{gdk_pixbuf_get_pixels(pixbuf.get()),
                           static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf.get())),
                           static_cast<uint32_t>(outWidth_), static_cast<uint32_t>(outHeight_)};
    // Hosts take the pixbuf when it is prepared, and may clear or paint it
    // there (Geeqie does), then show what the update says was written: the
    // pixels go in between, as in every gdk-pixbuf loader.
    if (prepared_ != nullptr) prepared_(pixbuf.get(), nullptr, host_);
    if (target.width == info.width && target.height == info.height) {
        ExpandToRgb(source, target);
    } else {
        AverageToGrey(source, target);
    }
    rows.reset();
    if (updated_ != nullptr) updated_(pixbuf.get(), 0, 0, outWidth_, outHeight_, host_);
}

void CutPixbufLoad::Fail(int code, std::string message) {
    done_ = true;
    failed_ = true;
    failureCode_ = code;
    failureMessage_ = std::move(message);
    bytes_.Release();
}

bool CutPixbufLoad::Outcome(GError** error) const {
    if (!failed_) return true;
    g_set_error_literal(error, GDK_PIXBUF_ERROR, static_cast<GdkPixbufError>(failureCode_), failureMessage_.c_str());
    return false;
}
