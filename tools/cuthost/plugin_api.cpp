/*
 * Looks up a plug-in's exports and calls them, giving callers one function for each question
 * whichever kind of export answers it. FindPluginExports runs first and has to succeed: it records
 * the choice in `wide` and fills only the pointers of that kind, leaving the others null. The
 * later calls branch on `wide` and use those pointers without testing them.
 */
#include "tools/cuthost/plugin_api.h"

#include "tools/cuthost/host_text.h"

namespace {

// GetProcAddress gives a generic function pointer; void (*)(void) is the type
// the compiler accepts as a go-between for any other.
template <typename Function>
bool FindExport(HMODULE module, const char* name, Function* function, const char** missing) {
    const FARPROC address = GetProcAddress(module, name);
    *function = reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(address));
    // Only the first miss is recorded, so *missing has to be null before the first lookup of a
    // series.
    if (address == nullptr && *missing == nullptr) *missing = name;
    return address != nullptr;
}

}  // namespace

bool FindPluginExports(HMODULE module, bool wide, Plugin* plugin, const char** missing) {
    *plugin = Plugin{};
    plugin->module = module;
    plugin->wide = wide;
    *missing = nullptr;
    // The four results are ignored because *missing carries the outcome. Every lookup runs even
    // after a miss: with the second and fourth absent, the second is the one reported.
    if (wide) {
        FindExport(module, "GetPluginInfoW", &plugin->getPluginInfoW, missing);
        FindExport(module, "IsSupportedW", &plugin->isSupportedW, missing);
        FindExport(module, "GetPictureInfoW", &plugin->getPictureInfoW, missing);
        FindExport(module, "GetPictureW", &plugin->getPictureW, missing);
    } else {
        FindExport(module, "GetPluginInfo", &plugin->getPluginInfo, missing);
        FindExport(module, "IsSupported", &plugin->isSupported, missing);
        FindExport(module, "GetPictureInfo", &plugin->getPictureInfo, missing);
        FindExport(module, "GetPicture", &plugin->getPicture, missing);
    }
    return *missing == nullptr;
}

std::string ReadPluginInfo(const Plugin& plugin, int index, int* count) {
    // One element more than the plug-in is told of: a string that fills the
    // whole buffer comes without a terminator.
    if (plugin.wide) {
        wchar_t buffer[kPluginInfoBufferLength + 1] = {};
        *count = plugin.getPluginInfoW(index, buffer, kPluginInfoBufferLength);
        // The text ends at the first zero character, whatever number the export returned; a buffer
        // left untouched reads as an empty string.
        return Utf8FromWide(buffer);
    }
    char buffer[kPluginInfoBufferLength + 1] = {};
    *count = plugin.getPluginInfo(index, buffer, kPluginInfoBufferLength);
    return Utf8FromAnsi(buffer);
}

int AskIsSupported(const Plugin& plugin, const PictureFile& file, const uint8_t* head) {
    if (plugin.wide) return plugin.isSupportedW(file.wideName.c_str(), head);
    return plugin.isSupported(file.ansiName.c_str(), head);
}

int AskPictureInfo(const Plugin& plugin, const PictureFile& file, const std::vector<uint8_t>* memory,
                   PictureInfo* info) {
    // The pointer alone selects memory input: an empty vector still goes in as memory, with length
    // 0. A vector of 100 bytes is passed as its address, 100 and kMemoryInputFlags, a file as its
    // name, 0 and 0.
    if (memory != nullptr) {
        const LONG_PTR length = static_cast<LONG_PTR>(memory->size());
        if (plugin.wide)
            return plugin.getPictureInfoW(reinterpret_cast<LPCWSTR>(memory->data()), length, kMemoryInputFlags, info);
        // The cast only fits the parameter's type. The bytes are neither converted nor terminated,
        // so the length is what bounds them.
        return plugin.getPictureInfo(reinterpret_cast<LPCSTR>(memory->data()), length, kMemoryInputFlags, info);
    }
    if (plugin.wide) return plugin.getPictureInfoW(file.wideName.c_str(), 0, 0, info);
    return plugin.getPictureInfo(file.ansiName.c_str(), 0, 0, info);
}

int AskPicture(const Plugin& plugin, const PictureFile& file, const std::vector<uint8_t>* memory, HLOCAL* infoOut,
               HLOCAL* bitsOut) {
    // Hosts pass a null progress callback; the plug-in must not rely on one.
    if (memory != nullptr) {
        const LONG_PTR length = static_cast<LONG_PTR>(memory->size());
        if (plugin.wide)
            return plugin.getPictureW(reinterpret_cast<LPCWSTR>(memory->data()), length, kMemoryInputFlags, infoOut,
                                      bitsOut, nullptr, 0);
        return plugin.getPicture(reinterpret_cast<LPCSTR>(memory->data()), length, kMemoryInputFlags, infoOut,
                                 bitsOut, nullptr, 0);
    }
    // Both output pointers go straight to the export, and nothing here frees the handles it stores
    // there.
    if (plugin.wide) return plugin.getPictureW(file.wideName.c_str(), 0, 0, infoOut, bitsOut, nullptr, 0);
    return plugin.getPicture(file.ansiName.c_str(), 0, 0, infoOut, bitsOut, nullptr, 0);
}
