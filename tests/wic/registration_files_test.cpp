// What the build makes of the registration table: the table's own rules
// (WIC's pattern keys, the shell's rows) and the .reg files, read back as
// regedit reads them and compared with the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "registration/registry_rows.h"

namespace {

// An empty key means the value sits in the base key itself, so no backslash is added.
std::string KeyOf(const RegistryRow& row) {
    return *row.key == '\0' ? std::string(row.base) : std::string(row.base) + "\\" + row.key;
}

// Where the 32-bit view keeps a key: "Software\Classes\X" becomes
// "Software\Classes\WOW6432Node\X", and "Software\X" becomes "Software\WOW6432Node\X". Classes is
// tested first because its keys begin with "Software\" as well. The key must begin with
// "Software\", since the last line cuts that many characters without looking.
std::string Wow64(const std::string& key) {
    const std::string classes = "Software\\Classes\\";
    if (key.compare(0, classes.size(), classes) == 0) return classes + "WOW6432Node\\" + key.substr(classes.size());
    return "Software\\WOW6432Node\\" + key.substr(std::strlen("Software\\"));
}

// A .reg file as regedit reads it: keys removed, and values set under their keys.
struct RegFile {
    // In file order and without the root key's name, since the tests compare this list element by
    // element.
    std::vector<std::string> removedKeys;
    // A key's default value, written "@", has the empty name here.
    std::map<std::string, std::map<std::string, std::string>> values;  // key -> name -> what follows "="
    std::set<std::string> keys;                                        // every key named in [...]
};

// Drops the outer quotes and the backslash of each escape, so "a\\b" in quotes gives a\b. The text
// must be quoted, as its first and last characters are dropped unseen.
std::string Unquoted(const std::string& text) {
    std::string out;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        out += text[i];
    }
    return out;
}

// Opened as binary so that the carriage returns survive to be checked; text mode on Windows would
// swallow them.
RegFile ReadRegFile(const std::string& name) {
    std::ifstream file(std::string(CUTLOAD_WIC_REG_FILES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    RegFile reg;
    std::string line, key;
    std::getline(file, line);
    EXPECT_EQ(line, "Windows Registry Editor Version 5.00\r") << name;
    const std::string root = "HKEY_LOCAL_MACHINE\\";
    while (std::getline(file, line)) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << name << ": a line without a Windows line end";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const bool removed = line[1] == '-';
            // "[-AB]" loses two characters in front and one behind, "[AB]" one at each end; both
            // leave "AB".
            key = line.substr(removed ? 2 : 1, line.size() - (removed ? 3 : 2));
            EXPECT_EQ(key.compare(0, root.size(), root), 0) << line;
            key = key.substr(root.size());
            if (removed) {
                reg.removedKeys.push_back(key);
                // A removed key takes no values, so a value line straight after it fails the check
                // for an empty key below.
                key.clear();
            } else {
                reg.keys.insert(key);
            }
            continue;
        }
        EXPECT_FALSE(key.empty()) << name << ": a value outside a key: " << line;
        // The name is "@" or quoted, and has no "=" in it here.
        const size_t equals = line[0] == '@' ? 1 : line.find("\"=") + 1;
        // For a line that begins "ab"= the closing quote is at 3, so equals is 4 and the first
        // four characters are the quoted name.
        const std::string valueName = line[0] == '@' ? "" : Unquoted(line.substr(0, equals));
        // The text after "=" stays as written, quotes and escapes included, because RegValue
        // builds the same form. A name repeated under one key overwrites the earlier value and is
        // counted once.
        reg.values[key][valueName] = line.substr(equals + 1);
    }
    return reg;
}

// A row's value as a .reg file writes it.
std::string RegValue(const RegistryRow& row, const std::string& module) {
    char text[64];
    std::string escaped;
    switch (row.type) {
        case RegistryType::kNumber:
            // Always eight lowercase digits: 1 gives "dword:00000001".
            std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(row.number));
            return text;
        case RegistryType::kBytes: {
            std::string hex = "hex:";
            for (size_t i = 0; i < row.size; ++i) {
                // Bytes 01 and FF give "hex:01,ff". Without the cast a signed char of 0x80 or more
                // would be widened with its sign and print as eight digits.
                std::snprintf(text, sizeof text, i == 0 ? "%02x" : ",%02x", static_cast<unsigned char>(row.bytes[i]));
                hex += text;
            }
            return hex;
        }
        case RegistryType::kText:
        case RegistryType::kModulePath:
            // A module path row takes its text from the caller, since the path differs between the
            // 64-bit and the 32-bit file. Backslashes and quotes are escaped in either case.
            for (const char c : row.type == RegistryType::kText ? std::string(row.text) : module) {
                if (c == '\\' || c == '"') escaped += '\\';
                escaped += c;
            }
            return "\"" + escaped + "\"";
        case RegistryType::kKeyOnly: break;
    }
    return "";
}

// Each base once, in the order the table first names it; that order counts, because the tests
// compare the list with the files' removals as a sequence.
std::vector<std::string> DecoderBases() {
    std::vector<std::string> bases;
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        if (row.scope == RegistryScope::kDecoder && std::find(bases.begin(), bases.end(), row.base) == bases.end())
            bases.push_back(row.base);
    }
    return bases;
}

// WIC reads pattern subkeys named 0 to N-1 and drops every pattern of a
// decoder for a stray one; the DLL compares the shell's values as text; no
// shell value lies in a key the decoder removes whole.
TEST(RegistrationTable, KeepsTheRulesTheDllAndWicRelyOn) {
    std::set<std::string> patterns;
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        // Several rows may lie in one pattern's key; the set merges them, so its size is the
        // number of different pattern names.
        if (std::strncmp(row.key, "Patterns\\", 9) == 0) patterns.insert(std::string(row.key).substr(9));
        if (row.scope == RegistryScope::kShell) {
            EXPECT_EQ(row.type, RegistryType::kText) << row.record;
            // This compares plain text prefixes, so a shell key fails if it equals a base, lies
            // below it or merely starts with the same characters.
            for (const std::string& base : DecoderBases())
                EXPECT_NE(KeyOf(row).compare(0, base.size(), base), 0) << row.record << " lies below " << base;
        }
    }
    ASSERT_FALSE(patterns.empty());
    // N different names that include all of 0 to N-1 leave no room for a stray one: with 0, 1 and
    // 3 the size is 3 and "2" is missing.
    for (size_t n = 0; n < patterns.size(); ++n) EXPECT_EQ(patterns.count(std::to_string(n)), 1u) << "pattern " << n;
}

// Checks one direction only, that each row of the scope is in the file; the callers compare
// ValueCount with RowCount to catch values that no row asks for. A failed ASSERT leaves this
// function, not the calling test.
void ExpectRowsIn(const RegFile& reg, RegistryScope scope, bool wow64, const std::string& module, const char* file) {
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        if (row.scope != scope) continue;
        const std::string key = wow64 ? Wow64(KeyOf(row)) : KeyOf(row);
        // This comes before key-only rows are skipped, so their keys must be in the file too.
        EXPECT_EQ(reg.keys.count(key), 1u) << file << ": no key " << key;
        if (row.type == RegistryType::kKeyOnly) continue;
        const auto values = reg.values.find(key);
        ASSERT_NE(values, reg.values.end()) << file << ": no values under " << key;
        const auto value = values->second.find(row.name);
        ASSERT_NE(value, values->second.end()) << file << ": no value \"" << row.name << "\" under " << key;
        EXPECT_EQ(value->second, RegValue(row, module)) << file << ": " << key << " \"" << row.name << "\"";
    }
}

size_t ValueCount(const RegFile& reg) {
    size_t count = 0;
    for (const auto& key : reg.values) count += key.second.size();
    return count;
}

// Key-only rows are left out because they set no value and so add nothing to ValueCount.
size_t RowCount(RegistryScope scope) {
    size_t count = 0;
    for (size_t i = 0; i < kRegistryRowCount; ++i)
        count += kRegistryRows[i].scope == scope && kRegistryRows[i].type != RegistryType::kKeyOnly;
    return count;
}

TEST(RegistrationFiles, The64BitFileRemovesTheDecodersKeysThenWritesEveryRow) {
    const RegFile reg = ReadRegFile("cutload-wic-x64.reg");
    EXPECT_EQ(reg.removedKeys, DecoderBases());
    ExpectRowsIn(reg, RegistryScope::kDecoder, false, "C:\\Program Files\\cutload\\cutload-wic.dll", "x64");
    // The module path can be empty because shell rows are all plain text, which the table's own
    // test checks.
    ExpectRowsIn(reg, RegistryScope::kShell, false, "", "x64");
    EXPECT_EQ(ValueCount(reg), RowCount(RegistryScope::kDecoder) + RowCount(RegistryScope::kShell));
}

TEST(RegistrationFiles, The32BitFileWritesTheDecoderInThe32BitViewAndNoShellEntry) {
    const RegFile reg = ReadRegFile("cutload-wic-x86-on-x64.reg");
    std::vector<std::string> bases;
    for (const std::string& base : DecoderBases()) bases.push_back(Wow64(base));
    EXPECT_EQ(reg.removedKeys, bases);
    ExpectRowsIn(reg, RegistryScope::kDecoder, true, "C:\\Program Files (x86)\\cutload\\cutload-wic.dll", "x86");
    // Every decoder row was looked up above, so an equal count leaves no place for a shell value.
    EXPECT_EQ(ValueCount(reg), RowCount(RegistryScope::kDecoder));
}

TEST(RegistrationFiles, TheUninstallFileRemovesBothDecodersAndEveryShellValue) {
    const RegFile reg = ReadRegFile("cutload-wic-uninstall.reg");
    // The file has to remove all the 64-bit keys first and then their 32-bit twins, in the same
    // order.
    std::vector<std::string> bases = DecoderBases();
    for (const std::string& base : DecoderBases()) bases.push_back(Wow64(base));
    EXPECT_EQ(reg.removedKeys, bases);
    size_t removed = 0;
    for (size_t i = 0; i < kRegistryRowCount; ++i) {
        const RegistryRow& row = kRegistryRows[i];
        if (row.scope != RegistryScope::kShell) continue;
        const auto values = reg.values.find(KeyOf(row));
        ASSERT_NE(values, reg.values.end()) << KeyOf(row);
        const auto value = values->second.find(row.name);
        ASSERT_NE(value, values->second.end()) << row.record;
        // A line "name"=- deletes that value. A text value of one hyphen would still have its
        // quotes here, so the two cannot be confused.
        EXPECT_EQ(value->second, "-") << row.record;
        ++removed;
    }
    // Each deletion was found above, so equal counts mean the file holds no other value line.
    EXPECT_EQ(ValueCount(reg), removed) << "the uninstall file sets a value";
}

}  // namespace
