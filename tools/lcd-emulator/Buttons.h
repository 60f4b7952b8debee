#pragma once

namespace LcdEmu {

constexpr int buttonCount = 7;

struct ButtonInfo {
    int code;             // the SDK's colour button code
    const wchar_t* name;  // as written in LCDEMU_BUTTONS
    const wchar_t* label; // on the window
};

inline constexpr ButtonInfo buttons[buttonCount] = {
    {0x0100, L"left", L"Left"}, {0x0200, L"right", L"Right"}, {0x0400, L"ok", L"OK"},
    {0x0800, L"cancel", L"Cancel"}, {0x1000, L"up", L"Up"}, {0x2000, L"down", L"Down"},
    {0x4000, L"menu", L"Menu"},
};

// Index into buttons, or -1 for a code that is not exactly one button.
inline int buttonIndex(int code) {
    for (int i = 0; i < buttonCount; ++i)
        if (buttons[i].code == code) return i;
    return -1;
}

}  // namespace LcdEmu
