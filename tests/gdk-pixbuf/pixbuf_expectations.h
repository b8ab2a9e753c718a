// What a load of CUT data must give, worked out without the loader: the
// pixels from libcutload's own decode, a plain area average for other sizes,
// and the error libcutload names for data it refuses.
#ifndef TESTS_GDK_PIXBUF_PIXBUF_EXPECTATIONS_H
#define TESTS_GDK_PIXBUF_PIXBUF_EXPECTATIONS_H

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// RGB pixels, 3 bytes each, rows packed without padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The picture at full size through cutload_decode: white 255, black 0.
// The test fails when the library does not decode the data.
RgbImage DecodedByLibrary(const std::vector<uint8_t>& data);

// The picture averaged to width x height: each output pixel 255 times the
// white share of the source area it covers, summed exactly over the source
// pixels it overlaps and rounded to the nearest level, a half up.
RgbImage AveragedByReference(const std::vector<uint8_t>& data, int width, int height);

// The pixbuf's pixels, for comparison (RGB without alpha expected).
RgbImage PixelsOf(const GdkPixbuf* pixbuf);

// Empty when the images have the same size and pixels, else where they first differ.
std::string Difference(const RgbImage& expected, const RgbImage& actual);

// The error a loader must give for data libcutload refuses: GdkPixbufError
// code and message.
struct ExpectedError {
    int code;
    std::string message;
};
ExpectedError ErrorFor(const std::vector<uint8_t>& data);

// CUT data with a name for the test's output.
struct NamedData {
    std::string name;
    std::vector<uint8_t> data;
};

// Damaged, truncated and refused data.
std::vector<NamedData> BadCutData();

// Random pictures of awkward sizes (widths around byte edges, one row, the
// widest), encoded by the project's encoder.
std::vector<NamedData> GoodCutData(std::mt19937& random);

// The committed sample pictures.
std::vector<NamedData> SampleCutData();

// The samples, then GoodCutData's pictures.
std::vector<NamedData> SamplesAndRandomPictures(std::mt19937& random);

#endif
