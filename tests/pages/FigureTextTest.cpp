#include "FigureText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

TEST(FigureText, VoltageHasSixDecimalsAndAPointInEveryLocale) {
    struct Case {
        float volts;
        const wchar_t* text;
    };
    const Case cases[] = {{1.25f, L"1.250000v"}, {0.0f, L"0.000000v"}, {-0.5f, L"-0.500000v"}, {1.1f, L"1.100000v"}};
    // A locale with a decimal comma must not change what the LCD shows.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    for (const char* locale : {"C", "German_Germany.1252", "de-DE", ""}) {
        std::setlocale(LC_ALL, locale);
        for (const Case& c : cases) EXPECT_EQ(voltageText(c.volts), c.text) << locale;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(FigureText, GpuClockKeepsTwoDecimalsOfMegahertz) {
    struct Case {
        uint32_t kiloHertz;
        const wchar_t* text;
    };
    const Case cases[] = {
        {1531000, L"1531.00 MHz"}, {300000, L"300.00 MHz"}, {0, L"0.00 MHz"},
        {1234567, L"1234.56 MHz"},  // cut, not rounded
        {4294967295u, L"4294967.29 MHz"},
    };
    for (const Case& c : cases) EXPECT_EQ(gpuClockText(c.kiloHertz), c.text) << c.kiloHertz;
}

TEST(FigureText, TemperaturesCarryTheirUnit) {
    EXPECT_EQ(cpuTemperatureText(-5, false), L"-5 \u00B0C");
    EXPECT_EQ(cpuTemperatureText(140, true), L"140 \u00B0F");
    EXPECT_EQ(cpuTemperatureText(0, false), L"0 \u00B0C");
    EXPECT_EQ(gpuTemperatureText(65), L"65 \u00B0C");
}

TEST(FigureText, PanelPercentClampsToThePanel) {
    struct Case {
        int64_t value;
        int32_t percent;
    };
    const Case cases[] = {{-1, 0}, {0, 0}, {37, 37}, {100, 100}, {101, 100}, {4294967295LL, 100}, {INT64_MIN, 0}};
    for (const Case& c : cases) EXPECT_EQ(panelPercent(c.value), c.percent) << c.value;
}
