#include "Graph.h"

#include "Canvas.h"
#include "Raster.h"

#include <array>
#include <memory>
#include <string>

namespace Tiravo {
namespace {

// All 65,536 results of each mode, worked out once with the exact formula:
// the blend runs every frame over 76,800 pixels, and a table lookup gives
// the very bytes of the floating-point formula at a fraction of its cost.
using BlendTable = std::array<uint8_t, 256 * 256>;

BlendTable makeTable(int32_t mode) {
    BlendTable table{};
    for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s) table[d * 256 + s] = blendChannel(static_cast<uint8_t>(d), static_cast<uint8_t>(s), mode);
    return table;
}

const BlendTable& tableFor(int32_t mode) {
    static const BlendTable multiply = makeTable(Multiply);
    static const BlendTable add = makeTable(Add);
    static const BlendTable subtract = makeTable(Subtract);
    return mode == Add ? add : mode == Subtract ? subtract : multiply;
}

}  // namespace

uint8_t blendChannel(uint8_t destination, uint8_t source, int32_t mode) {
    double d = destination / 255.0;
    double s = source / 255.0;
    double r;
    switch (mode) {
    case Multiply: r = s * d; break;
    case Add: r = s + d; break;
    case Subtract: r = d - s; break;
    default: r = 0.0; break;
    }
    if (r < 0.0) r = 0.0;
    if (r > 1.0) r = 1.0;
    return static_cast<uint8_t>(static_cast<int>(r * 255.0) & 0xFF);
}

void blendImages(Gdiplus::Bitmap* destination, Gdiplus::Bitmap* source, int32_t mode) {
    const Gdiplus::Rect area(0, 0, LcdWidth, LcdHeight);
    LockedBits target(destination, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite, area);
    if (!target.ok()) return;
    LockedBits input(source, Gdiplus::ImageLockModeRead, area);
    if (!input.ok()) return;

    bool known = mode == Multiply || mode == Add || mode == Subtract;
    const BlendTable& table = tableFor(mode);
    auto* out = static_cast<uint32_t*>(target.data.Scan0);
    const auto* in = static_cast<const uint32_t*>(input.data.Scan0);
    // Both bitmaps are indexed with the destination's stride.
    const int rowStride = target.data.Stride / 4;
    for (int r = 0; r < LcdHeight; ++r) {
        uint32_t* dRow = out + r * rowStride;
        const uint32_t* sRow = in + r * rowStride;
        for (int k = 0; k < LcdWidth; ++k) {
            uint32_t d = dRow[k];
            uint32_t s = sRow[k];
            uint32_t pixel = 0xFF000000u;
            if (known) {
                const uint8_t* row;
                row = &table[((d >> 16) & 0xFF) * 256];
                pixel |= static_cast<uint32_t>(row[(s >> 16) & 0xFF]) << 16;
                row = &table[((d >> 8) & 0xFF) * 256];
                pixel |= static_cast<uint32_t>(row[(s >> 8) & 0xFF]) << 8;
                row = &table[(d & 0xFF) * 256];
                pixel |= row[s & 0xFF];
            }
            dRow[k] = pixel;
        }
    }
}

void Canvas::drawHistoryGraph(Gdiplus::Graphics& target, const std::wstring& caption, const Gdiplus::Brush& captionBrush,
                              int32_t value, std::list<int32_t>& history, const Gdiplus::Brush& levelBrush,
                              const Gdiplus::Brush& barBrush, const Gdiplus::Pen& pen, int32_t x, int32_t y,
                              int32_t width, int32_t gap, int32_t barWidth, int32_t barValue, bool push) {
    target.FillRectangle(&levelBrush, x, y + 100 - value, width, value);
    target.FillRectangle(&barBrush, x + width + gap, y + 100 - barValue, barWidth, barValue);
    if (push) history.push_front(value);
    // One value at most per call, so a narrowed graph shrinks gradually.
    if (static_cast<int64_t>(history.size()) > width) history.pop_back();

    int32_t column = x + width - 1;
    std::unique_ptr<Gdiplus::SolidBrush> dot;
    for (int32_t v : history) {
        if (v != 0) {
            target.DrawLine(&pen, column, y + 99, column, y + 99 - v);
        } else {
            // A zero-length line may draw nothing; a zero still shows as the
            // column's bottom pixel.
            if (!dot) {
                Gdiplus::Color colour;
                pen.GetColor(&colour);
                dot = std::make_unique<Gdiplus::SolidBrush>(colour);
            }
            target.FillRectangle(dot.get(), column, y + 99, 1, 1);
        }
        --column;
    }

    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font font(&family, 15, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    target.DrawString(caption.c_str(), -1, &font, Gdiplus::PointF(x + 2.0f, y + 85 - 4.0f), &captionBrush);
}

}  // namespace Tiravo
