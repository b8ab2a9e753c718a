// IsSupported: whether the host's file is a CUT picture, by its first bytes
// and its name's extension. Reads nothing from disk and never from a handle.
#include "picture/is_supported.h"

#include "cut/cut_format.h"
#include "picture/spi_interface.h"

bool HeadHasCutSignature(const void* head) {
    // A value with nothing above the low 16 bits is a file handle, not a pointer.
    if ((reinterpret_cast<uintptr_t>(head) >> 16) == 0) return false;
    return HasCutSignature(static_cast<const uint8_t*>(head));
}

SPI_EXPORT int SPI_CALL IsSupported(LPCSTR name, const void* head) {
    if (!HeadHasCutSignature(head)) return 0;
    return NameHasCutExtension(name);
}

SPI_EXPORT int SPI_CALL IsSupportedW(LPCWSTR name, const void* head) {
    if (!HeadHasCutSignature(head)) return 0;
    return NameHasCutExtension(name);
}
