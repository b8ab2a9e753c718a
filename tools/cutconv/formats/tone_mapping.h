// Turning the pixels of a grey or colour picture into black and white bits.
//
// Every reader of another format hands its pixels over as 8-bit RGB, already
// composited over white (a fully transparent pixel is white). Three rules:
//   two colours (the default): a picture of at most two colours maps exactly,
//     the darker to black, the brighter to white; a single colour is white
//     when its luminance is at least 128 (mid grey 128 is white, 127 black);
//     a third colour is refused, with where it is;
//   threshold N: luminance below N is black, N and above white;
//   dither: ordered dithering with an 8 x 8 Bayer matrix. It depends on the
//     pixel's position alone, so rows may come in any order (interlaced
//     PNGs) and nothing but the picture is held.
// Luminance is 0.299 R + 0.587 G + 0.114 B, 0 to 255.
#ifndef TOOLS_CUTCONV_FORMATS_TONE_MAPPING_H
#define TOOLS_CUTCONV_FORMATS_TONE_MAPPING_H

#include <cstdint>

#include "formats/bit_picture.h"
#include "convert_fault.h"

enum class ToneRule { kTwoColours, kThreshold, kDither };

struct ToneOptions {
    ToneRule rule = ToneRule::kTwoColours;
    uint32_t threshold = 128;  // kThreshold: 0 to 255
};

// Luminance times 1000, 0 to 255000: exact in integers.
inline uint32_t Luminance1000(uint32_t red, uint32_t green, uint32_t blue) {
    return 299 * red + 587 * green + 114 * blue;
}

// The same of a colour 0xRRGGBB.
inline uint32_t ColourLuminance1000(uint32_t colour) {
    return Luminance1000(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
}

// The two-colour rule, for every reader that knows a picture's colours: of
// two different colours the brighter is white (at equal luminance the larger
// RGB number); a picture of one colour is white from luminance 128 up.
inline bool FirstOfTwoIsWhite(uint32_t first, uint32_t second) {
    const uint32_t firstLuminance = ColourLuminance1000(first), secondLuminance = ColourLuminance1000(second);
    return firstLuminance != secondLuminance ? firstLuminance > secondLuminance : first > second;
}
inline bool LoneColourIsWhite(uint32_t colour) { return ColourLuminance1000(colour) >= 128 * 1000; }

class ToneMapper {
public:
    // Writes into `picture`, which has been Reset to the picture's size.
    ToneMapper(const ToneOptions& options, BitPicture* picture);

    // `count` RGB pixels of row y, pixel i at x = firstX + i * xStep (an
    // interlace pass's row has a step above 1). False when the two-colour
    // rule has met a third colour: reading can stop.
    bool TakeRgb(const uint8_t* rgb, uint32_t count, uint32_t y, uint32_t firstX, uint32_t xStep);

    // After every pixel: kTooManyColours at a third colour; otherwise maps the
    // two colours to black and white and clears the bits beyond the width.
    ConvertResult Finish();

private:
    ToneOptions options_;
    BitPicture* picture_;
    uint32_t colours_[2] = {0, 0};  // two-colour rule: a set bit is colours_[0]
    int colourCount_ = 0;
    bool foundThird_ = false;
    uint32_t thirdX_ = 0, thirdY_ = 0;
};

#endif
