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
    EXPECT_EQ(temperatureText({-5, false}), L"-5 \u00B0C");
    EXPECT_EQ(temperatureText({140, true}), L"140 \u00B0F");
    EXPECT_EQ(temperatureText({0, false}), L"0 \u00B0C");
    EXPECT_EQ(temperatureText({65, false}), L"65 \u00B0C");
}

TEST(FigureText, PanelPercentClampsToThePanel) {
    struct Case {
        int64_t value;
        int32_t percent;
    };
    const Case cases[] = {{-1, 0}, {0, 0}, {37, 37}, {100, 100}, {101, 100}, {4294967295LL, 100}, {INT64_MIN, 0}};
    for (const Case& c : cases) EXPECT_EQ(panelPercent(c.value), c.percent) << c.value;
}

TEST(FigureText, TemperaturesInTheChosenUnitRoundedWithTheirLetter) {
    using U = TemperatureUnit;
    struct Case {
        Temperature reading;
        TemperatureUnit unit;
        Temperature shown;
        const wchar_t* text;
    };
    const Case cases[] = {
        // As the source gives it: untouched, whichever unit.
        {{48, false}, U::AsSource, {48, false}, L"48 \u00B0C"},
        {{140, true}, U::AsSource, {140, true}, L"140 \u00B0F"},
        {{60, false}, U::Celsius, {60, false}, L"60 \u00B0C"},
        {{140, true}, U::Fahrenheit, {140, true}, L"140 \u00B0F"},
        // Converted, to the nearest degree.
        {{60, false}, U::Fahrenheit, {140, true}, L"140 \u00B0F"},
        {{97, false}, U::Fahrenheit, {207, true}, L"207 \u00B0F"},  // 206.6
        {{95, false}, U::Fahrenheit, {203, true}, L"203 \u00B0F"},
        {{0, false}, U::Fahrenheit, {32, true}, L"32 \u00B0F"},
        {{-40, false}, U::Fahrenheit, {-40, true}, L"-40 \u00B0F"},
        {{-5, false}, U::Fahrenheit, {23, true}, L"23 \u00B0F"},
        {{-21, false}, U::Fahrenheit, {-6, true}, L"-6 \u00B0F"},   // -5.8
        {{-18, false}, U::Fahrenheit, {0, true}, L"0 \u00B0F"},     // -0.4
        {{140, true}, U::Celsius, {60, false}, L"60 \u00B0C"},
        {{100, true}, U::Celsius, {38, false}, L"38 \u00B0C"},      // 37.8
        {{33, true}, U::Celsius, {1, false}, L"1 \u00B0C"},         // 0.56
        {{32, true}, U::Celsius, {0, false}, L"0 \u00B0C"},
        {{-4, true}, U::Celsius, {-20, false}, L"-20 \u00B0C"},
        {{23, true}, U::Celsius, {-5, false}, L"-5 \u00B0C"},
        // A card's reading as it comes, however absurd.
        {{4294967295LL, false}, U::Fahrenheit, {7730941163LL, true}, L"7730941163 \u00B0F"},
    };
    for (const Case& c : cases) {
        const Temperature shown = shownTemperature(c.reading, c.unit);
        EXPECT_EQ(shown, c.shown) << c.reading.degrees << (c.reading.fahrenheit ? " F" : " C");
        EXPECT_EQ(temperatureText(shown), c.text);
    }
}

TEST(FigureText, ThresholdsCompareInCelsius) {
    EXPECT_DOUBLE_EQ(celsius({97, false}), 97.0);
    EXPECT_DOUBLE_EQ(celsius({203, true}), 95.0);
    EXPECT_DOUBLE_EQ(celsius({-40, true}), -40.0);
    EXPECT_NEAR(celsius({202, true}), 94.444, 0.001);  // just under a hot threshold of 95
}
