#include "Raster.h"

#include "Canvas.h"

#include <algorithm>
#include <cstring>

namespace Tiravo {

LockedBits::LockedBits(Gdiplus::Bitmap* bitmap, UINT mode)
    : LockedBits(bitmap, mode,
                 bitmap ? Gdiplus::Rect(0, 0, static_cast<INT>(bitmap->GetWidth()), static_cast<INT>(bitmap->GetHeight()))
                        : Gdiplus::Rect()) {}

LockedBits::LockedBits(Gdiplus::Bitmap* bitmap, UINT mode, const Gdiplus::Rect& area) : bitmap(bitmap) {
    if (bitmap) status = bitmap->LockBits(&area, mode, PixelFormat32bppPARGB, &data);
}

LockedBits::~LockedBits() {
    if (ok()) bitmap->UnlockBits(&data);
}

Picture::Picture() : width(LcdWidth), height(LcdHeight), pixels(static_cast<size_t>(LcdWidth) * LcdHeight) {}

void fillRect(Picture& picture, int x, int y, int width, int height, uint32_t argb) {
    if (width <= 0 || height <= 0) return;
    int left = std::max(x, 0), top = std::max(y, 0);
    int right = std::min(x + width, picture.width), bottom = std::min(y + height, picture.height);
    const uint32_t rgb = argb & 0xFFFFFF, alpha = argb >> 24;
    for (int r = top; r < bottom; ++r) {
        uint32_t* row = picture.row(r);
        for (int c = left; c < right; ++c) row[c] = blendOver(row[c], rgb, alpha);
    }
}

void blend(Picture& picture, const Coverage& coverage, uint32_t rgb, int dx, int dy) {
    for (int r = 0; r < coverage.height; ++r) {
        int y = coverage.top + dy + r;
        if (y < 0 || y >= picture.height) continue;
        uint32_t* row = picture.row(y);
        const uint8_t* alpha = coverage.alpha.data() + static_cast<size_t>(r) * coverage.width;
        for (int c = 0; c < coverage.width; ++c) {
            int x = coverage.left + dx + c;
            if (alpha[c] && x >= 0 && x < picture.width) row[x] = blendOver(row[x], rgb, alpha[c]);
        }
    }
}

namespace {

template <typename Copy>
bool withBits(Gdiplus::Bitmap* bitmap, UINT mode, Copy copy) {
    LockedBits bits(bitmap, mode, Gdiplus::Rect(0, 0, LcdWidth, LcdHeight));
    if (!bits.ok()) return false;
    for (int y = 0; y < LcdHeight; ++y) copy(bits.row(y), y);
    return true;
}

}  // namespace

bool readPicture(Gdiplus::Bitmap* bitmap, Picture& picture) {
    return withBits(bitmap, Gdiplus::ImageLockModeRead, [&](uint32_t* row, int y) {
        std::memcpy(picture.row(y), row, LcdWidth * 4);
    });
}

bool writePicture(Gdiplus::Bitmap* bitmap, const Picture& picture) {
    return withBits(bitmap, Gdiplus::ImageLockModeWrite, [&](uint32_t* row, int y) {
        std::memcpy(row, picture.row(y), LcdWidth * 4);
    });
}

Recorder::Recorder()
    : surface(std::make_unique<Gdiplus::Bitmap>(LcdWidth, LcdHeight, PixelFormat32bppPARGB)),
      graphics(std::make_unique<Gdiplus::Graphics>(surface.get())) {
    applyRenderingSettings(*graphics);
    dirtyAll();
}

void Recorder::dirtyAll() {
    dirtyTop = 0;
    dirtyBottom = LcdHeight - 1;
}

// The graphics goes before the surface (reverse declaration order).
Recorder::~Recorder() = default;

void Recorder::clear() {
    // Only what the last call drew: the rest is clear already.
    if (dirtyBottom < dirtyTop) return;
    LockedBits bits(surface.get(), Gdiplus::ImageLockModeWrite,
                    Gdiplus::Rect(0, dirtyTop, LcdWidth, dirtyBottom - dirtyTop + 1));
    if (!bits.ok()) return;
    for (int y = 0; y <= dirtyBottom - dirtyTop; ++y) std::memset(bits.row(y), 0, LcdWidth * 4);
    dirtyTop = LcdHeight;
    dirtyBottom = -1;
}

Coverage Recorder::coverage() {
    Coverage c;
    // Read in place: the alpha of each pixel is all a coverage keeps.
    LockedBits bits(surface.get(), Gdiplus::ImageLockModeRead, Gdiplus::Rect(0, 0, LcdWidth, LcdHeight));
    // Not known what the call left: the next clear takes everything.
    dirtyAll();
    if (!bits.ok()) return c;
    int left = LcdWidth, top = LcdHeight, right = -1, bottom = -1;
    for (int y = 0; y < LcdHeight; ++y) {
        const uint32_t* row = bits.row(y);
        for (int x = 0; x < LcdWidth; ++x)
            if (row[x] >> 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    // Outside these rows every pixel's alpha is 0, which is all a later
    // coverage reads, whatever colour a pixel of alpha 0 keeps.
    dirtyTop = top;
    dirtyBottom = bottom;
    if (right < 0) return c;
    c.left = left;
    c.top = top;
    c.width = right - left + 1;
    c.height = bottom - top + 1;
    c.alpha.resize(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y) {
        const uint32_t* row = bits.row(top + y) + left;
        uint8_t* out = c.alpha.data() + static_cast<size_t>(y) * c.width;
        for (int x = 0; x < c.width; ++x) out[x] = static_cast<uint8_t>(row[x] >> 24);
    }
    return c;
}

}  // namespace Tiravo
