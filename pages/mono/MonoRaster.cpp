/*
 * Paints lit and dark pixels into a byte array and converts between that array and a GDI+ bitmap.
 * Drawing ends in set, fill or invert, which clip to the picture, so shapes and text may reach
 * outside it. Text is placed once by its alignment and then drawn glyph by glyph; the halo and box
 * variants build on the same call.
 */
#include "MonoRaster.h"

#include "MonoFont.h"
#include "MonoPage.h"
#include "Raster.h"

#include <algorithm>

static_assert(mono::width == Tiravo::MonoWidth && mono::height == Tiravo::MonoHeight);

namespace mono {

void Raster::set(int x, int y, bool on) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = on;
}

void Raster::fill(int x, int y, int w, int h, bool on) {
    const int left = std::max(x, 0), right = std::min(x + w, width);
    const int top = std::max(y, 0), bottom = std::min(y + h, height);
    for (int r = top; r < bottom; ++r)
        for (int c = left; c < right; ++c) pixels[static_cast<size_t>(r) * width + c] = on;
}

void Raster::invert(int x, int y, int w, int h) {
    const int left = std::max(x, 0), right = std::min(x + w, width);
    const int top = std::max(y, 0), bottom = std::min(y + h, height);
    // set and fill store 0 or 1, so flipping the low bit swaps dark and lit, and inverting the
    // same area twice restores it.
    for (int r = top; r < bottom; ++r)
        for (int c = left; c < right; ++c) pixels[static_cast<size_t>(r) * width + c] ^= 1;
}

void Raster::frame(int x, int y, int w, int h) {
    // Without this a width of 0 would still draw a column, since the sides are filled one pixel
    // wide whatever w is.
    if (w <= 0 || h <= 0) return;
    fill(x, y, w, 1);
    fill(x, y + h - 1, w, 1);
    fill(x, y, 1, h);
    fill(x + w - 1, y, 1, h);
}

int Raster::textLeft(int x, std::wstring_view text, Align align) {
    switch (align) {
    case Align::Left: return x;
    case Align::Centre: return x - textWidth(text) / 2;
    case Align::Right: return x - textWidth(text);
    }
    return x;
}

int Raster::text(int x, int y, std::wstring_view s, Align align, bool on) {
    const int left = textLeft(x, s, align);
    int pen = left;
    for (wchar_t c : s) {
        const Glyph& g = glyph(c);
        // Only the glyph's lit pixels are written; the rest keep what was drawn there before.
        for (int r = 0; r < glyphRows; ++r)
            for (int col = 0; col < g.width; ++col)
                if (g.lit(col, r)) set(pen + col, y + r, on);
        pen += g.width + glyphSpacing;
    }
    return left;
}

int Raster::haloText(int x, int y, std::wstring_view s, Align align) {
    const int left = textLeft(x, s, align);
    // Each lit pixel darkens its eight neighbours first.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) text(left + dx, y + dy, s, Align::Left, false);
    // The lit pass comes last because the shifted dark passes also fall on strokes of the text
    // itself.
    return text(left, y, s, Align::Left, true);
}

int Raster::invertedText(int x, int y, std::wstring_view s, Align align) {
    const int left = textLeft(x, s, align);
    // The box runs from y - 1 down to the last glyph row; at y = 0 its top row is clipped away.
    fill(left - 1, y - 1, textWidth(s) + 2, glyphRows + 1);
    return text(left, y, s, Align::Left, false);
}

void Raster::bar(int x, int y, int w, int h, int percent) {
    frame(x, y, w, h);
    fill(x + 1, y + 1, filled(percent, w - 2), h - 2);
}

bool Raster::writeTo(Gdiplus::Bitmap* bitmap) const {
    Tiravo::LockedBits bits(bitmap, Gdiplus::ImageLockModeWrite);
    if (!bits.ok()) return false;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = bits.row(y);
        const uint8_t* from = pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) row[x] = from[x] ? 0xFFFFFFFFu : 0xFF000000u;
    }
    return true;
}

bool Raster::readFrom(Gdiplus::Bitmap* bitmap) {
    Tiravo::LockedBits bits(bitmap, Gdiplus::ImageLockModeRead);
    // A failed lock leaves the old picture as it was.
    if (!bits.ok()) return false;
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = bits.row(y);
        uint8_t* to = pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) to[x] = Tiravo::monoLit(row[x]);
    }
    return true;
}

int filled(int percent, int pixels) {
    if (pixels <= 0) return 0;
    // Adding 50 rounds to the nearest pixel: of 16 pixels, 3% gives 98 / 100 = 0 and 4% gives 114
    // / 100 = 1.
    return (std::clamp(percent, 0, 100) * pixels + 50) / 100;
}

}  // namespace mono
