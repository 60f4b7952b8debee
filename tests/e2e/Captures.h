#pragma once
// The emulator's captured pictures, as the end-to-end tests read them.

#include "TestSupport.h"

#include <gtest/gtest.h>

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

// The statistics page's colours of text.
namespace statisticsText {
constexpr uint32_t teal = 0x00C8C8, green = 0x32C864, yellow = 0xC8C850;
}

// The processor's name, clock and voltage lines and its temperature, in teal.
inline void expectProcessorShown(const Capture& statistics) {
    for (int top : {6, 26, 46})
        EXPECT_TRUE(statistics.hasColourIn(4, top, 150, top + 16, statisticsText::teal)) << top;
    EXPECT_TRUE(statistics.hasColourIn(150, 84, 204, 105, statisticsText::teal)) << "the processor's temperature";
}

// The card's name, clock and temperature in green, and no yellow message
// (no "no supported GPU", every figure read).
inline void expectCardShown(const Capture& statistics) {
    EXPECT_TRUE(statistics.hasColourIn(4, 113, 150, 129, statisticsText::green)) << "the card's name";
    EXPECT_TRUE(statistics.hasColourIn(4, 133, 150, 149, statisticsText::green)) << "its clock";
    EXPECT_TRUE(statistics.hasColourIn(150, 189, 204, 210, statisticsText::green)) << "its temperature";
    EXPECT_FALSE(statistics.hasColourIn(4, 113, 226, 208, statisticsText::yellow, 10)) << "a message";
}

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
