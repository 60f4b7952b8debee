#pragma once
// The figures the main page prints, formatted the same on every machine:
// no locale decides the decimal separator.

#include <cstdint>
#include <string>

// "1.250000v": the core voltage with six decimals.
std::wstring voltageText(float volts);
// "1531.00 MHz" from kHz: six decimals of MHz, the last four cut off.
std::wstring gpuClockText(uint32_t kiloHertz);
// "-5 °C" or "140 °F".
std::wstring cpuTemperatureText(int32_t degrees, bool fahrenheit);
// "65 °C": graphics cards always report Celsius.
std::wstring gpuTemperatureText(uint32_t degrees);

// A figure as a panel height: 0 to 100 whatever a vendor library reported.
int32_t panelPercent(int64_t value);
