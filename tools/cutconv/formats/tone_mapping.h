// Turning the pixels of a grey or colour picture into black and white bits.
//
// Every reader of another format hands its pixels over as RGB, already
// composited over white (a fully transparent pixel is white), in 8-bit or
// 16-bit samples; an 8-bit sample v stands for the 16-bit v x 257, so that
// both mean the same and 16-bit pictures keep every level. Three rules:
//   two colours (the default): a picture of at most two colours maps exactly,
//     the darker to black, the brighter to white; a single colour is white
//     when its luminance is at least 128 (mid grey 128 is white, 127 black);
//     a third colour is refused, with where it is;
//   threshold N: luminance below N is black, N and above white;
//   dither: ordered dithering with an 8 x 8 Bayer matrix. It depends on the
//     pixel's position alone, so rows may come in any order (interlaced
//     PNGs, bottom-up BMPs) and nothing but the picture is held.
// Luminance is 0.299 R + 0.587 G + 0.114 B, 0 to 255 (for 16-bit samples,
// the same share of 65535).
#ifndef TOOLS_CUTCONV_FORMATS_TONE_MAPPING_H
#define TOOLS_CUTCONV_FORMATS_TONE_MAPPING_H

#include <cstdint>

#include "tools/cutconv/convert_fault.h"
#include "tools/cutconv/formats/bit_picture.h"

enum class ToneRule { kTwoColours, kThreshold, kDither };

struct ToneOptions {
    ToneRule rule = ToneRule::kTwoColours;
    uint32_t threshold = 128;  // kThreshold: 0 to 255
};

// A colour of 16-bit samples, 0xRRRRGGGGBBBB.
using Colour48 = uint64_t;

inline Colour48 ColourOf16(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<Colour48>(red) << 32 | static_cast<Colour48>(green) << 16 | blue;
}
// The same of an 8-bit colour 0xRRGGBB.
inline Colour48 ColourOf8(uint32_t rgb) {
    return ColourOf16((rgb >> 16) * 257u, ((rgb >> 8) & 0xFF) * 257u, (rgb & 0xFF) * 257u);
}

// Luminance times 1000 of 16-bit samples, 0 to 65,535,000: exact in integers.
inline uint32_t Luminance1000(Colour48 colour) {
    return 299 * static_cast<uint32_t>(colour >> 32) + 587 * static_cast<uint32_t>((colour >> 16) & 0xFFFF) +
           114 * static_cast<uint32_t>(colour & 0xFFFF);
}

// Whether the colour is white under threshold N (0 to 255): its luminance is at least N.
inline bool WhiteAtThreshold(Colour48 colour, uint32_t threshold) {
    return Luminance1000(colour) >= threshold * 257u * 1000u;
}

// The two-colour rule, for every reader that knows a picture's colours: of
// two different colours the brighter is white (at equal luminance the larger
// RGB number); a picture of one colour is white from luminance 128 up.
inline bool FirstOfTwoIsWhite(Colour48 first, Colour48 second) {
    const uint32_t firstLuminance = Luminance1000(first), secondLuminance = Luminance1000(second);
    return firstLuminance != secondLuminance ? firstLuminance > secondLuminance : first > second;
}
inline bool LoneColourIsWhite(Colour48 colour) { return WhiteAtThreshold(colour, 128); }

class ToneMapper {
public:
    // Writes into `picture`, which has been Reset to the picture's size.
    ToneMapper(const ToneOptions& options, BitPicture* picture);

    // `count` RGB pixels of row y, pixel i at x = firstX + i * xStep (an
    // interlace pass's row has a step above 1), of 8-bit or of 16-bit
    // samples. False when the two-colour rule has met a third colour:
    // reading can stop.
    bool TakeRgb(const uint8_t* rgb, uint32_t count, uint32_t y, uint32_t firstX, uint32_t xStep);
    bool TakeRgb16(const uint16_t* rgb, uint32_t count, uint32_t y, uint32_t firstX, uint32_t xStep);

    // After every pixel: kTooManyColours at a third colour; otherwise maps the
    // two colours to black and white and clears the bits beyond the width.
    ConvertResult Finish();

private:
    template <typename Sample, uint32_t kScale>
    bool Take(const Sample* rgb, uint32_t count, uint32_t y, uint32_t firstX, uint32_t xStep);

    ToneOptions options_;
    BitPicture* picture_;
    Colour48 colours_[2] = {0, 0};  // two-colour rule: a set bit is colours_[0]
    int colourCount_ = 0;
    bool foundThird_ = false;
    uint32_t thirdX_ = 0, thirdY_ = 0;
};

// Rows of a picture with two colours at most, packed as they were read (a
// 1-bit PNG or BMP): bit 0 stands for entries[0], bit 1 for entries[1]. Maps
// the two to black and white once, by the tone rule (threshold or two
// colours; not dither), keeping, inverting or filling the rows, and clears
// the bits beyond the width.
void MapTwoEntryRows(const Colour48 entries[2], const ToneOptions& tone, BitPicture* picture);

// One 8-bit sample of opacity `alpha` over white, rounded to nearest.
inline uint32_t SampleOverWhite(uint32_t value, uint32_t alpha) {
    return (value * alpha + 255 * (255 - alpha) + 127) / 255;
}
// The same of 16-bit samples.
inline uint32_t SampleOverWhite16(uint32_t value, uint32_t alpha) {
    return static_cast<uint32_t>((uint64_t{value} * alpha + 65535ull * (65535 - alpha) + 32767) / 65535);
}

#endif
