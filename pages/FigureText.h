#pragma once
// The figures the main page prints, formatted the same on every machine:
// no locale decides the decimal separator.

#include "Preferences.h"

#include <cstdint>
#include <string>

// "1.250000v": the core voltage with six decimals.
std::wstring voltageText(float volts);
// "1531.00 MHz" from kHz: six decimals of MHz, the last four cut off.
std::wstring gpuClockText(uint32_t kiloHertz);
// A temperature with its unit, so the number never travels without its letter.
struct Temperature {
    int64_t degrees = 0;
    bool fahrenheit = false;
    bool operator==(const Temperature&) const = default;
};
// The reading in the unit the user chose (AsSource keeps the reading's own),
// rounded to the nearest whole degree, halves away from zero.
Temperature shownTemperature(Temperature reading, TemperatureUnit unit);
// The reading in degrees Celsius, unrounded: warning thresholds are Celsius.
double celsius(Temperature reading);
// "-5 °C" or "207 °F".
std::wstring temperatureText(Temperature t);

// A figure as a panel height: 0 to 100 whatever a vendor library reported.
int32_t panelPercent(int64_t value);
