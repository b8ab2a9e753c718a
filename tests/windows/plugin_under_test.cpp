/*
 * Loads the plug-in once into a single global table of function pointers and wraps GetPicture for
 * the tests. LoadPluginUnderTest must succeed before Plugin() or a decode helper is used, since
 * until then the pointers are null. Both decode helpers go through DecodePicture, which copies the
 * result blocks into vectors and frees them, so callers own no handles.
 */
#include "tests/windows/plugin_under_test.h"

#include <cstring>

namespace {

PluginUnderTest gPlugin = {};

// Needs gPlugin.module to be set already. The error text is written only when the name is not
// found.
template <typename Function>
bool FindExport(const char* name, Function* function, std::string* error) {
    *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(gPlugin.module, name)));
    if (*function == nullptr) *error = std::string("the plug-in does not export ") + name;
    return *function != nullptr;
}

}  // namespace

std::string PluginPath() {
    std::string path = CUTLOAD_PLUGIN_PATH;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    // "/build/a.dll" becomes "Z:\build\a.dll"; a relative path or one with a drive letter only has
    // its slashes turned.
    if (!path.empty() && path[0] == '\\') path = "Z:" + path;
    return path;
}

bool LoadPluginUnderTest(std::string* error) {
    gPlugin.module = LoadLibraryA(PluginPath().c_str());
    if (gPlugin.module == nullptr) {
        *error = "LoadLibrary failed with error " + std::to_string(GetLastError()) + " for " + PluginPath();
        return false;
    }
    // The chain stops at the first missing export, so the error names that one and the later
    // pointers stay null.
    return FindExport("IsSupported", &gPlugin.isSupported, error) &&
           FindExport("GetPicture", &gPlugin.getPicture, error) &&
           FindExport("GetPictureInfo", &gPlugin.getPictureInfo, error) &&
           FindExport("GetPluginInfo", &gPlugin.getPluginInfo, error) &&
           FindExport("GetPreview", &gPlugin.getPreview, error) &&
           FindExport("IsSupportedW", &gPlugin.isSupportedW, error) &&
           FindExport("GetPictureW", &gPlugin.getPictureW, error) &&
           FindExport("GetPictureInfoW", &gPlugin.getPictureInfoW, error) &&
           FindExport("GetPluginInfoW", &gPlugin.getPluginInfoW, error) &&
           FindExport("GetPreviewW", &gPlugin.getPreviewW, error);
}

const PluginUnderTest& Plugin() { return gPlugin; }

DecodedPicture DecodePicture(LPCSTR buffer, LONG_PTR length, unsigned flags) {
    DecodedPicture decoded = {0, {}, {}};
    HLOCAL info = nullptr;
    HLOCAL bits = nullptr;
    decoded.result = Plugin().getPicture(buffer, length, flags, &info, &bits, nullptr, 0);
    // On failure the handles are neither read nor freed, and both vectors stay empty.
    if (decoded.result != 0) return decoded;
    const uint8_t* infoBytes = static_cast<const uint8_t*>(LocalLock(info));
    decoded.info.assign(infoBytes, infoBytes + 48);
    uint32_t imageSize = 0;
    // Byte 20 of the header is biSizeImage, which decides how much of the bits block is copied.
    std::memcpy(&imageSize, infoBytes + 20, sizeof imageSize);
    LocalUnlock(info);
    if (imageSize != 0) {
        const uint8_t* bitsBytes = static_cast<const uint8_t*>(LocalLock(bits));
        decoded.bits.assign(bitsBytes, bitsBytes + imageSize);
        LocalUnlock(bits);
    }
    LocalFree(info);
    LocalFree(bits);
    return decoded;
}

DecodedPicture DecodeFromMemory(const std::vector<uint8_t>& data) {
    return DecodePicture(reinterpret_cast<LPCSTR>(data.data()), static_cast<LONG_PTR>(data.size()), 1);
}

DecodedPicture DecodeFromFile(const std::string& path, LONG_PTR offset) {
    return DecodePicture(path.c_str(), offset, 0);
}
