#include "CoreTemp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(FormatNumber, SixDecimalsLikePrintf) {
    EXPECT_EQ(formatNumber(3600.0f), L"3600.000000");
    EXPECT_EQ(formatNumber(4012.3496f), L"4012.349609");  // the float's own value, widened
    EXPECT_EQ(formatNumber(0.0f), L"0.000000");
    EXPECT_EQ(formatNumber(-1.25f), L"-1.250000");
    EXPECT_EQ(formatNumber(1e20f).size(), std::wstring(L"100000002004087734272.000000").size());
}

TEST(CpuSpeedText, ClockBusAndMultiplierCutToTwoDecimals) {
    struct Case {
        float clock, bus, multiplier;
        const wchar_t* text;
    };
    const Case cases[] = {
        {3600.0f, 100.0f, 36.0f, L"3600.00MHz (100.00 x 36.00)"},
        // Cut, not rounded: 4012.349609 reads 4012.34.
        {4012.3496f, 99.99f, 40.129f, L"4012.34MHz (99.98 x 40.12)"},
        {0.0f, 0.0f, 0.0f, L"0.00MHz (0.00 x 0.00)"},
    };
    for (const Case& c : cases) EXPECT_EQ(cpuSpeedText(c.clock, c.bus, c.multiplier), c.text);
}

TEST(CpuSpeedText, ReadingsThatAreNoNumbersGiveText) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    float inf = std::numeric_limits<float>::infinity();
    // "%f" writes nan and inf whole (shorter than the four characters cut);
    // "-inf" is exactly four, and the cut leaves nothing of it.
    struct Case {
        float clock, bus, multiplier;
        const wchar_t* text;
    };
    const Case cases[] = {
        {nan, inf, -inf, L"nanMHz (inf x )"},
        {inf, nan, nan, L"infMHz (nan x nan)"},
        {-1.5f, 1e10f, 0.004f, L"-1.50MHz (10000000000.00 x 0.00)"},
        {-0.0f, 99.999f, 7.0f, L"-0.00MHz (99.99 x 7.00)"},
    };
    for (const Case& c : cases) EXPECT_EQ(cpuSpeedText(c.clock, c.bus, c.multiplier), c.text);
}
