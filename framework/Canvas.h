#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <windows.h>
#include <gdiplus.h>

namespace Tiravo {

constexpr int LcdWidth = 320;
constexpr int LcdHeight = 240;
constexpr size_t LcdPixelBytes = LcdWidth * LcdHeight * 4;

// Gives a graphics object the framework's pixel-exact, unsmoothed settings,
// with grey-scale anti-aliased text. Every surface that draws text gets them.
void applyRenderingSettings(Gdiplus::Graphics& graphics);

// The composed 320 x 240 picture. Owns GDI+ for the process and the cache of
// images loaded from the program's resources.
class Canvas {
public:
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // An image of the program's resources (a bitmap, or a PNG of type "PNG"),
    // loaded once and owned by the cache; null for id 0 or when it cannot be
    // decoded.
    Gdiplus::Bitmap* loadImage(uint64_t id, bool isPng);
    // For tests of pages that draw without an image: from now on the id
    // loads as one GDI+ gave no object for (null, and no message box). The
    // cached image goes too, so pages must load their resources again.
    void withholdImage(uint64_t id);

    // Builds the frame from the active page's surface and, during a
    // transition, the surface of the page being left.
    void compose(Gdiplus::Bitmap* current, Gdiplus::Bitmap* previous, float progress, int32_t type);
    // Whether composing the last surfaces the same way again would leave the
    // picture as it is (true when none of their pixels is part transparent).
    bool isComposeRepeatable() const { return composeRepeatable; }
    // How many times compose ran: a picture exported at one count is the
    // picture until the next.
    uint64_t compositionCount() const { return compositions; }

    // The picture as top-down BGRA rows for the LCD (its premultiplied rows
    // are the bytes a GDI bitmap of it with a black background would give),
    // the canvas's own: they change with each compose.
    const BYTE* lcdRows() const { return reinterpret_cast<const BYTE*>(pixels.get()); }
    // The same rows as a copy the caller owns.
    std::unique_ptr<BYTE[]> toLcdPixels();
    // The same rows into the caller's 307200 bytes.
    void exportTo(BYTE* pixels);

    void paintTo(Gdiplus::Graphics& target);

    // Saves the picture as a BMP file in the user's Documents folder; a
    // failure is shown in a message box.
    void saveScreenshot();

    // A 100-pixel-high load graph: the level, a side bar, the history of
    // values as one-pixel columns (newest rightmost) and a caption. With push,
    // value joins the front of history; history keeps about width values.
    void drawHistoryGraph(Gdiplus::Graphics& target, const std::wstring& caption, const Gdiplus::Brush& captionBrush,
                          int32_t value, std::list<int32_t>& history, const Gdiplus::Brush& levelBrush,
                          const Gdiplus::Brush& barBrush, const Gdiplus::Pen& pen, int32_t x, int32_t y,
                          int32_t width, int32_t gap, int32_t barWidth, int32_t barValue, bool push);

    // Throws "Drawing Error" when the last image load or export failed.
    void checkStatus(const std::wstring& message);
    static std::wstring statusText(int32_t status);

    Gdiplus::Bitmap* getBitmap() const { return bitmap.get(); }
    int32_t getLastStatus() const { return lastStatus; }
    // Image loading and LCD export record their GDI+ results here.
    void setLastStatus(int32_t status) { lastStatus = status; }

private:
    // A PNG image's bitmap works over pixel memory of our own, which must
    // outlive it: declared first, so it is freed after the bitmap. BMP images
    // have none.
    struct CachedImage {
        std::unique_ptr<BYTE[]> pixels;
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
    };

    std::unique_ptr<Gdiplus::Graphics> graphics;
    ULONG_PTR gdiplusToken = 0;
    int32_t lastStatus = Gdiplus::Ok;
    std::map<uint64_t, CachedImage> imageCache;
    std::set<uint64_t> withheld;
    // The bitmap's pixel memory: declared first, so it is freed after it.
    std::unique_ptr<uint32_t[]> pixels;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    bool composeRepeatable = false;
    uint64_t compositions = 0;
};

}  // namespace Tiravo
