/*
 * Keeps each page of the one-bit LCD as a 32-bit bitmap and reduces it to lit or dark only when it
 * is read. Pages draw through the surface's graphics object; lit and exportTo then lock the same
 * bitmap and put its pixels through monoLit, so both agree on what lights. The page base adds a
 * menu selection whose moves feed the surface's change count.
 */
#include "MonoPage.h"

#include "Canvas.h"
#include "Raster.h"

#include <cstring>

namespace Tiravo {

void applyMonoRenderingSettings(Gdiplus::Graphics& graphics) {
    // The shared settings go first, so that the two set below have the last word.
    applyRenderingSettings(graphics);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
    // Whole pixels only: grey text edges would fall on either side of the
    // threshold and make the letters ragged.
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintSingleBitPerPixelGridFit);
}

MonoSurface::MonoSurface()
    : surface(std::make_unique<Gdiplus::Bitmap>(MonoWidth, MonoHeight, PixelFormat32bppPARGB)),
      painter(std::make_unique<Gdiplus::Graphics>(surface.get())) {
    applyMonoRenderingSettings(*painter);
    clear();
}

MonoSurface::~MonoSurface() = default;

// Opaque black rather than transparent: drawing with soft alpha then blends against black, and
// monoLit, which ignores alpha, reads the blended brightness.
void MonoSurface::clear() { painter->Clear(Gdiplus::Color(255, 0, 0, 0)); }

void MonoSurface::copyFrom(const MonoSurface& other) {
    LockedBits from(other.surface.get(), Gdiplus::ImageLockModeRead);
    LockedBits to(surface.get(), Gdiplus::ImageLockModeWrite);
    // If either lock fails, this surface keeps its old picture whole.
    if (!from.ok() || !to.ok()) return;
    for (int y = 0; y < MonoHeight; ++y) std::memcpy(to.row(y), from.row(y), MonoWidth * sizeof(uint32_t));
}

bool MonoSurface::lit(int x, int y) const {
    LockedBits bits(surface.get(), Gdiplus::ImageLockModeRead);
    return bits.ok() && monoLit(bits.row(y)[x]);
}

bool MonoSurface::exportTo(BYTE* out) const {
    LockedBits bits(surface.get(), Gdiplus::ImageLockModeRead);
    if (!bits.ok()) {
        std::memset(out, 0, MonoPixelBytes);
        return false;
    }
    for (int y = 0; y < MonoHeight; ++y) {
        const uint32_t* row = bits.row(y);
        // The output has no padding between rows, unlike a bitmap's stride: row 2 starts at byte
        // 320.
        BYTE* target = out + static_cast<size_t>(y) * MonoWidth;
        // Brightness decides, not colour: pure green weighs 149 and lights, pure red weighs 76 and
        // stays dark.
        for (int x = 0; x < MonoWidth; ++x) target[x] = monoLit(row[x]) ? 255 : 0;
    }
    return true;
}

MonoPage::MonoPage(std::wstring name, App* app) : name(std::move(name)), app(app) {}

MonoPage::~MonoPage() = default;

void MonoPage::select(int index) {
    // Selecting the same item again leaves the change count alone, so a page that counts changes
    // is not sent anew.
    if (index == selected) return;
    selected = index;
    surfaceChanged();
}

MonoLabels MonoPage::buttonLabels() const {
    if (isMenu()) return {L"Up", L"Down", L"OK", L"Back"};
    return {L"<", L">", L"OK", L"Menu"};
}

}  // namespace Tiravo
