// The two functions gdk-pixbuf looks up in a loader module, declared for the
// tests and the fuzz target, which call them without loading the module.
#ifndef LOADERS_GDK_PIXBUF_PIXBUF_MODULE_H
#define LOADERS_GDK_PIXBUF_PIXBUF_MODULE_H

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

// The file type the loader registers, the name the shared-mime-info package
// file (loaders/mime/cutload.xml) and the thumbnailer entry give it.
#define CUT_PIXBUF_MIME_TYPE "image/x-monochrome-cut"

#ifdef __cplusplus
extern "C" {
#endif

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

#ifdef __cplusplus
}
#endif

#endif
