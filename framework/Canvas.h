#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <windows.h>
#include <gdiplus.h>

namespace Tiravo {

constexpr int LcdWidth = 320;
constexpr int LcdHeight = 240;
constexpr size_t LcdPixelBytes = LcdWidth * LcdHeight * 4;

// Gives a graphics object the framework's pixel-exact, unsmoothed settings.
void applyRenderingSettings(Gdiplus::Graphics& graphics);

// The composed 320 x 240 picture. Owns GDI+ for the process and the cache of
// images loaded from the program's resources.
class Canvas {
public:
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Builds the frame from the active page's surface and, during a
    // transition, the surface of the page being left.
    void compose(Gdiplus::Bitmap* current, Gdiplus::Bitmap* previous, float progress, int32_t type);

    // The picture as top-down BGRA rows for the LCD; the caller owns it.
    std::unique_ptr<BYTE[]> toLcdPixels();

    void paintTo(Gdiplus::Graphics& target);

    // Throws "Drawing Error" when the last image load or export failed.
    void checkStatus(const std::wstring& message);
    static std::wstring statusText(int32_t status);

    Gdiplus::Bitmap* getBitmap() const { return bitmap.get(); }
    int32_t getLastStatus() const { return lastStatus; }
    // Image loading and LCD export record their GDI+ results here.
    void setLastStatus(int32_t status) { lastStatus = status; }

private:
    // A PNG image's bitmap works over pixel memory of our own, which must
    // outlive it; BMP images have none.
    struct CachedImage {
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
        std::unique_ptr<BYTE[]> pixels;
    };

    std::unique_ptr<Gdiplus::Graphics> graphics;
    ULONG_PTR gdiplusToken = 0;
    int32_t lastStatus = Gdiplus::Ok;
    std::map<uint64_t, CachedImage> imageCache;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
};

}  // namespace Tiravo
