// DllRegisterServer and DllUnregisterServer: the rows of the registration
// table (wic/registration/registration.table) written to and removed from
// HKEY_LOCAL_MACHINE.
//
// The decoder's own keys are removed whole before they are written, so that
// no stray subkey of an older registration stays (WIC drops every pattern of
// a decoder whose Patterns key holds one). The shell's values are written by
// the DLL of the system's own bitness only, and only where no other program
// has set them; each one written is recorded below the decoder's key, and
// unregistration removes exactly the recorded ones that still hold what was
// written, then the keys it leaves empty below their shared base.
#include <windows.h>

#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "registration/identity.h"
#include "registration/registry_rows.h"
#include "server/server_module.h"

namespace {

// Every key and name of the table is ASCII and far shorter than this.
constexpr size_t kLongestText = 512;

// A table text (or several joined by "\") as UTF-16.
struct WideText {
    wchar_t text[kLongestText] = {};
    size_t length = 0;
    bool fits = true;

    WideText& Add(const char* part) {
        for (; *part != '\0'; ++part) {
            if (length + 1 >= kLongestText) {
                fits = false;
                break;
            }
            text[length++] = static_cast<wchar_t>(static_cast<unsigned char>(*part));
        }
        text[length] = L'\0';
        return *this;
    }
    WideText& AddKey(const char* part) {
        if (*part == '\0') return *this;
        if (length != 0) Add("\\");
        return Add(part);
    }
};

WideText RowKey(const RegistryRow& row) { return WideText().AddKey(row.base).AddKey(row.key); }

WideText Widened(const char* text) { return WideText().Add(text); }

// The record of written shell values, below the decoder's key.
WideText RecordKey() {
    return WideText().Add("Software\\Classes\\CLSID\\").Add(CUTLOAD_WIC_DECODER_CLSID_TEXT).AddKey(CUTLOAD_WIC_RECORD_KEY);
}

HRESULT ResultOf(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

// This DLL's full path, however long; the caller frees it.
wchar_t* ModulePath() {
    for (DWORD capacity = MAX_PATH; capacity <= 32768; capacity *= 2) {
        wchar_t* path = new (std::nothrow) wchar_t[capacity];
        if (path == nullptr) return nullptr;
        const DWORD length = GetModuleFileNameW(ServerModule(), path, capacity);
        if (length != 0 && length < capacity) return path;
        delete[] path;
        if (length == 0) return nullptr;
    }
    return nullptr;
}

// On 64-bit Windows the 32-bit DLL leaves the shell to the 64-bit one: the
// keys it would write are shared by both views.
bool WritesShellEntries() {
    BOOL wow64 = FALSE;
    return !IsWow64Process(GetCurrentProcess(), &wow64) || !wow64;
}

LSTATUS SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
    const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

LSTATUS WriteRow(const RegistryRow& row, const wchar_t* modulePath) {
    const WideText path = RowKey(row);
    const WideText name = Widened(row.name);
    if (!path.fits || !name.fits) return ERROR_BUFFER_OVERFLOW;
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.text, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                     nullptr);
    if (status != ERROR_SUCCESS) return status;
    switch (row.type) {
        case RegistryType::kText: status = SetText(key, name.text, Widened(row.text).text); break;
        case RegistryType::kModulePath: status = SetText(key, name.text, modulePath); break;
        case RegistryType::kNumber: {
            const DWORD number = row.number;
            status = RegSetValueExW(key, name.text, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                    sizeof number);
            break;
        }
        case RegistryType::kBytes:
            status = RegSetValueExW(key, name.text, 0, REG_BINARY, reinterpret_cast<const BYTE*>(row.bytes),
                                    static_cast<DWORD>(row.size));
            break;
        case RegistryType::kKeyOnly: break;
    }
    RegCloseKey(key);
    return status;
}

// How a shell row's value stands now.
enum class ValueState { kAbsent, kOurs, kOther };

// Shell rows are all text.
ValueState ShellValueState(const RegistryRow& row) {
    const WideText path = RowKey(row);
    const WideText name = Widened(row.name);
    const WideText ours = Widened(row.text);
    wchar_t found[kLongestText];
    DWORD bytes = sizeof found;
    DWORD type = 0;
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, path.text, name.text, RRF_RT_ANY, &type, found, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) return ValueState::kAbsent;
    if (status != ERROR_SUCCESS) return ValueState::kOther;
    const bool same = type == REG_SZ && bytes == (ours.length + 1) * sizeof(wchar_t) &&
                      std::memcmp(found, ours.text, bytes) == 0;
    return same ? ValueState::kOurs : ValueState::kOther;
}

bool IsRecorded(const RegistryRow& row) {
    const WideText key = RecordKey();
    const WideText name = Widened(row.record);
    return RegGetValueW(HKEY_LOCAL_MACHINE, key.text, name.text, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

LSTATUS Record(const RegistryRow& row) {
    const WideText path = RecordKey();
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.text, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = SetText(key, Widened(row.record).text, Widened(row.text).text);
    RegCloseKey(key);
    return status;
}

// Removes the key when it holds neither values nor subkeys.
bool RemoveIfEmpty(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD subkeys = 0, values = 0;
    const LSTATUS status =
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || subkeys != 0 || values != 0) return false;
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS;
}

// The row's value, then each key from the row's up to (not including) its
// base that this leaves empty.
void RemoveShellValue(const RegistryRow& row) {
    WideText path = RowKey(row);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.text, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, Widened(row.name).text);
        RegCloseKey(key);
    }
    const size_t baseLength = Widened(row.base).length;
    while (path.length > baseLength && RemoveIfEmpty(path.text)) {
        while (path.length > baseLength && path.text[path.length - 1] != L'\\') --path.length;
        if (path.length > baseLength) --path.length;  // the "\" before the removed key
        path.text[path.length] = L'\0';
    }
}

LSTATUS RemoveDecoderKeys() {
    LSTATUS result = ERROR_SUCCESS;
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        if (row.scope != RegistryScope::kDecoder || (i > 0 && std::strcmp(kRegistryRows[i - 1].base, row.base) == 0))
            continue;
        const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, Widened(row.base).text);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) result = status;
    }
    return result;
}

// Removes the recorded shell values that still hold what was written; the
// record goes with the decoder's keys.
void RemoveRecordedShellValues() {
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        if (row.scope == RegistryScope::kShell && IsRecorded(row) && ShellValueState(row) == ValueState::kOurs)
            RemoveShellValue(row);
    }
}

HRESULT Unregister() {
    const bool shell = WritesShellEntries();
    if (shell) RemoveRecordedShellValues();
    const HRESULT result = ResultOf(RemoveDecoderKeys());
    if (shell) SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return result;
}

HRESULT Register() {
    wchar_t* modulePath = ModulePath();
    if (modulePath == nullptr) return HRESULT_FROM_WIN32(GetLastError() != 0 ? GetLastError() : ERROR_OUTOFMEMORY);
    const bool shell = WritesShellEntries();
    // Which shell values an earlier registration wrote: the record goes
    // when the decoder's keys are removed.
    bool ours[kRegistryRowCount];
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        ours[i] = shell && row.scope == RegistryScope::kShell && IsRecorded(row) &&
                  ShellValueState(row) == ValueState::kOurs;
    }
    LSTATUS status = RemoveDecoderKeys();
    for (size_t i = 0; i < kRegistryRowCount && status == ERROR_SUCCESS; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        if (row.scope == RegistryScope::kDecoder) {
            status = WriteRow(row, modulePath);
        } else if (shell && (ours[i] || ShellValueState(row) == ValueState::kAbsent)) {
            status = WriteRow(row, modulePath);
            if (status == ERROR_SUCCESS) status = Record(row);
        }
    }
    delete[] modulePath;
    if (status != ERROR_SUCCESS) {
        // Nothing half written stays: what this run recorded goes, and the
        // decoder's keys. So do the values the earlier registration wrote and
        // this run did not record again: their record went with those keys,
        // and no later unregistration could know them for ours.
        for (size_t i = 0; i < kRegistryRowCount; ++i) {
            if (ours[i] && !IsRecorded(kRegistryRows[i]) && ShellValueState(kRegistryRows[i]) == ValueState::kOurs)
                RemoveShellValue(kRegistryRows[i]);
        }
        Unregister();
        return ResultOf(status);
    }
    if (shell) SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() { return Register(); }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() { return Unregister(); }
