/*
 * Decides black or white for each pixel, along two paths that share the colour rules. ToneMapper
 * takes rows of RGB and writes bits at once; under the two-colour rule these are provisional, a
 * set bit meaning the first colour met, until Finish knows both colours and inverts the picture if
 * the first is the dark one. Finish must therefore follow the last row. MapTwoEntryRows instead
 * starts from rows already packed, finds which bit values occur, then keeps, inverts or fills
 * them.
 */
#include "tools/cutconv/formats/tone_mapping.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The 8 x 8 Bayer matrix: ranks 0 to 63, each threshold once in every 8 x 8 block.
const uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Rank r's threshold in luminance x 1000 of 16-bit samples: evenly spaced
// strictly inside 0 to 255 (then scaled by 257), so pure black stays black
// and pure white stays white.
uint32_t DitherThreshold(uint32_t x, uint32_t y) {
    // Rank 0 gives 1992 x 257 = 511944 and rank 63 gives 253007 x 257 = 65022799, below white's
    // 65535000. Dividing before the last multiplication keeps the product within 32 bits.
    return (2u * kBayer[y % 8][x % 8] + 1u) * 255000u / 128u * 257u;
}

// True when the colour's samples are all 8-bit ones (v x 257).
bool HasEightBitSamples(Colour48 colour) {
    return (colour >> 32) % 257 == 0 && ((colour >> 16) & 0xFFFF) % 257 == 0 && (colour & 0xFFFF) % 257 == 0;
}

// "#RRGGBB", or with `deep` "#RRRRGGGGBBBB".
std::string ColourText(Colour48 colour, bool deep) {
    const uint32_t red = static_cast<uint32_t>(colour >> 32), green = static_cast<uint32_t>((colour >> 16) & 0xFFFF),
                   blue = static_cast<uint32_t>(colour & 0xFFFF);
    char text[24];
    if (!deep) {
        std::snprintf(text, sizeof text, "#%02X%02X%02X", red / 257, green / 257, blue / 257);
    } else {
        std::snprintf(text, sizeof text, "#%04X%04X%04X", red, green, blue);
    }
    return text;
}

inline void PutBit(uint8_t* row, uint32_t x, bool set) {
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (x % 8));
    // Writes the bit either way, so what the row held before does not matter.
    row[x / 8] = static_cast<uint8_t>(set ? row[x / 8] | mask : row[x / 8] & ~mask);
}

}  // namespace

ToneMapper::ToneMapper(const ToneOptions& options, BitPicture* picture) : options_(options), picture_(picture) {}

template <typename Sample, uint32_t kScale>
bool ToneMapper::Take(const Sample* rgb, uint32_t count, uint32_t y, uint32_t firstX, uint32_t xStep) {
    uint8_t* row = picture_->Row(y);
    uint32_t x = firstX;
    for (uint32_t i = 0; i < count; ++i, x += xStep, rgb += 3) {
        // Both sample sizes meet on the 16-bit scale here: an 8-bit 128 becomes 32896, so one set
        // of thresholds serves both.
        const Colour48 colour = ColourOf16(rgb[0] * kScale, rgb[1] * kScale, rgb[2] * kScale);
        switch (options_.rule) {
            case ToneRule::kThreshold: PutBit(row, x, WhiteAtThreshold(colour, options_.threshold)); break;
            case ToneRule::kDither: PutBit(row, x, Luminance1000(colour) >= DitherThreshold(x, y)); break;
            case ToneRule::kTwoColours: {
                if (colourCount_ == 0) colours_[colourCount_++] = colour;
                if (colour == colours_[0]) {
                    PutBit(row, x, true);
                    break;
                }
                // A second colour is stored first and then passes the comparison below; only a
                // colour that differs from both stored ones stops the row, leaving its remaining
                // pixels unwritten.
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

bool ToneMapper::TakeRgb(const uint8_t* rgb, uint32_t count, uint32_t y, uint32_t firstX, uint32_t xStep) {
    return Take<uint8_t, 257>(rgb, count, y, firstX, xStep);
}

bool ToneMapper::TakeRgb16(const uint16_t* rgb, uint32_t count, uint32_t y, uint32_t firstX, uint32_t xStep) {
    return Take<uint16_t, 1>(rgb, count, y, firstX, xStep);
}

ConvertResult ToneMapper::Finish() {
    if (foundThird_) {
        // One colour with true 16-bit samples puts both in the long form: 0x8080 and 0x8081 would
        // both print as 80 in the short one.
        const bool deep = !HasEightBitSamples(colours_[0]) || !HasEightBitSamples(colours_[1]);
        return Fault(ConvertFault::kTooManyColours,
                     "a third colour at x " + std::to_string(thirdX_) + ", y " + std::to_string(thirdY_) + " besides " +
                         ColourText(colours_[0], deep) + " and " + ColourText(colours_[1], deep) +
                         "; a CUT picture is black and white (--threshold N or --dither make it so)");
    }
    if (options_.rule == ToneRule::kTwoColours && colourCount_ > 0) {
        // With one colour every pixel's bit is set, so a lone grey of 127 is inverted to all black
        // and one of 128 stays white.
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

void MapTwoEntryRows(const Colour48 entries[2], const ToneOptions& tone, BitPicture* picture) {
    const uint32_t width = picture->width();
    // Needs a picture at least one pixel wide, or this would wrap around.
    const size_t last = picture->rowBytes() - 1;
    const uint8_t mask = LastByteMask(width);
    uint8_t anySet = 0, allSet = 0xFF;
    for (uint32_t y = 0; y < picture->height(); ++y) {
        const uint8_t* row = picture->Row(y);
        for (size_t i = 0; i < last; ++i) {
            anySet |= row[i];
            allSet &= row[i];
        }
        anySet |= row[last] & mask;
        // Bits beyond the width count as ones here and as zeros in anySet, so stray padding cannot
        // pass for a colour in use.
        allSet &= row[last] | static_cast<uint8_t>(~mask);
    }
    const bool hasZero = allSet != 0xFF;
    const bool hasOne = anySet != 0;
    const Colour48 zero = entries[0], one = entries[1];
    bool zeroWhite, oneWhite;
    if (tone.rule == ToneRule::kThreshold) {
        zeroWhite = WhiteAtThreshold(zero, tone.threshold);
        oneWhite = WhiteAtThreshold(one, tone.threshold);
    } else if (hasZero && hasOne && zero != one) {
        oneWhite = FirstOfTwoIsWhite(one, zero);
        zeroWhite = !oneWhite;
    } else {
        // Only one colour is really present, whatever the unused entry says, so both values get
        // the same answer and the rows are filled.
        zeroWhite = oneWhite = LoneColourIsWhite(hasOne ? one : zero);
    }
    for (uint32_t y = 0; y < picture->height(); ++y) {
        uint8_t* row = picture->Row(y);
        // When only bit 1 is white the rows already hold the result, and neither branch touches
        // them.
        if (zeroWhite == oneWhite) {
            std::memset(row, zeroWhite ? 0xFF : 0x00, picture->rowBytes());
        } else if (zeroWhite) {
            InvertRow(row, width, row);
        }
    }
    // Comes last because filling with 0xFF also sets the bits beyond the width.
    ClearPadBits(picture);
}
