#pragma once

#include <cstdint>

namespace Tiravo {

// Seven pressed-this-frame flags, then seven held flags, in the button order
// up, right, down, left, menu, ok, cancel. Pages index it by these positions.
struct ButtonState {
    uint8_t up, right, down, left, menu, ok, cancel;
    uint8_t upHeld, rightHeld, downHeld, leftHeld, menuHeld, okHeld, cancelHeld;
};
static_assert(sizeof(ButtonState) == 14);

constexpr int ButtonCount = 7;

}  // namespace Tiravo
