// The module's face to gdk-pixbuf: fill_info names the format, fill_vtable
// hands over the three incremental functions and the load of a whole file
// (gdk_pixbuf_new_from_file), which reads only what the picture needs where
// the incremental functions would be fed the file to its end. These are C
// entry points called from C: no exception may leave them, so each catches
// everything and turns it into a GError.
#include <memory>
#include <new>

#include "loaders/gdk-pixbuf/cut_pixbuf_load.h"
#include "loaders/gdk-pixbuf/pixbuf_module.h"

namespace {

void SetFailure(GError** error, GdkPixbufError code, const char* message) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message);
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc askSize, GdkPixbufModulePreparedFunc prepared,
                   GdkPixbufModuleUpdatedFunc updated, gpointer host, GError** error) {
    try {
        return new CutPixbufLoad(askSize, prepared, updated, host);
    } catch (const std::bad_alloc&) {
        SetFailure(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory to begin loading");
    } catch (...) {
        SetFailure(error, GDK_PIXBUF_ERROR_FAILED, "the CUT loader failed to begin");
    }
    return nullptr;
}

gboolean LoadIncrement(gpointer context, const guchar* bytes, guint count, GError** error) {
    try {
        return static_cast<CutPixbufLoad*>(context)->Add(bytes, count, error) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        SetFailure(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture's data");
    } catch (...) {
        SetFailure(error, GDK_PIXBUF_ERROR_FAILED, "the CUT loader failed");
    }
    return FALSE;
}

gboolean StopLoad(gpointer context, GError** error) {
    const std::unique_ptr<CutPixbufLoad> load(static_cast<CutPixbufLoad*>(context));
    try {
        return load->Finish(error) ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        SetFailure(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory to finish the picture");
    } catch (...) {
        SetFailure(error, GDK_PIXBUF_ERROR_FAILED, "the CUT loader failed");
    }
    return FALSE;
}

GdkPixbuf* LoadFile(FILE* file, GError** error) {
    try {
        return LoadCutPixbufFile(file, error);
    } catch (const std::bad_alloc&) {
        SetFailure(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
    } catch (...) {
        SetFailure(error, GDK_PIXBUF_ERROR_FAILED, "the CUT loader failed");
    }
    return nullptr;
}

// gdk-pixbuf keeps these pointers for as long as the module is loaded and
// never writes through them; its structures just lack the const.
char* Text(const char* text) { return const_cast<char*>(text); }

GdkPixbufModulePattern kSignature[] = {
    {Text("CUT_V"), nullptr, 100},
    {nullptr, nullptr, 0},
};
gchar* kMimeTypes[] = {Text(CUT_PIXBUF_MIME_TYPE), nullptr};
gchar* kExtensions[] = {Text("cut"), nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = BeginLoad;
    module->stop_load = StopLoad;
    module->load_increment = LoadIncrement;
    module->load = LoadFile;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    info->name = Text("cut");
    info->signature = kSignature;
    info->domain = nullptr;
    info->description = Text("CUT picture (monochrome)");
    info->mime_types = kMimeTypes;
    info->extensions = kExtensions;
    // No state outside each load's own object: any number of loads may run at once.
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = Text("MIT");
}

}  // extern "C"
