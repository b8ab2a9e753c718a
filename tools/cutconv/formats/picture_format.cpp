/*
 * Translates between picture formats and their names, extensions and titles through one table. A
 * path is cut down to its extension, which is then looked up as a name, so an entry's name must
 * match its extension without the dot. Extensions that are read but not written stand in a list of
 * their own: HasReadableExtension accepts them, while FormatFromPath gives kUnknown.
 */
#include "tools/cutconv/formats/picture_format.h"

#include "tools/cutconv/files/file_paths.h"

namespace {

struct KnownFormat {
    PictureFormat format;
    const char* name;       // lower case, as --format takes it
    const char* extension;  // as written
    const char* title;
};

const KnownFormat kFormats[] = {
    {PictureFormat::kCut, "cut", ".cut", "CUT"},
    {PictureFormat::kPng, "png", ".png", "PNG"},
    {PictureFormat::kPbm, "pbm", ".pbm", "PBM"},
    {PictureFormat::kBmp, "bmp", ".bmp", "BMP"},
};

// Only `text` is folded, and only A to Z, whatever the locale; `lower` must already be in lower
// case.
bool SameLetters(const std::string& text, const char* lower) {
    size_t i = 0;
    for (; i < text.size() && lower[i] != '\0'; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    // Both must end together: against "png", neither "pn" nor "pngx" meets a differing letter in
    // the loop, and this line turns them down.
    return i == text.size() && lower[i] == '\0';
}

// The extensions of the pictures cutconv reads, besides those it writes.
const char* const kOtherReadExtensions[] = {"pgm", "ppm", "pnm", "pam"};

// Null for kUnknown, which has no entry; the callers put a fallback text in its place.
const KnownFormat* Find(PictureFormat format) {
    for (const KnownFormat& known : kFormats) {
        if (known.format == format) return &known;
    }
    return nullptr;
}

}  // namespace

PictureFormat FormatFromName(const std::string& name) {
    for (const KnownFormat& known : kFormats) {
        if (SameLetters(name, known.name)) return known.format;
    }
    return PictureFormat::kUnknown;
}

PictureFormat FormatFromPath(const std::string& path) {
    const std::string extension = ExtensionOf(path);
    return extension.empty() ? PictureFormat::kUnknown : FormatFromName(extension);
}

bool HasReadableExtension(const std::string& name) {
    const std::string extension = ExtensionOf(name);
    if (extension.empty()) return false;
    if (FormatFromName(extension) != PictureFormat::kUnknown) return true;
    for (const char* other : kOtherReadExtensions) {
        if (SameLetters(extension, other)) return true;
    }
    return false;
}

const char* FormatExtension(PictureFormat format) {
    const KnownFormat* known = Find(format);
    return known != nullptr ? known->extension : "";
}

const char* FormatName(PictureFormat format) {
    const KnownFormat* known = Find(format);
    return known != nullptr ? known->title : "no format";
}
