#pragma once

namespace LcdEmu {

// The colour LCD's seven buttons, then the mono LCD's four.
constexpr int colourButtonCount = 7;
constexpr int monoButtonCount = 4;
constexpr int buttonCount = colourButtonCount + monoButtonCount;

struct ButtonInfo {
    int code;             // the SDK's button code
    const wchar_t* name;  // as written in LCDEMU_BUTTONS
    const wchar_t* label; // on the window
};

inline constexpr ButtonInfo buttons[buttonCount] = {
    {0x0100, L"left", L"Left"}, {0x0200, L"right", L"Right"}, {0x0400, L"ok", L"OK"},
    {0x0800, L"cancel", L"Cancel"}, {0x1000, L"up", L"Up"}, {0x2000, L"down", L"Down"},
    {0x4000, L"menu", L"Menu"},
    {0x0001, L"mono1", L"1"}, {0x0002, L"mono2", L"2"}, {0x0004, L"mono3", L"3"}, {0x0008, L"mono4", L"4"},
};

inline bool isMonoButton(int index) { return index >= colourButtonCount; }

// Index into buttons, or -1 for a code that is not exactly one button.
inline int buttonIndex(int code) {
    for (int i = 0; i < buttonCount; ++i)
        if (buttons[i].code == code) return i;
    return -1;
}

}  // namespace LcdEmu
