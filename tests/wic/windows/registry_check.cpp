// Checks the registry against the registration table, after each way of
// registering (regsvr32, the .reg files, the MSI) and of unregistering.
//
//   wic_registry_check prepare SNAPSHOT
//       sets the values another program of the machine holds (a different
//       PerceivedType for .cut, and a KindMap entry equal to the decoder's
//       own), makes the keys Windows has that Wine lacks, with values of
//       their own, and writes a
//       snapshot of every key and value the table names, in both views
//   wic_registry_check forget SNAPSHOT
//       removes those values again, then writes the snapshot
//   wic_registry_check expect X64 X86 SHELL SNAPSHOT
//       X64, X86: the module path the decoder's keys of that view must name,
//       or "none" when the view must hold none of them; SHELL: "recorded"
//       (the shell's values written where no other program had set them,
//       each recorded), "overwritten" (all written, none recorded), or
//       "none" (as the snapshot has them, no record)
//   wic_registry_check restored SNAPSHOT keys|values
//       every key (or only every value) the table names is as the snapshot has it
//   wic_registry_check volatile|delete KEY
//       makes KEY (under HKLM, 64-bit view) anew as a volatile key, under
//       which no lasting key can be made, or deletes it whole
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "registration/identity.h"
#include "registration/registry_rows.h"

namespace {

enum class View { k64, k32 };
const View kViews[] = {View::k64, View::k32};

REGSAM Access(View view) { return KEY_READ | (view == View::k64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY); }
const char* NameOf(View view) { return view == View::k64 ? "64-bit view" : "32-bit view"; }

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string KeyOf(const RegistryRow& row) {
    return *row.key == '\0' ? std::string(row.base) : std::string(row.base) + "\\" + row.key;
}

std::string RecordKey() {
    return std::string("Software\\Classes\\CLSID\\") + CUTLOAD_WIC_DECODER_CLSID_TEXT + "\\" + CUTLOAD_WIC_RECORD_KEY;
}

// A value as it stands: absent, or its type and bytes.
struct Value {
    bool present = false;
    DWORD type = 0;
    std::vector<uint8_t> bytes;
};

bool KeyExists(View view, const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, Access(view), &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

Value ReadValue(View view, const std::string& key, const std::string& name) {
    Value value;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, Access(view), &handle) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    const std::wstring wideName = Wide(name);
    if (RegQueryValueExW(handle, wideName.c_str(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        value.present = RegQueryValueExW(handle, wideName.c_str(), nullptr, &value.type, value.bytes.data(), &size) ==
                        ERROR_SUCCESS;
        value.bytes.resize(size);
    }
    RegCloseKey(handle);
    return value;
}

std::vector<std::string> Subkeys(View view, const std::string& key) {
    std::vector<std::string> names;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, Access(view), &handle) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, name + length);
    }
    RegCloseKey(handle);
    return names;
}

Value TextValue(const std::string& text) {
    Value value{true, REG_SZ, {}};
    const std::wstring wide = Wide(text);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(wide.c_str());
    value.bytes.assign(bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
    return value;
}

// The value the row asks for, `module` standing for the DLL's path.
Value ExpectedValue(const RegistryRow& row, const std::string& module) {
    switch (row.type) {
        case RegistryType::kText: return TextValue(row.text);
        case RegistryType::kModulePath: return TextValue(module);
        case RegistryType::kNumber: {
            Value value{true, REG_DWORD, std::vector<uint8_t>(4)};
            std::memcpy(value.bytes.data(), &row.number, 4);
            return value;
        }
        case RegistryType::kBytes: {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row.bytes);
            return Value{true, REG_BINARY, std::vector<uint8_t>(bytes, bytes + row.size)};
        }
        case RegistryType::kKeyOnly: break;
    }
    return Value{};
}

std::string Describe(const Value& value) {
    if (!value.present) return "absent";
    std::ostringstream text;
    text << "type " << value.type << ":";
    for (uint8_t byte : value.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        text << hex;
    }
    return text.str();
}

bool SameText(const Value& value, const Value& expected, bool ignoreCase) {
    if (!ignoreCase || value.type != REG_SZ || expected.type != REG_SZ) return false;
    const wchar_t* a = reinterpret_cast<const wchar_t*>(value.bytes.data());
    const wchar_t* b = reinterpret_cast<const wchar_t*>(expected.bytes.data());
    return value.bytes.size() == expected.bytes.size() && _wcsicmp(a, b) == 0;
}

void ExpectValue(View view, const RegistryRow& row, const Value& expected, bool ignoreCase = false) {
    const Value value = ReadValue(view, KeyOf(row), row.name);
    EXPECT_TRUE((value.present == expected.present && value.type == expected.type && value.bytes == expected.bytes) ||
                SameText(value, expected, ignoreCase))
        << NameOf(view) << ": " << KeyOf(row) << " \"" << row.name << "\" is " << Describe(value) << ", not "
        << Describe(expected);
}

// The values another program of the machine has set: one that differs from
// the decoder's, one equal to it. Neither is the decoder's to change or remove.
struct OtherProgramsValue {
    const char* record;
    const char* text;
};
const OtherProgramsValue kOtherPrograms[] = {
    {"Software\\Classes\\.cut\\PerceivedType", "text"},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap\\.cut", "picture"},
};

const OtherProgramsValue* OtherProgramsValueOf(const RegistryRow& row) {
    for (const OtherProgramsValue& other : kOtherPrograms) {
        if (std::strcmp(other.record, row.record) == 0) return &other;
    }
    return nullptr;
}

// The shell's bases as Windows 7 to 11 have them and a fresh Wine prefix
// does not: there, and holding values of their own (Windows Photo Viewer's
// own types, for one).
bool MakeShellBases() {
    bool made = true;
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        if (kRegistryRows[i].scope != RegistryScope::kShell) continue;
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(kRegistryRows[i].base).c_str(), 0, nullptr, 0,
                            KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            made = false;
            continue;
        }
        DWORD values = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        if (values == 0) {
            const Value tiff = TextValue("PhotoViewer.FileAssoc.Tiff");
            made = RegSetValueExW(key, L".tif", 0, REG_SZ, tiff.bytes.data(), static_cast<DWORD>(tiff.bytes.size())) ==
                       ERROR_SUCCESS && made;
        }
        RegCloseKey(key);
    }
    return made;
}

bool SetOtherProgramsValues(bool set) {
    bool done = true;
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        const OtherProgramsValue* other = OtherProgramsValueOf(row);
        if (other == nullptr) continue;
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(KeyOf(row)).c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                            nullptr, &key, nullptr) != ERROR_SUCCESS) {
            done = false;
            continue;
        }
        const std::wstring name = Wide(row.name);
        if (set) {
            const Value value = TextValue(other->text);
            done = RegSetValueExW(key, name.c_str(), 0, REG_SZ, value.bytes.data(),
                                  static_cast<DWORD>(value.bytes.size())) == ERROR_SUCCESS && done;
        } else {
            const LSTATUS status = RegDeleteValueW(key, name.c_str());
            done = (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) && done;
        }
        RegCloseKey(key);
    }
    return done;
}

// Every key from each row's base down to its key, and each row's value, in
// both views.
std::string Snapshot() {
    std::ostringstream text;
    for (View view : kViews) {
        for (size_t i = 0; i < kRegistryRowCount; ++i) {
            const RegistryRow& row = kRegistryRows[i];
            const std::string key = KeyOf(row);
            for (size_t end = std::strlen(row.base); end != std::string::npos; end = key.find('\\', end + 1)) {
                const std::string part = key.substr(0, end);
                text << NameOf(view) << " " << part << (KeyExists(view, part) ? ": there\n" : ": absent\n");
            }
            text << NameOf(view) << " " << key << (KeyExists(view, key) ? ": there\n" : ": absent\n");
            text << NameOf(view) << " " << key << " \"" << row.name << "\": " << Describe(ReadValue(view, key, row.name))
                 << "\n";
        }
        text << NameOf(view) << " " << RecordKey() << (KeyExists(view, RecordKey()) ? ": there\n" : ": absent\n");
    }
    return text.str();
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The DLL a registration names carries the version the table registers.
void ExpectVersionOf(const std::string& module) {
    const std::wstring path = Wide(module);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << module;
    std::vector<uint8_t> resource(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, resource.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        if (std::strcmp(kRegistryRows[i].name, "Version") != 0) continue;
        unsigned major = 0, minor = 0, patch = 0;
        ASSERT_EQ(std::sscanf(kRegistryRows[i].text, "%u.%u.%u", &major, &minor, &patch), 3);
        EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor) << module;
        EXPECT_EQ(fixed->dwFileVersionLS, patch << 16) << module;
    }
}

// What the command line asked for.
std::string gMode, gSnapshot, gModule64, gModule32, gShell, gCompare;

void ExpectDecoder(View view, const std::string& module) {
    std::vector<std::string> bases;
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        if (row.scope != RegistryScope::kDecoder) continue;
        bases.push_back(row.base);
        if (module == "none") continue;
        if (row.type == RegistryType::kKeyOnly) {
            EXPECT_TRUE(KeyExists(view, KeyOf(row))) << NameOf(view) << ": no key " << KeyOf(row);
        } else {
            // Windows paths are not case-sensitive.
            ExpectValue(view, row, ExpectedValue(row, module), row.type == RegistryType::kModulePath);
        }
    }
    if (module == "none") {
        for (const std::string& base : bases) EXPECT_FALSE(KeyExists(view, base)) << NameOf(view) << ": " << base;
        return;
    }
    ExpectVersionOf(module);
    // WIC reads pattern subkeys 0 to N-1 and drops them all for a stray one:
    // exactly the table's subkeys of Patterns and of Formats are there.
    for (const char* parent : {"Patterns", "Formats"}) {
        std::vector<std::string> wanted;
        for (size_t i = 0; i < kRegistryRowCount; ++i) {
            const std::string key = kRegistryRows[i].key;
            const std::string prefix = std::string(parent) + "\\";
            if (key.compare(0, prefix.size(), prefix) == 0) wanted.push_back(key.substr(prefix.size()));
        }
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        std::vector<std::string> found =
            Subkeys(view, std::string("Software\\Classes\\CLSID\\") + CUTLOAD_WIC_DECODER_CLSID_TEXT + "\\" + parent);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, wanted) << NameOf(view) << ": the subkeys of " << parent;
    }
}

TEST(Registry, HoldsWhatTheWayOfRegisteringWrote) {
    if (gMode != "expect") GTEST_SKIP();
    ExpectDecoder(View::k64, gModule64);
    ExpectDecoder(View::k32, gModule32);
    const std::string before = ReadText(gSnapshot);
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        if (row.scope != RegistryScope::kShell) continue;
        const OtherProgramsValue* other = OtherProgramsValueOf(row);
        const Value recorded = ReadValue(View::k64, RecordKey(), row.record);
        if (gShell == "overwritten" || (gShell == "recorded" && other == nullptr)) {
            ExpectValue(View::k64, row, TextValue(row.text));
        }
        if (gShell == "recorded" && other == nullptr) {
            EXPECT_TRUE(recorded.present) << row.record << " is not recorded";
        } else {
            EXPECT_FALSE(recorded.present) << row.record << " is recorded";
        }
        if (gShell == "recorded" && other != nullptr) {
            ExpectValue(View::k64, row, TextValue(other->text));
        }
        if (gShell == "none") {
            const std::string line = std::string(NameOf(View::k64)) + " " + KeyOf(row) + " \"" + row.name +
                                     "\": " + Describe(ReadValue(View::k64, KeyOf(row), row.name)) + "\n";
            EXPECT_NE(before.find(line), std::string::npos) << "not as before: " << line;
        }
    }
    // Only the DLL of the system's own bitness records what it wrote.
    EXPECT_FALSE(KeyExists(View::k32, RecordKey()));
    if (gShell != "recorded") {
        EXPECT_FALSE(KeyExists(View::k64, RecordKey()));
    }
}

// The snapshot's lines, or those about values alone.
std::vector<std::string> Lines(const std::string& snapshot, bool valuesOnly) {
    std::istringstream text(snapshot);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line)) {
        if (!valuesOnly || line.find("\": ") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

TEST(Registry, IsAsBeforeRegistration) {
    if (gMode != "restored") GTEST_SKIP();
    const bool valuesOnly = gCompare == "values";
    const std::vector<std::string> now = Lines(Snapshot(), valuesOnly), before = Lines(ReadText(gSnapshot), valuesOnly);
    ASSERT_EQ(now.size(), before.size());
    for (size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], before[i]);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto usage = [] {
        std::fprintf(stderr,
                     "usage: wic_registry_check prepare|forget SNAPSHOT\n"
                     "       wic_registry_check expect X64 X86 recorded|overwritten|none SNAPSHOT\n"
                     "       wic_registry_check restored SNAPSHOT keys|values\n"
                     "       wic_registry_check volatile|delete KEY\n");
        return 2;
    };
    if (arguments.empty()) return usage();
    gMode = arguments[0];
    if ((gMode == "volatile" || gMode == "delete") && arguments.size() == 2) {
        const std::wstring key = Wide(arguments[1]);
        LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
        HKEY handle = nullptr;
        if (status == ERROR_SUCCESS && gMode == "volatile") {
            status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                     KEY_WRITE | KEY_WOW64_64KEY, nullptr, &handle, nullptr);
            if (handle != nullptr) RegCloseKey(handle);
        }
        if (status != ERROR_SUCCESS) {
            std::fprintf(stderr, "%s %s: error %ld\n", gMode.c_str(), arguments[1].c_str(), static_cast<long>(status));
            return 1;
        }
        std::printf("cutload-wic-tests: every test ran and passed (%s)\n", gMode.c_str());
        return 0;
    }
    if ((gMode == "prepare" || gMode == "forget") && arguments.size() == 2) {
        if ((gMode == "prepare" && !MakeShellBases()) || !SetOtherProgramsValues(gMode == "prepare")) {
            std::fprintf(stderr, "the other programs' values could not be %s\n", gMode == "prepare" ? "set" : "removed");
            return 1;
        }
        std::ofstream(arguments[1], std::ios::binary) << Snapshot();
        std::printf("cutload-wic-tests: every test ran and passed (%s)\n", gMode.c_str());
        return 0;
    }
    if (gMode == "expect" && arguments.size() == 5) {
        gModule64 = arguments[1];
        gModule32 = arguments[2];
        gShell = arguments[3];
        gSnapshot = arguments[4];
    } else if (gMode == "restored" && arguments.size() == 3) {
        gSnapshot = arguments[1];
        gCompare = arguments[2];
    } else {
        return usage();
    }
    if (ReadText(gSnapshot).empty()) {
        std::fprintf(stderr, "no snapshot in %s\n", gSnapshot.c_str());
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    if (status == 0) std::printf("cutload-wic-tests: every test ran and passed\n");
    return status;
}
