#include "Canvas.h"

#include "Raster.h"
#include "ScopedWin.h"
#include "SysException.h"
#include "Transition.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace Tiravo {

void applyRenderingSettings(Gdiplus::Graphics& graphics) {
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    graphics.SetCompositingQuality(Gdiplus::CompositingQualityHighSpeed);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeDefault);
    // Grey-scale, whatever the desktop's font smoothing: recorded text
    // coverage is exact only for it, and subpixel text is tuned to the
    // monitor's subpixel order, not the LCD's.
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
}

Canvas::Canvas() {
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, no suppression
    Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
    // Over memory of our own, so the LCD is handed the canvas's rows as they
    // are, with no copy.
    pixels = std::make_unique<uint32_t[]>(static_cast<size_t>(LcdWidth) * LcdHeight);
    bitmap = std::make_unique<Gdiplus::Bitmap>(LcdWidth, LcdHeight, LcdWidth * 4, PixelFormat32bppPARGB,
                                               reinterpret_cast<BYTE*>(pixels.get()));
    graphics = std::make_unique<Gdiplus::Graphics>(bitmap.get());
    applyRenderingSettings(*graphics);
}

Canvas::~Canvas() {
    imageCache.clear();
    graphics.reset();
    bitmap.reset();
    // Every other GDI+ object (page surfaces above all) is gone by now.
    Gdiplus::GdiplusShutdown(gdiplusToken);
}

namespace {

// A surface whose pixels are each opaque or fully transparent is drawn by
// GDI+ as a copy of its opaque pixels; part-transparent ones it blends. Copies
// the opaque pixels of the part over the canvas, moved by (dx, dy); false at
// the first part-transparent one, with the opaque ones before it copied,
// which the blending GDI+ then does over them leaves as they are.
bool copyOpaque(uint32_t* target, const Gdiplus::BitmapData& source, int dx, int dy) {
    const int left = std::max(dx, 0), right = std::min(dx + static_cast<int>(source.Width), LcdWidth);
    const int top = std::max(dy, 0), bottom = std::min(dy + static_cast<int>(source.Height), LcdHeight);
    if (left >= right) return true;
    for (int y = top; y < bottom; ++y) {
        uint32_t* out = target + static_cast<size_t>(y) * LcdWidth;
        const auto* in =
            reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(source.Scan0) + (y - dy) * source.Stride) - dx;
        // Most rows of a page are opaque from end to end: one copy.
        uint32_t all = ~0u;
        for (int x = left; x < right; ++x) all &= in[x];
        if ((all >> 24) == 0xFF) {
            std::memcpy(out + left, in + left, static_cast<size_t>(right - left) * 4);
            continue;
        }
        for (int x = left; x < right; ++x) {
            uint32_t pixel = in[x], alpha = pixel >> 24;
            if (alpha == 0xFF) out[x] = pixel;
            else if (alpha) return false;
        }
    }
    return true;
}

}  // namespace

void Canvas::compose(Gdiplus::Bitmap* current, Gdiplus::Bitmap* previous, float progress, int32_t type) {
    TransitionOffsets o = previous ? transitionOffsets(progress, type) : TransitionOffsets{0, 0, 0, 0};
    ++compositions;
    composeRepeatable = false;
    {
        LockedBits now(current, Gdiplus::ImageLockModeRead);
        std::optional<LockedBits> before;
        if (previous) before.emplace(previous, Gdiplus::ImageLockModeRead);
        // No clearing: where the surfaces leave a seam, the last frame shows.
        if (now.ok() && (!before || (before->ok() && copyOpaque(pixels.get(), before->data, o.previousX, o.previousY))) &&
            copyOpaque(pixels.get(), now.data, o.currentX, o.currentY)) {
            composeRepeatable = !previous;
            return;
        }
    }
    if (!previous) {
        graphics->DrawImage(current, 0, 0);
        return;
    }
    graphics->DrawImage(previous, o.previousX, o.previousY);
    graphics->DrawImage(current, o.currentX, o.currentY);
}

std::unique_ptr<BYTE[]> Canvas::toLcdPixels() {
    auto pixels = std::make_unique<BYTE[]>(LcdPixelBytes);
    exportTo(pixels.get());
    return pixels;
}

void Canvas::exportTo(BYTE* out) { std::memcpy(out, lcdRows(), LcdPixelBytes); }

void Canvas::paintTo(Gdiplus::Graphics& target) { target.DrawImage(bitmap.get(), 0, 0); }

void Canvas::checkStatus(const std::wstring& message) {
    if (lastStatus != Gdiplus::Ok) throw SysException(message + L": " + statusText(lastStatus), L"Drawing Error");
}

std::wstring Canvas::statusText(int32_t status) {
    static const wchar_t* const texts[] = {
        L"Ok: Indicates that the method call was successful.",
        L"GenericError: Indicates that there was an error on the method call, which is identified as something "
        L"other than those defined by the other elements of this enumeration.",
        L"InvalidParameter: Indicates that one of the arguments passed to the method was not valid.",
        L"OutOfMemory: Indicates that the operating system is out of memory and could not allocate memory to "
        L"process the method call.",
        L"ObjectBusy: Indicates that one of the arguments specified in the API call is already in use in another "
        L"thread.",
        L"InsufficientBuffer: Indicates that a buffer specified as an argument in the API call is not large enough "
        L"to hold the data to be received.",
        L"NotImplemented: Indicates that the method is not implemented.",
        L"Win32Error: Indicates that the method generated a Win32 error.",
        L"WrongState: Indicates that the object is in an invalid state to satisfy the API call. For example, "
        L"calling Pen::GetColor from a pen that is not a single, solid color results in a WrongState status.",
        L"Aborted: Indicates that the method was aborted.",
        L"FileNotFound: Indicates that the specified image file or metafile cannot be found.",
        L"ValueOverflow: Indicates that the method performed an arithmetic operation that produced a numeric "
        L"overflow.",
        L"AccessDenied: Indicates that a write operation is not allowed on the specified file.",
        L"UnknownImageFormat: Indicates that the specified image file format is not known.",
        L"FontFamilyNotFound: Indicates that the specified font family cannot be found. Either the font family "
        L"name is incorrect or the font family is not installed.",
        L"FontStyleNotFound: Indicates that the specified style is not available for the specified font family.",
        L"NotTrueTypeFont: Indicates that the font retrieved from an HDC or LOGFONT is not a TrueType font and "
        L"cannot be used with GDI+.",
        L"UnsupportedGdiplusVersion: Indicates that the version of GDI+ that is installed on the system is "
        L"incompatible with the version with which the application was compiled.",
        L"GdiplusNotInitialized: Indicates that the GDI+ API is not in an initialized state. To function, all "
        L"GDI+ objects require that GDI+ be in an initialized state. Initialize GDI+ by calling GdiplusStartup.",
        L"PropertyNotFound: Indicates that the specified property does not exist in the image.",
        L"PropertyNotSupported: Indicates that the specified property is not supported by the format of the image "
        L"and, therefore, cannot be set.",
    };
    if (status < 0 || status >= static_cast<int32_t>(std::size(texts)))
        return L"Invalid status: Indicates an unknown status was returned.";
    return texts[status];
}

}  // namespace Tiravo
