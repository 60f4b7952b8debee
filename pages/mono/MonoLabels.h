#pragma once

#include "MonoPage.h"

namespace mono {

// The four buttons' labels over the bottom of the picture, each on a lit tab
// above its button (the buttons sit under the quarters of the panel). The
// application hands it to the framework, which shows it after a press.
void paintButtonLabels(Tiravo::MonoSurface& target, const Tiravo::MonoLabels& labels);

// Where the labels go: the band they cover, and the tab of button i.
constexpr int labelBandTop = 32;
constexpr int labelTabTop = 34, labelTabWidth = 36;
constexpr int labelTabLeft(int button) { return 2 + 40 * button; }

}  // namespace mono
