#include "Canvas.h"

#include "ScopedWin.h"
#include "SysException.h"
#include "Transition.h"

namespace Tiravo {

void applyRenderingSettings(Gdiplus::Graphics& graphics) {
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    graphics.SetCompositingQuality(Gdiplus::CompositingQualityHighSpeed);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeDefault);
}

Canvas::Canvas() {
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, no suppression
    Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
    bitmap = std::make_unique<Gdiplus::Bitmap>(LcdWidth, LcdHeight, PixelFormat32bppPARGB);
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

void Canvas::compose(Gdiplus::Bitmap* current, Gdiplus::Bitmap* previous, float progress, int32_t type) {
    if (!previous) {
        graphics->DrawImage(current, 0, 0);
        return;
    }
    TransitionOffsets o = transitionOffsets(progress, type);
    // No clearing: where the surfaces leave a seam, the last frame shows.
    graphics->DrawImage(previous, o.previousX, o.previousY);
    graphics->DrawImage(current, o.currentX, o.currentY);
}

std::unique_ptr<BYTE[]> Canvas::toLcdPixels() {
    WindowDc screen(nullptr);
    UniqueBitmap converted;
    lastStatus = bitmap->GetHBITMAP(Gdiplus::Color(0), converted.put());
    checkStatus(L"Failed to retrieve background bitmap");

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    GetDIBits(screen.get(), converted.get(), 0, 0, nullptr, &info, DIB_RGB_COLORS);
    if (info.bmiHeader.biWidth != LcdWidth || info.bmiHeader.biHeight != LcdHeight)
        throw SysException(L"Bitmap incorrect size", L"Drawing Error");

    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biHeight = -LcdHeight;  // rows from the top down
    auto pixels = std::make_unique<BYTE[]>(LcdPixelBytes);
    GetDIBits(screen.get(), converted.get(), 0, LcdHeight, pixels.get(), &info, DIB_RGB_COLORS);
    return pixels;
}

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
