#include "MenuDrawing.h"

#include "Canvas.h"

namespace menu {

namespace {

// A row's band and text, the same in pixel memory and by GDI+.
constexpr int32_t rowLeft = 4, rowWidth = 312, rowHeight = 29;
constexpr uint32_t markedArgb = 0xC8008080;  // the default device
constexpr uint32_t cursorArgb = 0x3280FFFF;
Gdiplus::RectF rowTextAt(int32_t top) { return Gdiplus::RectF(5, top + 14.5f, 0, 0); }

}  // namespace

int32_t rowTop(size_t row) { return row == 0 ? 36 : 40 + 29 * static_cast<int32_t>(row); }

Painter::Painter(Arrow arrow, std::wstring title)
    : arrow(arrow),
      title(std::move(title)),
      arial(std::make_unique<Gdiplus::FontFamily>(L"Arial")),
      font(std::make_unique<Gdiplus::Font>(arial.get(), 20, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel)),
      rowFormat(std::make_unique<Gdiplus::StringFormat>()),
      recorder(std::make_unique<Tiravo::Recorder>()) {
    rowFormat->SetAlignment(Gdiplus::StringAlignmentNear);
    rowFormat->SetLineAlignment(Gdiplus::StringAlignmentCenter);
}

Painter::~Painter() = default;

void Painter::drawHead(Gdiplus::Graphics& graphics) {
    using namespace Gdiplus;
    SolidBrush white(Color(0xFFFFFFFF));
    const PointF left[3] = {PointF(24, 10), PointF(24, 26), PointF(9, 18)};
    const PointF right[3] = {PointF(295, 10), PointF(310, 18), PointF(295, 26)};
    graphics.FillPolygon(&white, arrow == Arrow::Left ? left : right, 3, FillModeAlternate);
    StringFormat centred;
    centred.SetAlignment(StringAlignmentCenter);
    centred.SetLineAlignment(StringAlignmentCenter);
    graphics.DrawString(title.c_str(), -1, font.get(), RectF(160, 18, 0, 0), &centred, &white);
}

bool Painter::draw(Gdiplus::Bitmap* surface, Gdiplus::Graphics& graphics, Gdiplus::Bitmap* background,
                   const std::vector<std::wstring>& rows, int32_t selected, int32_t marked) {
    using namespace Gdiplus;
    if (!background) {
        // Nothing opaque below: every picture lies over the last one and
        // blends with it, so each frame draws it again, all by GDI+.
        drawHead(graphics);
        SolidBrush white{Color(0xFFFFFFFF)}, teal{Color(markedArgb)}, cursor{Color(cursorArgb)};
        for (size_t i = 0; i < rows.size(); ++i) {
            const int32_t top = rowTop(i), row = static_cast<int32_t>(i);
            if (top >= Tiravo::LcdHeight) break;
            if (row == marked)
                graphics.FillRectangle(&teal, rowLeft, top, rowWidth, rowHeight);
            else if (row == selected)
                graphics.FillRectangle(&cursor, rowLeft, top, rowWidth, rowHeight);
            graphics.DrawString(rows[i].c_str(), -1, font.get(), rowTextAt(top), rowFormat.get(), &white);
        }
        return true;
    }
    if (drawnOnce && rows == shownRows && selected == shownSelected && marked == shownMarked) return false;

    if (!headMade) {
        graphics.DrawImage(background, 0, 0, static_cast<INT>(background->GetWidth()),
                           static_cast<INT>(background->GetHeight()));
        drawHead(graphics);
        Tiravo::readPicture(surface, head);
        headMade = true;
    }
    // The background is opaque: the rows are drawn in pixel memory over it.
    work = head;

    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t top = rowTop(i);
        // Below the picture: nothing of the row shows (there is no scrolling).
        if (top >= Tiravo::LcdHeight) break;
        const int32_t row = static_cast<int32_t>(i);
        if (row == marked)
            Tiravo::fillRect(work, rowLeft, top, rowWidth, rowHeight, markedArgb);
        else if (row == selected)
            Tiravo::fillRect(work, rowLeft, top, rowWidth, rowHeight, cursorArgb);
        if (rowTexts.size() <= i) rowTexts.resize(i + 1);
        Row& text = rowTexts[i];
        if (!text.recorded || text.text != rows[i]) {
            text.text = rows[i];
            text.recorded = true;
            text.coverage = recorder->record([&](Graphics& g) {
                SolidBrush white(Color(0xFFFFFFFF));
                g.DrawString(rows[i].c_str(), -1, font.get(), rowTextAt(top), rowFormat.get(), &white);
            });
        }
        Tiravo::blend(work, text.coverage, 0xFFFFFF);
    }
    Tiravo::writePicture(surface, work);

    drawnOnce = true;
    shownRows = rows;
    shownSelected = selected;
    shownMarked = marked;
    return true;
}

}  // namespace menu
