// GetPluginInfo and GetPreview: what the plug-in is, and the preview entry it
// does not provide.
#include "plugin/plugin_info.h"

#include "plugin/version.h"
#include "protocol/spi_interface.h"

namespace {
// The position is the index hosts pass. With fewer than kPluginInfoCount strings the rest would be
// null, which CopyPluginInfo treats as outside the table.
const char* const kPluginInfo[kPluginInfoCount] = {
    "00IN",  // interface version 00, import filter
    "cutload " CUTLOAD_VERSION " - CUT picture reader by the cutload project",
    "*.CUT",
    "CUT Loader Plug-in",
};
}  // namespace

const char* PluginInfoText(unsigned index) {
    // A negative index arrives converted to unsigned, -1 as 4294967295, so one comparison covers
    // both ends.
    return index < kPluginInfoCount ? kPluginInfo[index] : nullptr;
}

SPI_EXPORT int SPI_CALL GetPluginInfo(int index, LPSTR buffer, int bufferLength) {
    // For "*.CUT", a bufferLength of 6 copies the terminator too and 5 leaves it out; both return
    // 5.
    return CopyPluginInfo(index, buffer, bufferLength);
}

SPI_EXPORT int SPI_CALL GetPreview(LPCSTR, LONG_PTR, unsigned, HLOCAL*, HLOCAL*,
                                   SpiProgressCallback, LONG_PTR) {
    // Unlike GetPicture, this leaves both output handles as the host set them.
    return kResultNotImplemented;
}

SPI_EXPORT int SPI_CALL GetPluginInfoW(int index, LPWSTR buffer, int bufferLength) {
    return CopyPluginInfo(index, buffer, bufferLength);
}

SPI_EXPORT int SPI_CALL GetPreviewW(LPCWSTR, LONG_PTR, unsigned, HLOCAL*, HLOCAL*,
                                    SpiProgressCallback, LONG_PTR) {
    return kResultNotImplemented;
}
