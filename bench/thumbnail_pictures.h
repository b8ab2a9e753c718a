// The thumbnail benchmarks' pictures, shared by the desktop loaders'
// benchmark programs: a scanned page (2048 x 2896, A4 at 248 dots an inch)
// and a small picture (640 x 400), each as line art and as a dithered
// photograph, drawn by the seeded generator and written by our encoder.
#ifndef BENCH_THUMBNAIL_PICTURES_H
#define BENCH_THUMBNAIL_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

struct ThumbnailPicture {
    std::string name;  // e.g. "page, line art"
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> cut;  // the CUT data; empty when the encoder refused (it never should)
};

std::vector<ThumbnailPicture> MakeThumbnailPictures();

// The size a thumbnailer asks for: the picture's shape within limit x limit.
void FitThumbnail(uint32_t width, uint32_t height, uint32_t limit, uint32_t* fitWidth, uint32_t* fitHeight);

#endif
