// The decoder's registration as the DLL reads it: the rows of
// wic/registration/registration.table, generated into registry_rows.inc by
// the build. The same table gives the .reg files and the MSI.
#ifndef WIC_REGISTRATION_REGISTRY_ROWS_H
#define WIC_REGISTRATION_REGISTRY_ROWS_H

#include <cstddef>
#include <cstdint>

enum class RegistryScope {
    // Written by each DLL into its own registry view, below a base key that
    // is the decoder's own: removed whole before registration writes it, and
    // by unregistration.
    kDecoder,
    // Written by the DLL of the system's own bitness only, and only where no
    // other program has set the value; the base is shared and stays.
    kShell,
};

enum class RegistryType {
    kText,        // REG_SZ: `text`
    kNumber,      // REG_DWORD: `number`
    kBytes,       // REG_BINARY: `size` bytes at `bytes`
    kModulePath,  // REG_SZ: the DLL's full path
    kKeyOnly,     // the key, with no value
};

struct RegistryRow {
    RegistryScope scope;
    const char* base;  // below HKEY_LOCAL_MACHINE
    const char* key;   // below the base; "" for the base itself
    const char* name;  // "" for the key's default value
    RegistryType type;
    const char* text;
    uint32_t number;
    const char* bytes;
    size_t size;
    // kShell: the name of this value's entry in the record of what
    // registration wrote (the full key and the name, "@" for the default).
    const char* record;
};

// Every row in the table's order: the decoder's rows, then the shell's.
extern const RegistryRow kRegistryRows[];
extern const size_t kRegistryRowCount;

#endif
