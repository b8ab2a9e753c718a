#include "formats/tone_mapping.h"

#include <cstdio>
#include <string>

namespace {

// The 8 x 8 Bayer matrix: ranks 0 to 63, each threshold once in every 8 x 8 block.
const uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Rank r's threshold in luminance x 1000: evenly spaced strictly inside 0 to
// 255, so pure black stays black and pure white stays white.
uint32_t DitherThreshold(uint32_t x, uint32_t y) {
    return (2u * kBayer[y % 8][x % 8] + 1u) * 255000u / 128u;
}

std::string ColourText(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", colour);
    return text;
}

inline void PutBit(uint8_t* row, uint32_t x, bool set) {
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (x % 8));
    row[x / 8] = static_cast<uint8_t>(set ? row[x / 8] | mask : row[x / 8] & ~mask);
}

}  // namespace

ToneMapper::ToneMapper(const ToneOptions& options, BitPicture* picture) : options_(options), picture_(picture) {}

bool ToneMapper::TakeRgb(const uint8_t* rgb, uint32_t count, uint32_t y, uint32_t firstX, uint32_t xStep) {
    uint8_t* row = picture_->Row(y);
    uint32_t x = firstX;
    for (uint32_t i = 0; i < count; ++i, x += xStep, rgb += 3) {
        switch (options_.rule) {
            case ToneRule::kThreshold:
                PutBit(row, x, Luminance1000(rgb[0], rgb[1], rgb[2]) >= options_.threshold * 1000);
                break;
            case ToneRule::kDither:
                PutBit(row, x, Luminance1000(rgb[0], rgb[1], rgb[2]) >= DitherThreshold(x, y));
                break;
            case ToneRule::kTwoColours: {
                const uint32_t colour = static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
                if (colourCount_ == 0) colours_[colourCount_++] = colour;
                if (colour == colours_[0]) {
                    PutBit(row, x, true);
                    break;
                }
                if (colourCount_ == 1) colours_[colourCount_++] = colour;
                if (colour != colours_[1]) {
                    foundThird_ = true;
                    thirdX_ = x;
                    thirdY_ = y;
                    return false;
                }
                PutBit(row, x, false);
                break;
            }
        }
    }
    return true;
}

ConvertResult ToneMapper::Finish() {
    if (foundThird_) {
        return Fault(ConvertFault::kTooManyColours,
                     "a third colour at x " + std::to_string(thirdX_) + ", y " + std::to_string(thirdY_) + " besides " +
                         ColourText(colours_[0]) + " and " +
                         ColourText(colours_[1]) +
                         "; a CUT picture is black and white (--threshold N or --dither make it so)");
    }
    if (options_.rule == ToneRule::kTwoColours && colourCount_ > 0) {
        const bool firstIsWhite =
            colourCount_ == 1 ? LoneColourIsWhite(colours_[0]) : FirstOfTwoIsWhite(colours_[0], colours_[1]);
        if (!firstIsWhite) {
            for (uint32_t r = 0; r < picture_->height(); ++r)
                InvertRow(picture_->Row(r), picture_->width(), picture_->Row(r));
        }
    }
    ClearPadBits(picture_);
    return ConvertResult();
}
