#include "tools/cutconv/conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cut/cut_encode.h"
#include "tools/cutconv/atomic_output.h"
#include "tools/cutconv/bmp_format.h"
#include "tools/cutconv/cut_reading.h"
#include "tools/cutconv/pbm_format.h"
#include "tools/cutconv/png_format.h"

namespace {

std::string LowerCaseExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

ConvertResult EncodeCut(const BitPicture& picture, std::vector<uint8_t>* bytes) {
    std::vector<uint8_t> encoded;
    const CutEncodeResult result =
        EncodeCutPicture(picture.width, picture.height, picture.rows.data(), PictureRowBytes(picture), &encoded);
    if (result.fault == CutEncodeFault::kTooWide) {
        return Fault(ConvertFault::kTooWide, CutEncodeFaultText(result, picture.width));
    }
    if (result.fault != CutEncodeFault::kNone) {
        return Fault(ConvertFault::kCannotEncode, CutEncodeFaultText(result, picture.width));
    }
    bytes->swap(encoded);
    return ConvertResult();
}

}  // namespace

PictureFormat FormatFromPath(const std::string& path) {
    const std::string extension = LowerCaseExtension(path);
    if (extension == ".cut") return PictureFormat::kCut;
    if (extension == ".png") return PictureFormat::kPng;
    if (extension == ".pbm") return PictureFormat::kPbm;
    if (extension == ".bmp") return PictureFormat::kBmp;
    return PictureFormat::kUnknown;
}

const char* FormatExtension(PictureFormat format) {
    switch (format) {
        case PictureFormat::kCut: return ".cut";
        case PictureFormat::kPng: return ".png";
        case PictureFormat::kPbm: return ".pbm";
        case PictureFormat::kBmp: return ".bmp";
        case PictureFormat::kUnknown: break;
    }
    return "";
}

ConvertResult ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return Fault(ConvertFault::kCannotRead, std::strerror(errno));
    std::vector<uint8_t> content;
    uint8_t chunk[1 << 16];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.insert(content.end(), chunk, chunk + count);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) return Fault(ConvertFault::kCannotRead, std::strerror(error));
    bytes->swap(content);
    return ConvertResult();
}

ConvertResult DecodeAnyPicture(const std::vector<uint8_t>& data, BitPicture* picture) {
    if (HasPngSignature(data.data(), data.size())) return DecodePng(data.data(), data.size(), picture);
    if (HasPbmSignature(data.data(), data.size())) return DecodePbm(data.data(), data.size(), picture);
    return ReadCutPicture(data.data(), data.size(), picture).result;
}

ConvertResult EncodePicture(const BitPicture& picture, PictureFormat format, std::vector<uint8_t>* bytes) {
    switch (format) {
        case PictureFormat::kCut: return EncodeCut(picture, bytes);
        case PictureFormat::kPng: return EncodePng(picture, bytes);
        case PictureFormat::kPbm: return EncodePbm(picture, bytes);
        case PictureFormat::kBmp: return EncodeBmp(picture, bytes);
        case PictureFormat::kUnknown: break;
    }
    return Fault(ConvertFault::kCannotWrite, "no picture format for this file name");
}

ConvertResult ConvertFile(const std::string& input, const std::string& output, bool replace) {
    // Checked first so that a refused output costs no decoding; checked again when writing.
    if (!replace && PathExists(output)) return OutputExistsFault(output);
    std::vector<uint8_t> data;
    ConvertResult result = ReadWholeFile(input, &data);
    if (!Succeeded(result)) return result;
    BitPicture picture;
    result = DecodeAnyPicture(data, &picture);
    if (!Succeeded(result)) return result;
    std::vector<uint8_t> encoded;
    result = EncodePicture(picture, FormatFromPath(output), &encoded);
    if (!Succeeded(result)) return result;
    return WriteFileAtomically(output, encoded, replace);
}
