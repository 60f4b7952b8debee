#include "MenuDrawing.h"

namespace menu {

int32_t rowTop(size_t row) { return row == 0 ? 36 : 40 + 29 * static_cast<int32_t>(row); }

void draw(Gdiplus::Graphics& target, Gdiplus::Bitmap* background, Arrow arrow, const wchar_t* title,
          const std::vector<std::wstring>& rows, int32_t selected, int32_t marked) {
    using namespace Gdiplus;
    if (background)
        target.DrawImage(background, 0, 0, static_cast<INT>(background->GetWidth()),
                         static_cast<INT>(background->GetHeight()));

    SolidBrush white(Color(0xFFFFFFFF));
    const PointF left[3] = {PointF(24, 10), PointF(24, 26), PointF(9, 18)};
    const PointF right[3] = {PointF(295, 10), PointF(310, 18), PointF(295, 26)};
    target.FillPolygon(&white, arrow == Arrow::Left ? left : right, 3, FillModeAlternate);

    FontFamily arial(L"Arial");
    Font font(&arial, 20, FontStyleRegular, UnitPixel);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    target.DrawString(title, -1, &font, RectF(160, 18, 0, 0), &centred, &white);

    StringFormat rowFormat;
    rowFormat.SetAlignment(StringAlignmentNear);
    rowFormat.SetLineAlignment(StringAlignmentCenter);
    SolidBrush teal(Color(0xC8008080));
    SolidBrush cursor(Color(0x3280FFFF));
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t top = rowTop(i);
        // Below the picture: nothing of the row shows (there is no scrolling).
        if (top >= 240) break;
        const int32_t row = static_cast<int32_t>(i);
        if (row == marked)
            target.FillRectangle(&teal, 4, top, 312, 29);
        else if (row == selected)
            target.FillRectangle(&cursor, 4, top, 312, 29);
        target.DrawString(rows[i].c_str(), -1, &font, RectF(5, top + 14.5f, 0, 0), &rowFormat, &white);
    }
}

}  // namespace menu
