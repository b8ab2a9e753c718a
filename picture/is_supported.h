// The format detection shared by the ANSI and the wide-name exports.
#ifndef PICTURE_IS_SUPPORTED_H
#define PICTURE_IS_SUPPORTED_H

#include <cstdint>

// True when `head` is a pointer (not a file handle: some bit above the low 16
// is set) to bytes that begin with the CUT signature.
bool HeadHasCutSignature(const void* head);

// 1 when the three characters after the last '.' of name are "cut" in any
// ASCII case; Char is char for ANSI names and a 16-bit unit for wide ones.
template <typename Char>
int NameHasCutExtension(const Char* name) {
    if (name == nullptr) return 0;
    const Char* dot = nullptr;
    for (const Char* p = name; *p != 0; ++p)
        if (*p == '.') dot = p;
    if (dot == nullptr) return 0;
    const char kExtension[] = "cut";
    for (int i = 0; i < 3; ++i) {
        uint32_t c = static_cast<uint32_t>(dot[1 + i]);
        if (sizeof(Char) == 1) c &= 0xFF;
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c != static_cast<uint32_t>(kExtension[i])) return 0;  // a string's end stops it too
    }
    return 1;
}

#endif
