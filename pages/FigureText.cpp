#include "FigureText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// "%f" without the locale: fixed notation, six decimals, rounded.
std::wstring sixDecimals(double value) {
    if (!std::isfinite(value)) value = 0.0;
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::wstring(text, result.ptr);
}

}  // namespace

std::wstring voltageText(float volts) { return sixDecimals(static_cast<double>(volts)) + L"v"; }

std::wstring gpuClockText(uint32_t kiloHertz) {
    std::wstring text = sixDecimals(kiloHertz * 0.001);
    if (text.size() >= 4) text.resize(text.size() - 4);
    return text + L" MHz";
}

namespace {

// n / d rounded to the nearest integer, halves away from zero; d > 0.
int64_t roundedDivision(int64_t n, int64_t d) { return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d)); }

// Far beyond any sensor, and small enough that the arithmetic cannot overflow.
constexpr int64_t temperatureLimit = int64_t{1} << 40;

}  // namespace

Temperature shownTemperature(Temperature reading, TemperatureUnit unit) {
    const bool toFahrenheit = unit == TemperatureUnit::AsSource ? reading.fahrenheit : unit == TemperatureUnit::Fahrenheit;
    if (toFahrenheit == reading.fahrenheit) return reading;
    const int64_t d = std::clamp(reading.degrees, -temperatureLimit, temperatureLimit);
    if (toFahrenheit) return {roundedDivision(d * 9, 5) + 32, true};
    return {roundedDivision((d - 32) * 5, 9), false};
}

double celsius(Temperature reading) {
    const double d = static_cast<double>(reading.degrees);
    return reading.fahrenheit ? (d - 32.0) * 5.0 / 9.0 : d;
}

std::wstring temperatureText(Temperature t) {
    return std::to_wstring(t.degrees) + (t.fahrenheit ? L" \u00B0F" : L" \u00B0C");
}

int32_t panelPercent(int64_t value) {
    if (value < 0) return 0;
    if (value > 100) return 100;
    return static_cast<int32_t>(value);
}
