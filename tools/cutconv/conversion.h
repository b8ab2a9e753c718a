// One file from one picture format to another: read, check, encode, write atomically.
#ifndef TOOLS_CUTCONV_CONVERSION_H
#define TOOLS_CUTCONV_CONVERSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cutconv/bit_picture.h"
#include "tools/cutconv/convert_fault.h"

enum class PictureFormat { kUnknown, kCut, kPng, kPbm, kBmp };

// By the file name's extension, in any letter case: .cut, .png, .pbm, .bmp.
PictureFormat FormatFromPath(const std::string& path);

// The extension written for a format, e.g. ".png".
const char* FormatExtension(PictureFormat format);

// The whole file; kCannotRead when it cannot be opened or read.
ConvertResult ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

// The picture in any input format: PNG and PBM are known by their first bytes,
// everything else is read as CUT (and says why when it is not).
ConvertResult DecodeAnyPicture(const std::vector<uint8_t>& data, BitPicture* picture);

// The picture in `format` (not kUnknown).
ConvertResult EncodePicture(const BitPicture& picture, PictureFormat format, std::vector<uint8_t>* bytes);

// Converts `input` to `output`, whose extension names the format. An existing
// output is replaced only when `replace` is set; on failure no output is left.
ConvertResult ConvertFile(const std::string& input, const std::string& output, bool replace);

#endif
