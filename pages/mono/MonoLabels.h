#pragma once

#include "MonoPage.h"

namespace mono {

// The four buttons' labels over the bottom of the picture, each on a lit tab
// above its button (the buttons sit under the quarters of the panel). The
// application hands it to the framework, which shows it after a press.
// A button without a label (one that does nothing there) gets no tab.
void paintButtonLabels(Tiravo::MonoSurface& target, const Tiravo::MonoLabels& labels);

// The labels of the pages: a view page's, with what its OK does (nothing:
// empty), and a menu's.
Tiravo::MonoLabels viewLabels(const wchar_t* ok);
Tiravo::MonoLabels menuLabels();

// Where the labels go: the band they cover, and the tab of button i.
constexpr int labelBandTop = 32;
constexpr int labelTabTop = 34, labelTabWidth = 36;
constexpr int labelTabLeft(int button) { return 2 + 40 * button; }

}  // namespace mono
