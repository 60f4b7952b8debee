#include "Transition.h"

#include <cmath>

namespace Tiravo {

float easeTransition(float progress) {
    const double pi = 3.141592653589793;
    float centred = progress - 0.5f;
    float s = static_cast<float>(std::sin(static_cast<double>(centred) * pi));
    float sign = s >= 0.0f ? 1.0f : -1.0f;
    float a = std::fabs(s);
    return (sign * (1.0f - (1.0f - a) * (1.0f - a)) + 1.0f) * 0.5f;
}

TransitionOffsets transitionOffsets(float progress, int32_t type) {
    float e = easeTransition(progress);
    float r = 1.0f - e;
    TransitionOffsets o{0, 0, 0, 0};
    switch (type) {
    case SlideFromLeft:
        o.currentX = static_cast<int>(std::roundf(-320.0f * r));
        o.previousX = static_cast<int>(std::roundf(320.0f * e));
        break;
    case SlideFromRight:
        o.currentX = static_cast<int>(std::roundf(320.0f * r));
        o.previousX = static_cast<int>(std::roundf(-320.0f * e));
        break;
    case SlideFromTop:
        o.currentY = static_cast<int>(std::roundf(-240.0f * r));
        o.previousY = static_cast<int>(std::roundf(240.0f * e));
        break;
    case SlideFromBottom:
        o.currentY = static_cast<int>(std::roundf(240.0f * r));
        o.previousY = static_cast<int>(std::roundf(-240.0f * e));
        break;
    default:
        break;
    }
    return o;
}

}  // namespace Tiravo
