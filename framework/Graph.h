#pragma once

#include <cstdint>

#include <windows.h>
#include <gdiplus.h>

namespace Tiravo {

enum BlendMode : int32_t {
    Multiply = 0,
    Add = 1,
    Subtract = 2,
};

// Combines the 320 x 240 source into the destination per colour channel;
// the result is opaque. Any other mode blackens the destination.
void blendImages(Gdiplus::Bitmap* destination, Gdiplus::Bitmap* source, int32_t mode);

// One channel of a blend as the byte it produces: the channel fractions
// combined in double precision, clamped, scaled back and truncated.
uint8_t blendChannel(uint8_t destination, uint8_t source, int32_t mode);

}  // namespace Tiravo
