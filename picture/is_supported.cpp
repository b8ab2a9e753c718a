// IsSupported: whether the host's file is a CUT picture, by its first bytes
// and its name's extension. Reads nothing from disk and never from a handle.
#include "picture/is_supported.h"

#include "cutload.h"
#include "protocol/spi_interface.h"

bool HeadHasCutSignature(const void* head) {
    // A value with nothing above the low 16 bits is a file handle, not a pointer.
    if ((reinterpret_cast<uintptr_t>(head) >> 16) == 0) return false;
    return cutload_has_signature(head, CUTLOAD_SIGNATURE_SIZE) != 0;
}

// Without a name (image-loader libraries pass the whole file in memory and
// no name) there is no extension to compare: the signature decides.
SPI_EXPORT int SPI_CALL IsSupported(LPCSTR name, const void* head) {
    if (!HeadHasCutSignature(head)) return 0;
    return name == nullptr ? 1 : NameHasCutExtension(name);
}

SPI_EXPORT int SPI_CALL IsSupportedW(LPCWSTR name, const void* head) {
    if (!HeadHasCutSignature(head)) return 0;
    return name == nullptr ? 1 : NameHasCutExtension(name);
}
