#pragma once
// The emulator's captured pictures, as the end-to-end tests read them.

#include "TestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// One captured LCD picture: top-down rows of B, G, R, A.
struct Capture {
    std::string bytes;
    uint32_t rgb(int x, int y) const {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + (static_cast<size_t>(y) * 320 + x) * 4;
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    bool hasColourIn(int left, int top, int right, int bottom, uint32_t colour, int tolerance = 40) const {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (testsupport::nearRgb(rgb(x, y), colour, tolerance)) return true;
        return false;
    }
};

// The bytes of the emulator's captured picture number n in dir; empty when
// there is none.
inline std::string capturedBytes(const std::wstring& dir, int n) {
    wchar_t name[32];
    swprintf(name, 32, L"\\frame-%06d.bgra", n);
    auto bytes = testsupport::readFile(dir + name);
    return bytes ? *bytes : std::string();
}

// The LCD's way out: Menu, Right to the options page, Down twice to "Exit
// Applet", OK; each press after the slide before it has ended. The program
// sends one more frame and ends.
inline std::wstring exitFromFrame(int frame) {
    auto at = [frame](int offset) { return std::to_wstring(frame + offset); };
    return L"menu@" + at(0) + L", right@" + at(12) + L", down@" + at(24) + L", down@" + at(26) + L", ok@" + at(28);
}
constexpr int exitFrames = 30;  // frames from the first press to the last picture

// The picture of a call "setBackground frame=N ...".
inline int capturedNumber(const std::string& rest) { return std::atoi(rest.c_str() + 6); }
