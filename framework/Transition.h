#pragma once

#include <cstdint>

namespace Tiravo {

enum TransitionType : int32_t {
    SlideFromLeft = 0,
    SlideFromRight = 1,
    SlideFromTop = 2,
    SlideFromBottom = 3,
};

// Eased progress: 0 at 0, 0.5 at 0.5, 1 at 1, and e(1 - p) = 1 - e(p), so a
// reversed transition continues from where it stands.
float easeTransition(float progress);

struct TransitionOffsets {
    int currentX, currentY, previousX, previousY;
};

// Where the entering and the leaving surface stand at a progress.
TransitionOffsets transitionOffsets(float progress, int32_t type);

}  // namespace Tiravo
