/*
 * Draws the button labels into a copy of the page's picture and writes that back, and supplies the
 * label sets for view pages and menus in button order.
 */
#include "MonoLabels.h"

#include "MonoRaster.h"
#include "MonoText.h"

namespace mono {

void paintButtonLabels(Tiravo::MonoSurface& target, const Tiravo::MonoLabels& labels) {
    Raster picture;
    if (!picture.readFrom(target.bitmap())) return;
    // The band is cleared from row 32 but the tabs start at 34, leaving two dark rows between them
    // and the picture.
    picture.fill(0, labelBandTop, width, height - labelBandTop, false);
    for (int i = 0; i < Tiravo::MonoButtonCount; ++i) {
        if (labels[static_cast<size_t>(i)].empty()) continue;
        const int left = labelTabLeft(i);
        picture.fill(left, labelTabTop, labelTabWidth, height - labelTabTop);
        // Rounded upper corners.
        picture.set(left, labelTabTop, false);
        picture.set(left + labelTabWidth - 1, labelTabTop, false);
        picture.text(left + labelTabWidth / 2, labelTabTop + 1, fitText(labels[static_cast<size_t>(i)], labelTabWidth - 2),
                     Align::Centre, false);
    }
    picture.writeTo(target.bitmap());
}

Tiravo::MonoLabels viewLabels(const wchar_t* ok) { return {L"\x25C4", L"\x25BA", ok, L"Menu"}; }

Tiravo::MonoLabels menuLabels() { return {L"\x25B2", L"\x25BC", L"OK", L"Back"}; }

}  // namespace mono
