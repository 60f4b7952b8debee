#pragma once
// Drawing in plain pixel memory with the arithmetic GDI+ applies, so a page
// can redraw what changed without a GDI+ call per element. Pictures hold
// premultiplied 0xAARRGGBB words like a PARGB surface; every blend below
// assumes an opaque pixel underneath, which a page's picture is over an
// opaque background (a page without one draws by GDI+ instead).

#include <cstdint>
#include <memory>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

namespace Tiravo {

// A bitmap's pixels locked as 32-bit PARGB for the owner's life: the whole
// bitmap, or an area of it. A null bitmap or a failed lock leaves ok() false.
class LockedBits {
public:
    LockedBits(Gdiplus::Bitmap* bitmap, UINT mode);
    LockedBits(Gdiplus::Bitmap* bitmap, UINT mode, const Gdiplus::Rect& area);
    ~LockedBits();
    LockedBits(const LockedBits&) = delete;
    LockedBits& operator=(const LockedBits&) = delete;

    bool ok() const { return status == Gdiplus::Ok; }
    uint32_t* row(int y) const {
        return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
    }

    Gdiplus::BitmapData data{};
    Gdiplus::Status status = Gdiplus::InvalidParameter;

private:
    Gdiplus::Bitmap* bitmap;
};

struct Picture {
    Picture();
    uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
    const uint32_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
    bool operator==(const Picture&) const = default;

    int width, height;
    std::vector<uint32_t> pixels;
};

// The alpha one single-colour GDI+ call gave each pixel it touched.
struct Coverage {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> alpha;
};

// A colour of the given alpha over an opaque pixel, rounded as GDI+ does.
inline uint32_t blendOver(uint32_t below, uint32_t rgb, uint32_t alpha) {
    if (alpha == 0) return below;
    if (alpha == 255) return 0xFF000000u | rgb;
    const uint32_t keep = 255 - alpha;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t b = (below >> shift) & 0xFF, f = (rgb >> shift) & 0xFF;
        out |= ((b * keep + f * alpha) / 255) << shift;
    }
    return out;
}

// A solid ARGB fill of whole pixels, clipped to the picture; nothing for an
// empty rectangle.
void fillRect(Picture& picture, int x, int y, int width, int height, uint32_t argb);
// Blends rgb over the picture by the coverage, moved by (dx, dy).
void blend(Picture& picture, const Coverage& coverage, uint32_t rgb, int dx = 0, int dy = 0);

// Between a 320 x 240 PARGB bitmap and a picture; false when the bitmap
// cannot be locked.
bool readPicture(Gdiplus::Bitmap* bitmap, Picture& picture);
bool writePicture(Gdiplus::Bitmap* bitmap, const Picture& picture);

// A GDI+ surface of its own on which single calls are made to learn what
// they cover, or made over a given picture where GDI+'s own colours count.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    template <typename Draw>
    Coverage record(Draw draw) {
        clear();
        draw(*graphics);
        return coverage();
    }
    template <typename Draw>
    void drawOver(Picture& picture, Draw draw) {
        dirtyAll();
        writePicture(surface.get(), picture);
        draw(*graphics);
        readPicture(surface.get(), picture);
    }

private:
    void clear();
    Coverage coverage();

    std::unique_ptr<Gdiplus::Bitmap> surface;
    std::unique_ptr<Gdiplus::Graphics> graphics;  // after the surface it draws on
    // The rows the surface may have pixels of some alpha in (all of them
    // after a drawing over a picture).
    void dirtyAll();
    int dirtyTop = 0, dirtyBottom = 0;
};

}  // namespace Tiravo
