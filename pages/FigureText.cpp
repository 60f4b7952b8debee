#include "FigureText.h"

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

std::wstring cpuTemperatureText(int32_t degrees, bool fahrenheit) {
    return std::to_wstring(degrees) + (fahrenheit ? L" \u00B0F" : L" \u00B0C");
}

std::wstring gpuTemperatureText(uint32_t degrees) { return std::to_wstring(degrees) + L" \u00B0C"; }

int32_t panelPercent(int64_t value) {
    if (value < 0) return 0;
    if (value > 100) return 100;
    return static_cast<int32_t>(value);
}
