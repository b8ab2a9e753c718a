// The built plug-in, loaded with LoadLibrary the way hosts load it, and its
// exports as typed function pointers. The types come from the plug-in's own
// declarations, so the tests call exactly what hosts are told to call.
#ifndef TESTS_WINDOWS_PLUGIN_UNDER_TEST_H
#define TESTS_WINDOWS_PLUGIN_UNDER_TEST_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/spi_interface.h"

using IsSupportedFunction = decltype(&IsSupported);
using GetPictureFunction = decltype(&GetPicture);
using GetPictureInfoFunction = decltype(&GetPictureInfo);
using GetPluginInfoFunction = decltype(&GetPluginInfo);
using GetPreviewFunction = decltype(&GetPreview);
using IsSupportedWFunction = decltype(&IsSupportedW);
using GetPictureWFunction = decltype(&GetPictureW);
using GetPictureInfoWFunction = decltype(&GetPictureInfoW);
using GetPluginInfoWFunction = decltype(&GetPluginInfoW);
using GetPreviewWFunction = decltype(&GetPreviewW);

struct PluginUnderTest {
    HMODULE module;
    IsSupportedFunction isSupported;
    GetPictureFunction getPicture;
    GetPictureInfoFunction getPictureInfo;
    GetPluginInfoFunction getPluginInfo;
    GetPreviewFunction getPreview;
    // The wide-name twins: UTF-16 file names, the same answers.
    IsSupportedWFunction isSupportedW;
    GetPictureWFunction getPictureW;
    GetPictureInfoWFunction getPictureInfoW;
    GetPluginInfoWFunction getPluginInfoW;
    GetPreviewWFunction getPreviewW;
};

// The plug-in's path as Windows spells it (Z: is the root of the Unix tree).
std::string PluginPath();

// Loads the plug-in and looks up its exports; false, with `error` saying why,
// when it cannot be loaded or an export is missing.
bool LoadPluginUnderTest(std::string* error);

// The loaded plug-in (LoadPluginUnderTest has succeeded before any test runs).
const PluginUnderTest& Plugin();

// One GetPicture call with both result blocks copied out and freed with LocalFree.
struct DecodedPicture {
    int result;
    std::vector<uint8_t> info;  // the info block's 48 bytes
    std::vector<uint8_t> bits;  // the bits block, biSizeImage bytes
};

DecodedPicture DecodePicture(LPCSTR buffer, LONG_PTR length, unsigned flags);
DecodedPicture DecodeFromMemory(const std::vector<uint8_t>& data);
DecodedPicture DecodeFromFile(const std::string& path, LONG_PTR offset);

#endif
