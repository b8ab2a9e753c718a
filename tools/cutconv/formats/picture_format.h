// The picture formats cutconv writes, by name and by file name.
#ifndef TOOLS_CUTCONV_FORMATS_PICTURE_FORMAT_H
#define TOOLS_CUTCONV_FORMATS_PICTURE_FORMAT_H

#include <string>

enum class PictureFormat { kUnknown, kCut, kPng, kPbm, kBmp };

// By name, in any letter case: "png", "pbm", "bmp" or "cut"; kUnknown for anything else.
PictureFormat FormatFromName(const std::string& name);

// By the file name's extension, in any letter case: .cut, .png, .pbm, .bmp.
PictureFormat FormatFromPath(const std::string& path);

// The extension written for a format, e.g. ".png".
const char* FormatExtension(PictureFormat format);

// True when the name's extension (any letter case) is that of a format
// cutconv reads: .cut, .png, .bmp, .pbm, .pgm, .ppm, .pnm or .pam.
bool HasReadableExtension(const std::string& name);

// "PNG", "PBM", "BMP", "CUT".
const char* FormatName(PictureFormat format);

#endif
