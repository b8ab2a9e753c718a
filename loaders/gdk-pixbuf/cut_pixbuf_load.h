// One picture loaded through gdk-pixbuf's incremental interface: the bytes
// are collected as they come, the size the host wants is asked once the
// header is known, and the picture is decoded and handed over when its last
// record has arrived (or, for data that ends early, when the host closes).
// All state lives in the object: hosts run many loads at once on many threads.
#ifndef LOADERS_GDK_PIXBUF_CUT_PIXBUF_LOAD_H
#define LOADERS_GDK_PIXBUF_CUT_PIXBUF_LOAD_H

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <cstdio>
#include <string>

#include "loaders/gdk-pixbuf/cut_byte_collector.h"

class CutPixbufLoad {
public:
    CutPixbufLoad(GdkPixbufModuleSizeFunc askSize, GdkPixbufModulePreparedFunc prepared,
                  GdkPixbufModuleUpdatedFunc updated, gpointer host)
        : askSize_(askSize), prepared_(prepared), updated_(updated), host_(host) {}
    CutPixbufLoad(const CutPixbufLoad&) = delete;
    CutPixbufLoad& operator=(const CutPixbufLoad&) = delete;

    // The next bytes. False, with *error set, once the data is refused or broken.
    bool Add(const uint8_t* bytes, size_t count, GError** error);
    // The host has no more bytes. False, with *error set, when no picture came of them.
    bool Finish(GError** error);
    // The most bytes that can still change the outcome: 0 once the picture
    // is handed over, the data refused, or the host wants no pixels.
    size_t BytesItCanUse() const { return done_ ? 0 : bytes_.room(); }

private:
    void AskSize();
    void Deliver();
    void Fail(int code, std::string message);
    bool Outcome(GError** error) const;

    GdkPixbufModuleSizeFunc askSize_;
    GdkPixbufModulePreparedFunc prepared_;
    GdkPixbufModuleUpdatedFunc updated_;
    gpointer host_;

    CutByteCollector bytes_;
    bool sizeAsked_ = false;
    int outWidth_ = 0, outHeight_ = 0;
    bool done_ = false;  // delivered, failed, or the host wants no pixels
    bool failed_ = false;
    int failureCode_ = 0;
    std::string failureMessage_;
};

// The picture in an open file, read from where the file is, as
// gdk_pixbuf_new_from_file asks the module for it: in pieces of at most
// 64 KiB, stopping at the piece that holds the picture's last record, and
// never more than the header's height can need.
// Null, with *error set, when no picture came of the data.
GdkPixbuf* LoadCutPixbufFile(FILE* file, GError** error);

#endif
