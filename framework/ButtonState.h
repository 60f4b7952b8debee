#pragma once

#include <cstdint>

namespace Tiravo {

constexpr int ButtonCount = 7;

// Seven pressed-this-frame flags, then seven held flags, in the button order
// up, right, down, left, menu, ok, cancel. Pages index it by these positions.
struct ButtonState {
    uint8_t up, right, down, left, menu, ok, cancel;
    uint8_t upHeld, rightHeld, downHeld, leftHeld, menuHeld, okHeld, cancelHeld;

    // Position i of the button order (0 up ... 6 cancel).
    bool pressed(int i) const { return this->*pressedFlags[i] != 0; }
    bool held(int i) const { return this->*heldFlags[i] != 0; }
    void set(int i, bool isPressed, bool isHeld) {
        this->*pressedFlags[i] = isPressed;
        this->*heldFlags[i] = isHeld;
    }
    // What is down stays held; nothing counts as a new press.
    void clearPressed() {
        for (int i = 0; i < ButtonCount; ++i) this->*pressedFlags[i] = 0;
    }
    bool any() const {
        for (int i = 0; i < ButtonCount; ++i)
            if (pressed(i) || held(i)) return true;
        return false;
    }

private:
    static constexpr uint8_t ButtonState::*pressedFlags[ButtonCount] = {
        &ButtonState::up, &ButtonState::right, &ButtonState::down, &ButtonState::left,
        &ButtonState::menu, &ButtonState::ok, &ButtonState::cancel};
    static constexpr uint8_t ButtonState::*heldFlags[ButtonCount] = {
        &ButtonState::upHeld, &ButtonState::rightHeld, &ButtonState::downHeld, &ButtonState::leftHeld,
        &ButtonState::menuHeld, &ButtonState::okHeld, &ButtonState::cancelHeld};
};
static_assert(sizeof(ButtonState) == 14);

}  // namespace Tiravo
